// The classify family: classify profiles, their lines (action records), the
// binding of a profile to a port's VLAN membership, and the listing of
// profiles. Uses the building blocks; memberships are the vlan family's pv
// records, looked up by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "blocks/db.h"
#include "blocks/err.h"
#include "tarnfdb.h"

namespace tarn::db {

// The classify line as callers build it and as the action record holds it.
static_assert(offsetof(tarnfdb_clsline_t, stream) == 4);
static_assert(offsetof(tarnfdb_clsline_t, cls) == 6);
static_assert(offsetof(tarnfdb_clsline_t, color) == 7);
static_assert(offsetof(tarnfdb_clsline_t, flags) == 8);
static_assert(offsetof(tarnfdb_clsline_t, dot1p) == 12);
static_assert(offsetof(tarnfdb_clsline_t, vlanid) == 16);
static_assert(offsetof(tarnfdb_clsline_t, etype) == 24);
static_assert(offsetof(tarnfdb_clsline_t, tos) == 32);
static_assert(offsetof(tarnfdb_clsline_t, proto) == 36);
static_assert(offsetof(tarnfdb_clsline_t, src_ip) == 40);
static_assert(offsetof(tarnfdb_clsline_t, dst_ip) == 56);
static_assert(offsetof(tarnfdb_clsline_t, src_port) == 72);
static_assert(offsetof(tarnfdb_clsline_t, dst_port) == 80);
static_assert(offsetof(tarnfdb_clsline_t, ext) == 88);
static_assert(sizeof(tarnfdb_clsline_t) == sizeof(ActionRec::text));

constexpr uint32_t kMaxLines = 256;

Err create_classify_profile(Db &db, int profile);
Err delete_classify_profile(Db &db, ClassifyRec &c);
// line 0, or above the count, appends; the NP is told the line as given.
Err add_classify_action(Db &db, ClassifyRec &c, int line, const tarnfdb_clsline_t &action);
Err rem_classify_action(Db &db, ClassifyRec &c, int line);
Err rem_classify_all(Db &db, ClassifyRec &c);

// Binds profile `profile` to the membership of port `p` in VLAN `v`: 1701
// when the port is no member, 2701 when the membership has a profile, 109
// for no such profile, in that order.
Err add_classify_profile_to_pv(Db &db, int profile, PortRec &p, VlanRec &v, const uint32_t ext[4]);
Err rem_classify_profile_from_pv(Db &db, PortRec &p, VlanRec &v);

// The classify line an action record holds.
const tarnfdb_clsline_t &line_of(const ActionRec &a);

// The nine match fields of a classify line in the order listings and
// replays write them (dst_ip, src_ip, tos, proto, dst_port, src_port, vlanid,
// dot1p, etype): each(name, text), text null when the field's flag is clear.
// Addresses as a.b.c.d[-a.b.c.d][/prefix]; numbers as low[-high][/mask] with
// a mask only below the field's full one, EtherTypes in hexadecimal; proto
// by the system's name for it when it is one protocol with the full mask.
using MatchFieldFn = void (*)(void *ctx, const char *name, const char *text);
void for_each_match_field(const tarnfdb_clsline_t &line, MatchFieldFn each, void *ctx);

template <class Each>
void for_each_match_field(const tarnfdb_clsline_t &line, Each &&each)
{
    using Fn = std::remove_reference_t<Each>;
    for_each_match_field(
        line, [](void *ctx, const char *name, const char *text) { (*static_cast<Fn *>(ctx))(name, text); },
        &each);
}

// The listing of one profile (0: every profile) into a new file under /tmp;
// the answer naming the file goes to `out`. 1 when no file can be made.
Err disp_classify(Db &db, int profile, FILE *out);

// The NP steps of the operations, each 0 or -1. Removing line 0 removes
// every line of the profile.
int add_classify_act_to_NP(Db &db, int profile, int line, const void *text);
int rem_classify_act_to_NP(Db &db, int profile, int line);
int add_classify_prof_to_NP(Db &db, int profile, int vid, int port, const uint32_t ext[4]);
int rem_classify_prof_to_NP(Db &db, int vid, int port);
int rem_np_classify_prof_to_NP(Db &db, int vid, int npport);

} // namespace tarn::db
