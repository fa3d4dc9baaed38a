// Exported classify-profile operations and the rule translations.
#include <cstdio>

#include "boundary/boundary.h"
#include "families/classify.h"
#include "families/rules.h"

using namespace tarn::db;

namespace {

// Runs `body(Db&, ClassifyRec&) -> Err` on an existing profile; 109 when
// there is none.
template <class Body>
int profile_call(int profile, Np np, uint32_t *err, Body body)
{
    // The look-up runs inside the section that `body` runs in, so the record cannot be changed by
    // another holder of the section between the two. When the body never ran, the empty optional
    // becomes the general code.
    return answer(or_general(run(Sections::Config, np, [&](Db &db) -> Err {
                      ClassifyRec *c = lookup_classify(db.cfg, profile);
                      return c ? body(db, *c) : Err(TARNFDB_E_NO_CLASSIFY);
                  })),
                  err);
}

// Runs `body(Db&, PortRec&, VlanRec&) -> Err` on an existing port and VLAN,
// looked up in that order (102, 103).
template <class Body>
int membership_call(int port, int vid, uint32_t *err, Body body)
{
    // With both the port and the VLAN missing the caller gets 102, because the port is tried first
    // and ends the call.
    return answer(or_general(run(Sections::Config, Np::Needed, [&](Db &db) -> Err {
                      PortRec *p = lookup_port(db.cfg, port);
                      if (!p)
                          return TARNFDB_E_NO_PORT;
                      VlanRec *v = lookup_vlan(db.cfg, vid);
                      return v ? body(db, *p, *v) : Err(TARNFDB_E_NO_VLAN);
                  })),
                  err);
}

} // namespace

TARN_EXPORT int tarnfdb_create_classify_profile(int profile, uint32_t *err)
{
    return answer(or_general(run(Sections::Config, Np::None,
                                 [&](Db &db) { return create_classify_profile(db, profile); })),
                  err);
}

TARN_EXPORT int tarnfdb_delete_classify_profile(int profile, uint32_t *err)
{
    // Opened without the NP handle, so the body sees a null `npc_handle` and must not come to send
    // NP commands unless this becomes Np::Needed.
    return profile_call(profile, Np::None, err,
                        [](Db &db, ClassifyRec &c) { return delete_classify_profile(db, c); });
}

TARN_EXPORT int tarnfdb_add_classify_action_to_profile(int profile, int line,
                                                       const tarnfdb_clsline_t *action, uint32_t *err)
{
    // Tested before the database is opened, because the body dereferences `action`.
    if (!action)
        return answer(TARNFDB_E_GENERAL, err);
    return profile_call(profile, Np::Needed, err, [&](Db &db, ClassifyRec &c) {
        return add_classify_action(db, c, line, *action);
    });
}

TARN_EXPORT int tarnfdb_rem_classify_action_from_profile(int profile, int line, uint32_t *err)
{
    return profile_call(profile, Np::Needed, err,
                        [&](Db &db, ClassifyRec &c) { return rem_classify_action(db, c, line); });
}

TARN_EXPORT int tarnfdb_rem_classify_all_from_profile(int profile, uint32_t *err)
{
    return profile_call(profile, Np::Needed, err,
                        [](Db &db, ClassifyRec &c) { return rem_classify_all(db, c); });
}

TARN_EXPORT int tarnfdb_add_classify_profile_to_pv(int profile, int port, int vid, const uint32_t *ext,
                                                   uint32_t *err)
{
    // `ext` may be null, which passes four zeros on; otherwise exactly four words are read, so the
    // caller's array must hold at least that many.
    uint32_t points[4] = {};
    if (ext)
        for (int k = 0; k < 4; k++)
            points[k] = ext[k];
    // Only the port and the VLAN are looked up here; `profile` goes on as a bare number, unlike in
    // the calls built on profile_call.
    return membership_call(port, vid, err, [&](Db &db, PortRec &p, VlanRec &v) {
        return add_classify_profile_to_pv(db, profile, p, v, points);
    });
}

TARN_EXPORT int tarnfdb_rem_classify_profile_from_pv(int port, int vid, uint32_t *err)
{
    return membership_call(port, vid, err, [](Db &db, PortRec &p, VlanRec &v) {
        return rem_classify_profile_from_pv(db, p, v);
    });
}

TARN_EXPORT int tarnfdb_disp_classify(int profile, uint32_t *err)
{
    const int rc = answer(or_general(run(Sections::Config, Np::None,
                                         [&](Db &db) { return disp_classify(db, profile, stdout); })),
                          err);
    // Flushed after the section has been left, so a slow output does not hold up other processes
    // at this point; `rc` is kept across the flush.
    fflush(stdout);
    return rc;
}

// Takes no section and reads no record: the descriptor only lends its NP handle, and a null
// descriptor gives a null handle. The result is 1 for a line within range and 0 past the last one;
// it does not tell how the NP commands went.
TARN_EXPORT int linedata_to_param_prefilter(tarnfdb_desc_t *d, int profile, int line, const char *text,
                                            int action)
{
    npc_handle_t *np = d ? d->npc_handle : nullptr;
    if (line == 0)
        (void)rem_prefilter_act_to_NP(np, profile);
    // The bound is inclusive: line kMaxPrefilterLine itself is still added, the one after it
    // returns 0.
    if (line > kMaxPrefilterLine)
        return 0;
    (void)add_prefilter_act_to_NP(np, profile, prefilter_of(text, action));
    return 1;
}

TARN_EXPORT int linedata_to_param_loc(tarnfdb_desc_t *d, int profile, int line, const char *text,
                                      int action)
{
    npc_handle_t *np = d ? d->npc_handle : nullptr;
    if (line == 0)
        (void)rem_loc_act_to_NP(np, profile);
    if (line > kMaxLocLine)
        return 0;
    (void)add_loc_act_to_NP(np, profile, loc_of(text, action));
    return 1;
}

TARN_EXPORT int add_prefilter_prof_to_NP(tarnfdb_desc_t *d, int profile, int vid, int npport)
{
    // The command is built first and handed to the sender shared with the removal, whose result is
    // returned as it is. No section is entered and no record changes.
    return prefilter_prof_to_NP(d ? d->npc_handle : nullptr, npc_mk_add_prefilter_prof(profile, vid, npport));
}

TARN_EXPORT int rem_prefilter_prof_to_NP(tarnfdb_desc_t *d, int vid, int npport)
{
    // A removal names only the VLAN and the NP port, so the caller need not know which profile was
    // bound there.
    return prefilter_prof_to_NP(d ? d->npc_handle : nullptr, npc_mk_rem_prefilter_prof(vid, npport));
}

TARN_EXPORT int add_loc_prof_to_NP(tarnfdb_desc_t *d, int profile, int vid, int npport)
{
    return loc_prof_to_NP(d ? d->npc_handle : nullptr, npc_mk_add_loc_prof(profile, vid, npport));
}

TARN_EXPORT int rem_loc_prof_to_NP(tarnfdb_desc_t *d, int vid, int npport)
{
    return loc_prof_to_NP(d ? d->npc_handle : nullptr, npc_mk_rem_loc_prof(vid, npport));
}
