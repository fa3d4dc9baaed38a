/*
 * libnpc: classify profiles, prefilter and local rules, and mirrors.
 * Included by npc.h.
 *
 * A classify line is the 120-byte record the bridge database stores for one
 * line of a profile; a prefilter record is 64 bytes, a local record 16 (their
 * layouts are the database's). The NP copies them as given.
 */
#ifndef NPC_CLASSIFY_H
#define NPC_CLASSIFY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NPC_CLASSIFY_LINE_SIZE 120
#define NPC_PREFILTER_REC_SIZE 64
#define NPC_LOC_REC_SIZE 16

/* Binds profile 1-64 to the member `npport` of VLAN `vid` with four
 * extension points (u16 offset in the high half, u16 width in the low). */
npc_cmd_t *npc_mk_add_classify_prof(int profile, int vid, int npport, const uint32_t ext[4]);
npc_cmd_t *npc_mk_rem_classify_prof(int vid, int npport);
/* Line 0 appends; a line 1..count is inserted before the line now there;
 * beyond the count appends. Removal of line 0 removes every line. */
npc_cmd_t *npc_mk_add_classify_act(int profile, int line, const void *classify_line);
npc_cmd_t *npc_mk_rem_classify_act(int profile, int line);

/* Prefilter and local rule profiles (0-64): the binding of a rule profile
 * to a member of a VLAN, and its rules, appended in order (line 0; the
 * removal of line 0 removes all). At most 128 prefilter and 15 local rules
 * per profile. */
npc_cmd_t *npc_mk_add_prefilter_prof(int profile, int vid, int npport);
npc_cmd_t *npc_mk_rem_prefilter_prof(int vid, int npport);
npc_cmd_t *npc_mk_add_prefilter_act(int profile, int line, const void *prefilter_rec);
npc_cmd_t *npc_mk_rem_prefilter_act(int profile, int line);
npc_cmd_t *npc_mk_add_loc_prof(int profile, int vid, int npport);
npc_cmd_t *npc_mk_rem_loc_prof(int vid, int npport);
npc_cmd_t *npc_mk_add_loc_act(int profile, int line, const void *loc_rec);
npc_cmd_t *npc_mk_rem_loc_act(int profile, int line);

/* Mirrors 1-4. Every command but create needs a mirror the NP holds; enable
 * needs a source and a destination. */
npc_cmd_t *npc_mk_create_mirror(int mirror);
npc_cmd_t *npc_mk_delete_mirror(int mirror);
npc_cmd_t *npc_mk_set_mirror_source(int mirror, int type, int port, int vid);
npc_cmd_t *npc_mk_set_mirror_dest(int mirror, int port);
npc_cmd_t *npc_mk_set_mirror_classify(int mirror, int stream, int cls, int color);
npc_cmd_t *npc_mk_set_mirror_tag(int mirror, int on, int tagtype, int vid);
npc_cmd_t *npc_mk_enable_mirror(int mirror);
npc_cmd_t *npc_mk_disable_mirror(int mirror);

#ifdef __cplusplus
}
#endif

#endif
