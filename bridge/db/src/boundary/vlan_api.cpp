// Exported VLAN, membership and protocol-group operations.
#include <cstring>

#include "blocks/listing.h"
#include "boundary/boundary.h"
#include "families/vlan.h"

using namespace tarn::db;

namespace {

// Runs `body(Db&, VlanRec&) -> Err` on an existing VLAN; 103 when there is
// none.
template <class Body>
auto on_vlan(int vid, Body body)
{
    // Returns a closure for run() or run_on(). The lookup waits until the closure is called with
    // the Db, that is, inside the section, so the record stays valid while the body uses it. vid
    // and body are captured by value because on_vlan() has returned by then.
    return [vid, body](Db &db) -> Err {
        VlanRec *v = lookup_vlan(db.cfg, vid);
        return v ? body(db, *v) : Err(TARNFDB_E_NO_VLAN);
    };
}

// The same on an existing VLAN and port, looked up in that order.
template <class Body>
auto on_vlan_port(int vid, int port, Body body)
{
    // Nested on purpose: on_vlan() finds the VLAN, then this inner body looks for the port. When
    // both are missing the caller gets the no-VLAN code, and the port is not looked up.
    return on_vlan(vid, [port, body](Db &db, VlanRec &v) -> Err {
        PortRec *p = lookup_port(db.cfg, port);
        return p ? body(db, v, *p) : Err(TARNFDB_E_NO_PORT);
    });
}

template <class Body>
int vlan_call(int vid, Sections s, Np np, uint32_t *err, Body body)
{
    // The Err may come from the lookup, from the body or from run() itself; all three reach the
    // caller through this one chain.
    return answer(or_general(run(s, np, on_vlan(vid, body))), err);
}

// A VLAN-wide setting of one VLAN or, for VID 0, of all.
template <class Body>
int vlans_call(Np np, uint32_t *err, Body body)
{
    // No on_vlan() here, since VID 0 names no single record. The body gets the Db and passes the
    // VID to the operation, which selects the VLANs itself.
    return answer(or_general(run(Sections::Config, np, body)), err);
}

// A protocol-group change: its refusals, or, once the database took it, the
// NP step's outcome (-1 with the general code when the NP refused).
template <class Body>
int protgroup_call(uint32_t *err, Body body)
{
    // Two outcomes are kept apart: the Err tells whether the database took the change, np what the
    // NP step gave. It starts at 0, so a body that leaves it alone counts as a success.
    int np = 0;
    const Err e = or_general(run(Sections::Config, Np::Needed, [&](Db &db) { return body(db, np); }));
    // The database's refusal goes first because its code is the more exact one; np is not
    // consulted then.
    if (e.failed())
        return answer(e, err);
    // The value of np itself is not passed on: with a good Err and np at -5, the caller gets the
    // general code.
    return answer(np == 0 ? kOk : Err(TARNFDB_E_GENERAL), err);
}

// *vid is written on a hit alone; an unknown name leaves the caller's value as it was.
Err vid_of_name(Db &db, const char *name, int *vid)
{
    const VlanRec *v = lookup_vlan_by_vlanname(db.cfg, name);
    if (!v)
        return TARNFDB_E_NO_VLAN;
    *vid = v->vid;
    return kOk;
}

// The caller's buffer must hold TARNFDB_VLAN_NAME_SIZE bytes, since the whole field is copied
// however short the name is.
Err name_of_vid(Db &db, int vid, char *name)
{
    const VlanRec *v = lookup_vlan(db.cfg, vid);
    if (!v)
        return TARNFDB_E_NO_VLAN;
    memcpy(name, v->name, TARNFDB_VLAN_NAME_SIZE);
    // A name that fills the field would have no terminator, so the last byte is overwritten; the
    // text is then at most one character shorter than the field.
    name[TARNFDB_VLAN_NAME_SIZE - 1] = 0;
    return kOk;
}

// The member count of a VLAN, or the membership count of a port, as the
// result; -1 with the outcome in *err.
template <class Run>
int count_call(uint32_t *err, Run run_it)
{
    // run_it sets n through the reference. On success n is returned as it is and answer() is not
    // called, so *err is left untouched: callers have to go by the result and read *err after a
    // -1.
    int n = -1;
    const Err e = or_general(run_it(n));
    return e.failed() ? answer(e, err) : n;
}

} // namespace

TARN_EXPORT int tarnfdb_create_vlan(const char *name, int *vid, uint32_t *err)
{
    if (!vid || !name)
        return answer(TARNFDB_E_GENERAL, err);
    // create_vlan() works on a local copy of the requested VID. The caller's *vid is updated after
    // a result of 0, so a failed call leaves it unchanged.
    int id = *vid;
    const int rc = answer(or_general(run(Sections::Both, Np::Needed,
                                         [&](Db &db) { return create_vlan(db, name, id); })),
                          err);
    if (rc == 0)
        *vid = id;
    return rc;
}

TARN_EXPORT int tarnfdb_delete_vlan(int vid, uint32_t *err)
{
    return vlan_call(vid, Sections::Both, Np::Needed, err,
                     [](Db &db, VlanRec &v) { return delete_vlan(db, v); });
}

TARN_EXPORT int tarnfdb_add_port_to_vlan(int vid, int port, int tag, int tagtype, int protocol,
                                         int group, uint32_t *err)
{
    // Adding a member takes the configuration section alone; removing one, below, takes both.
    return answer(or_general(run(Sections::Config, Np::Needed,
                                 on_vlan_port(vid, port, [&](Db &db, VlanRec &v, PortRec &p) {
                                     return add_port_to_vlan(db, v, p, tag, tagtype, protocol, group);
                                 }))),
                  err);
}

TARN_EXPORT int tarnfdb_rem_port_from_vlan(int vid, int port, uint32_t *err)
{
    return answer(or_general(run(Sections::Both, Np::Needed,
                                 on_vlan_port(vid, port, [](Db &db, VlanRec &v, PortRec &p) {
                                     return rem_port_from_vlan(db, v, p);
                                 }))),
                  err);
}

TARN_EXPORT int tarnfdb_set_vlan_sld(int vid, int on, uint32_t *err)
{
    // on != 0 folds every nonzero value into true, so 2 sets the flag just as 1 does. This flag
    // does not ask for the NP, whereas ignore-FDB and learning-off do.
    return vlans_call(Np::None, err,
                      [&](Db &db) { return set_vlan_flag(db, vid, TARNFDB_VF_SLD, on != 0); });
}

TARN_EXPORT int tarnfdb_set_vlan_learninglimit(int vid, uint32_t limit, uint32_t *err)
{
    return vlans_call(Np::None, err, [&](Db &db) { return set_vlan_learninglimit(db, vid, limit); });
}

TARN_EXPORT int tarnfdb_set_vlan_ignore_fdb(int vid, int on, uint32_t *err)
{
    return vlans_call(Np::Needed, err,
                      [&](Db &db) { return set_vlan_flag(db, vid, TARNFDB_VF_IGNORE_FDB, on != 0); });
}

TARN_EXPORT int tarnfdb_set_vlan_learning_off(int vid, int on, uint32_t *err)
{
    return vlans_call(Np::Needed, err, [&](Db &db) {
        return set_vlan_flag(db, vid, TARNFDB_VF_LEARNING_OFF, on != 0);
    });
}

TARN_EXPORT int tarnfdb_get_vlan_info(int vid, tarnfdb_vlaninfo_t *info)
{
    if (!info)
        return -1;
    // get_vlan_info() gives no outcome of its own, so the body supplies kOk; a failure here means
    // a missing VLAN or that run() did not get to the body.
    return vlan_call(vid, Sections::Config, Np::None, nullptr, [&](Db &db, VlanRec &v) {
        get_vlan_info(db, v, *info);
        return kOk;
    });
}

TARN_EXPORT int tarnfdb_get_all_vlaninfo(tarnfdb_cursor_t *cur, tarnfdb_ropebuf_t *rb)
{
    if (!listing_usable(cur, rb, sizeof(tarnfdb_vlaninfo_t)))
        return -1;
    // The listing's int bypasses the Err steps, and -1 covers the case where run() has no value.
    return run(Sections::Config, Np::None, [&](Db &db) {
               VlanListing src(db);
               return list_into(src, *cur, *rb);
           }).value_or(-1);
}

TARN_EXPORT int tarnfdb_get_all_pvinfo_in_a_port(int port, tarnfdb_cursor_t *cur,
                                                 tarnfdb_ropebuf_t *rb)
{
    if (!listing_usable(cur, rb, sizeof(tarnfdb_pvlist_t)))
        return -1;
    // The port is looked up by hand and not with on_port(), because this body yields the listing's
    // int and not an Err. A missing port gives the same -1 as a failed run().
    return run(Sections::Config, Np::None, [&](Db &db) {
               PortRec *p = lookup_port(db.cfg, port);
               if (!p)
                   return -1;
               PvListing src(db, *p);
               return list_into(src, *cur, *rb);
           }).value_or(-1);
}

TARN_EXPORT int tarnfdb_get_vid(const char *name, int *vid, uint32_t *err)
{
    if (!name || !vid)
        return answer(TARNFDB_E_GENERAL, err);
    // vid_of_name() stores straight into the caller's *vid while the section is held.
    return answer(or_general(run(Sections::Config, Np::None,
                                 [&](Db &db) { return vid_of_name(db, name, vid); })),
                  err);
}

TARN_EXPORT int tarnfdb_get_vid2(tarnfdb_desc_t *d, const char *name, int *vid, uint32_t *err)
{
    if (!name || !vid)
        return answer(TARNFDB_E_GENERAL, err);
    return answer(or_general(run_on(d, Sections::Config,
                                    [&](Db &db) { return vid_of_name(db, name, vid); })),
                  err);
}

TARN_EXPORT int tarnfdb_get_vlanname(int vid, char *name, uint32_t *err)
{
    if (!name)
        return answer(TARNFDB_E_GENERAL, err);
    // The name is copied out inside the section; a pointer to the record's field would not be
    // protected once the section is left.
    return answer(or_general(run(Sections::Config, Np::None,
                                 [&](Db &db) { return name_of_vid(db, vid, name); })),
                  err);
}

TARN_EXPORT int tarnfdb_get_vlanname2(tarnfdb_desc_t *d, int vid, char *name, uint32_t *err)
{
    if (!name)
        return answer(TARNFDB_E_GENERAL, err);
    return answer(or_general(run_on(d, Sections::Config,
                                    [&](Db &db) { return name_of_vid(db, vid, name); })),
                  err);
}

TARN_EXPORT int tarnfdb_get_vid_from_portID2(tarnfdb_desc_t *d, int max, int port, int *vids,
                                             uint32_t *err)
{
    // Refuses max below 1, so vids_of_port() is given room for at least one entry. This is a plain
    // -1 with *err not written.
    if (max < 1 || !vids)
        return -1;
    return count_call(err, [&](int &n) {
        return run_on(d, Sections::Config, on_port(port, [&](Db &db, PortRec &p) {
                          // n is the port's full membership count, not cut to max. With npv 5 and
                          // max 3 the result is 5 if vids_of_port() succeeds, so a caller must not
                          // read more than max entries on the strength of the result.
                          n = int(p.npv);
                          return vids_of_port(db, p, max, vids);
                      }));
    });
}

TARN_EXPORT int tarnfdb_get_portID_from_vid(int max, int vid, int *ports, uint32_t *err)
{
    // Unlike the two variants on a held descriptor, this one also reports bad arguments through
    // *err, with the general code.
    if (max < 1 || !ports)
        return answer(TARNFDB_E_GENERAL, err);
    return count_call(err, [&](int &n) {
        return run(Sections::Config, Np::None, on_vlan(vid, [&](Db &db, VlanRec &v) {
                       // Again the full count, here of the VLAN's members; max bounds the array
                       // and not the result.
                       n = int(v.npv);
                       return ports_of_vlan(db, v, max, ports);
                   }));
    });
}

TARN_EXPORT int tarnfdb_get_portID_from_vid2(tarnfdb_desc_t *d, int max, int vid, int *ports,
                                             uint32_t *err)
{
    if (max < 1 || !ports)
        return -1;
    return count_call(err, [&](int &n) {
        return run_on(d, Sections::Config, on_vlan(vid, [&](Db &db, VlanRec &v) {
                          n = int(v.npv);
                          return ports_of_vlan(db, v, max, ports);
                      }));
    });
}

TARN_EXPORT int tarnfdb_create_protgroup(int group, uint32_t *err)
{
    // The body passes np on by reference, and protgroup_call() reads it after run() has returned.
    return protgroup_call(err, [&](Db &db, int &np) { return create_protgroup(db, group, np); });
}

TARN_EXPORT int tarnfdb_delete_protgroup(int group, uint32_t *err)
{
    return protgroup_call(err, [&](Db &db, int &np) { return delete_protgroup(db, group, np); });
}

TARN_EXPORT int tarnfdb_add_prot_to_group(int ethertype, int group, uint32_t *err)
{
    return protgroup_call(err,
                          [&](Db &db, int &np) { return add_prot_to_group(db, ethertype, group, np); });
}

TARN_EXPORT int tarnfdb_remove_prot_from_group(int ethertype, int group, uint32_t *err)
{
    return protgroup_call(
        err, [&](Db &db, int &np) { return remove_prot_from_group(db, ethertype, group, np); });
}

TARN_EXPORT int tarnfdb_get_protgroup_info(tarnfdb_protgroup_table_t *table, uint32_t *err)
{
    if (!table)
        return answer(TARNFDB_E_GENERAL, err);
    // get_protgroup_info() fills the table and gives no outcome, so kOk is returned for it.
    return answer(or_general(run(Sections::Config, Np::None, [&](Db &db) {
                      get_protgroup_info(db, *table);
                      return kOk;
                  })),
                  err);
}
