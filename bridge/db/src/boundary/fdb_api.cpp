// Exported forwarding-entry operations. They write the error word on
// success too (0).
#include "blocks/listing.h"
#include "boundary/boundary.h"
#include "families/fdb.h"
#include "families/learn.h"

using namespace tarn::db;

TARN_EXPORT int tarnfdb_create_lfil(int port, const uint8_t *mac, uint32_t fil_flag,
                                    uint32_t fil_permit, uint32_t *err)
{
    // The null address is refused before the database is opened, but the error word still has to
    // be written through the same `answer`.
    if (!mac)
        return answer(TARNFDB_E_GENERAL, err, ErrWord::Always);
    return answer(or_general(run(Sections::Both, Np::Needed,
                                 on_port(port, [&](Db &db, PortRec &p) {
                                     // `port` is only a number until on_port has found its record
                                     // inside the sections; a missing port ends in 102 without
                                     // this body running.
                                     return add_fdbentry_local(db, p, mac, fil_flag, fil_permit);
                                 }))),
                  err, ErrWord::Always);
}

TARN_EXPORT int tarnfdb_delete_lfil(int port, const uint8_t *mac, uint32_t fil_permit,
                                    uint32_t *err)
{
    if (!mac)
        return answer(TARNFDB_E_GENERAL, err, ErrWord::Always);
    return answer(or_general(run(Sections::Both, Np::Needed,
                                 on_port(port, [&](Db &db, PortRec &p) {
                                     // Local entries hang off the port's own `fdb`, so the search
                                     // starts there; static ones are removed by the same function
                                     // starting from the VLAN's `fdb`.
                                     return rem_fdbentry(db, kFilLocal, p.fdb, mac, fil_permit);
                                 }))),
                  err, ErrWord::Always);
}

TARN_EXPORT int tarnfdb_get_all_lfil(int port, tarnfdb_filcursor_t *cur, tarnfdb_ropebuf_t *rb)
{
    // The cursor and buffer are checked against the element size first, since list_into gets both
    // by reference. There is no error word, so an unusable buffer, a missing port and a database
    // that could not be opened all return -1.
    if (!listing_usable(cur, rb, sizeof(tarnfdb_filinfo_t)))
        return -1;
    return run(Sections::Both, Np::None, [&](Db &db) {
               PortRec *p = lookup_port(db.cfg, port);
               if (!p)
                   return -1;
               FilListing src(db, p->fdb, kFilLocal, false);
               return list_into(src, *cur, *rb);
           }).value_or(-1);
}

namespace {

// Whose descriptor a forwarding-entry change runs on.
enum class Desc { Own, Callers };

// A forwarding-entry change on a descriptor opened for the call or on the
// caller's `d`; the error word is written always.
template <class Body>
int fil_call(Desc which, tarnfdb_desc_t *d, const uint8_t *mac, uint32_t *err, Body body)
{
    // Checked once here for the four static-entry calls, before either kind of descriptor is used.
    if (!mac)
        return answer(TARNFDB_E_GENERAL, err, ErrWord::Always);
    // Both branches yield an optional Err, so `body` must return Err. A descriptor opened for the
    // call is sure to have an NP handle; the caller's is used as it stands, and one from
    // tarnfdb_open_descriptor2 carries a null handle. A null `d` ends in the general code.
    const std::optional<Err> e = which == Desc::Own ? run(Sections::Both, Np::Needed, body)
                                                    : run_on(d, Sections::Both, body);
    return answer(or_general(e), err, ErrWord::Always);
}

Err create_sfil_in(Db &db, int vid, const uint8_t *mac, int port, uint32_t flag, uint32_t permit)
{
    VlanRec *v = lookup_vlan(db.cfg, vid);
    // Only the VLAN is looked up here; `port` is passed on as a number, so a bad one is left to
    // create_sfil to judge.
    return v ? create_sfil(db, *v, mac, port, flag, permit) : Err(TARNFDB_E_NO_VLAN);
}

Err delete_sfil_in(Db &db, int vid, const uint8_t *mac, uint32_t permit)
{
    VlanRec *v = lookup_vlan(db.cfg, vid);
    // kFilStatic limits the removal to static entries of this VLAN.
    return v ? rem_fdbentry(db, kFilStatic, v->fdb, mac, permit) : Err(TARNFDB_E_NO_VLAN);
}

// Shared by the dynamic and static listings, which differ only in `type`. It opens without the NP
// handle, so a listing still answers while the NP is unreachable.
int list_vlan(int vid, uint32_t type, tarnfdb_filcursor_t *cur, tarnfdb_ropebuf_t *rb)
{
    if (!listing_usable(cur, rb, sizeof(tarnfdb_filinfo_t)))
        return -1;
    return run(Sections::Both, Np::None, [&](Db &db) {
               VlanRec *v = lookup_vlan(db.cfg, vid);
               if (!v)
                   return -1;
               FilListing src(db, v->fdb, type, true);
               return list_into(src, *cur, *rb);
           }).value_or(-1);
}

} // namespace

TARN_EXPORT int tarnfdb_create_sfil(int vid, const uint8_t *mac, int port, uint32_t fil_flag,
                                    uint32_t fil_permit, uint32_t *err)
{
    return fil_call(Desc::Own, nullptr, mac, err, [&](Db &db) {
        return create_sfil_in(db, vid, mac, port, fil_flag, fil_permit);
    });
}

TARN_EXPORT int tarnfdb_create_sfil2(tarnfdb_desc_t *d, int vid, const uint8_t *mac, int port,
                                     uint32_t fil_flag, uint32_t fil_permit, uint32_t *err)
{
    // Runs on the caller's descriptor and leaves it open, which spares a series of changes the
    // opening and closing; the sections are still entered anew for each call.
    return fil_call(Desc::Callers, d, mac, err, [&](Db &db) {
        return create_sfil_in(db, vid, mac, port, fil_flag, fil_permit);
    });
}

TARN_EXPORT int tarnfdb_delete_sfil(int vid, const uint8_t *mac, uint32_t fil_permit,
                                    uint32_t *err)
{
    return fil_call(Desc::Own, nullptr, mac, err,
                    [&](Db &db) { return delete_sfil_in(db, vid, mac, fil_permit); });
}

TARN_EXPORT int tarnfdb_delete_sfil2(tarnfdb_desc_t *d, int vid, const uint8_t *mac,
                                     uint32_t fil_permit, uint32_t *err)
{
    return fil_call(Desc::Callers, d, mac, err,
                    [&](Db &db) { return delete_sfil_in(db, vid, mac, fil_permit); });
}

TARN_EXPORT int tarnfdb_delete_sfil_select_port(int port, uint32_t *err)
{
    // The port is not looked up, so an unknown one is not reported as 102; the only failure is the
    // general code, when the body could not run. The error word is written on that failure only
    // and left alone on success.
    return answer(or_general(run(Sections::Both, Np::Needed, [&](Db &db) {
                      delete_sfil_select_port(db, port);
                      return kOk;
                  })),
                  err);
}

TARN_EXPORT int tarnfdb_delete_sfil_select_port2(tarnfdb_desc_t *d, int port)
{
    // With no error pointer to fill, `answer` gets null and the outcome shows only as 0 or -1.
    return answer(or_general(run_on(d, Sections::Both, [&](Db &db) {
                      delete_sfil_select_port(db, port);
                      return kOk;
                  })),
                  nullptr);
}

TARN_EXPORT int tarnfdb_get_all_dfil(int vid, tarnfdb_filcursor_t *cur, tarnfdb_ropebuf_t *rb)
{
    return list_vlan(vid, kFilDynamic, cur, rb);
}

TARN_EXPORT int tarnfdb_get_all_sfil(int vid, tarnfdb_filcursor_t *cur, tarnfdb_ropebuf_t *rb)
{
    return list_vlan(vid, kFilStatic, cur, rb);
}

TARN_EXPORT int tarnfdb_clear_fdb(void)
{
    // The body has no failure of its own, so -1 means that the database could not be opened, the
    // NP handle included, or its sections not taken.
    return answer(or_general(run(Sections::Both, Np::Needed, [](Db &db) {
                      clear_fdb_all(db);
                      return kOk;
                  })),
                  nullptr);
}

TARN_EXPORT int tarnfdb_clear_fdb_vlan(int vid)
{
    return answer(or_general(run(Sections::Both, Np::Needed, [&](Db &db) -> Err {
                      VlanRec *v = lookup_vlan(db.cfg, vid);
                      if (!v)
                          return TARNFDB_E_NO_VLAN;
                      // Only dynamic entries go; the VLAN's static ones stay. A missing VLAN
                      // returns -1 like any other failure, as there is no error word to tell them
                      // apart.
                      clear_fdb(db, v->fdb, kFilDynamic);
                      return kOk;
                  })),
                  nullptr);
}

TARN_EXPORT int tarnfdb_set_fdb_userarea(uint32_t limit, uint32_t *err)
{
    // Takes the configuration section alone and no NP handle, so the body must keep away from the
    // forwarding entries and from NP commands.
    return answer(or_general(run(Sections::Config, Np::None,
                                 [&](Db &db) { return set_fdb_userarea(db, limit); })),
                  err);
}

TARN_EXPORT int tarnfdb_add_dfil_by_learn_ind(tarnfdb_desc_t *d, const void *head, const void *ind)
{
    if (!head || !ind)
        return -1;
    const auto r = run_on(d, Sections::Both, [&](Db &db) {
        return add_dfil_by_learn_ind(db, static_cast<const uint8_t *>(head),
                                     static_cast<const uint8_t *>(ind));
    });
    // `r` is an optional: when the body never ran it is empty and compares unequal to Handled, so
    // that case gives -1 just as any other Learned value does.
    return r == Learned::Handled ? 0 : -1;
}

TARN_EXPORT int tarnfdb_do_aging(tarnfdb_desc_t *d)
{
    (void)run_on(d, Sections::Both, [](Db &db) {
        do_aging(db);
        // The value is a filler: run_on wraps the body's result in an optional, which cannot hold
        // void.
        return 0;
    });
    // Returns 0 even when `d` is null or the sections could not be taken, so a caller cannot tell
    // from it whether a round of aging took place.
    return 0;
}
