// Prefilter and local rules: the translation of a rule text line into the
// record the NP takes, and the NP steps of rules and rule profiles. Nothing
// here touches the database.
#pragma once

#include <cstddef>

#include "npc.h"
#include "tarnfdb.h"

namespace tarn::db {

static_assert(offsetof(tarnfdb_prefilter_t, tos) == 8);
static_assert(offsetof(tarnfdb_prefilter_t, proto) == 12);
static_assert(offsetof(tarnfdb_prefilter_t, src_ip) == 16);
static_assert(offsetof(tarnfdb_prefilter_t, dst_ip) == 32);
static_assert(offsetof(tarnfdb_prefilter_t, src_port) == 48);
static_assert(offsetof(tarnfdb_prefilter_t, dst_port) == 56);
static_assert(sizeof(tarnfdb_prefilter_t) == NPC_PREFILTER_REC_SIZE);
static_assert(offsetof(tarnfdb_loc_t, flags) == 2);
static_assert(offsetof(tarnfdb_loc_t, proto) == 4);
static_assert(offsetof(tarnfdb_loc_t, dst_port) == 6);
static_assert(offsetof(tarnfdb_loc_t, dst_ip) == 8);
static_assert(offsetof(tarnfdb_loc_t, dst_ip_mask) == 12);
static_assert(sizeof(tarnfdb_loc_t) == NPC_LOC_REC_SIZE);

constexpr int kMaxPrefilterLine = 128;
constexpr int kMaxLocLine = 15;

// The prefilter record of a rule text line; a field that does not read
// leaves its flag clear. `accept` 1 accepts, anything else denies.
tarnfdb_prefilter_t prefilter_of(const char *text, int accept);
// The local record: dst_ip with an optional prefix, proto and dst_port.
tarnfdb_loc_t loc_of(const char *text, int high);

int add_prefilter_act_to_NP(npc_handle_t *np, int profile, const tarnfdb_prefilter_t &rec);
int rem_prefilter_act_to_NP(npc_handle_t *np, int profile);
int add_loc_act_to_NP(npc_handle_t *np, int profile, const tarnfdb_loc_t &rec);
int rem_loc_act_to_NP(npc_handle_t *np, int profile);

// The rule profiles' steps, passed on as the caller gives them.
int prefilter_prof_to_NP(npc_handle_t *np, npc_cmd_t *cmd);
int loc_prof_to_NP(npc_handle_t *np, npc_cmd_t *cmd);

} // namespace tarn::db
