/*
 * libnpc: L3 interfaces. Included by npc.h.
 *
 * L3 interfaces are numbered 1-64 and sit on an NP port. Besides the TOS
 * map, an interface may have a prefilter and a local rule profile (0-64)
 * bound to it: these bindings have builders of their own, beside the
 * bindings of rule profiles to a member of a VLAN (npc_classify.h).
 */
#ifndef NPC_L3IF_H
#define NPC_L3IF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

npc_cmd_t *npc_mk_create_l3if(int l3if, int portno);
npc_cmd_t *npc_mk_delete_l3if(int l3if);
npc_cmd_t *npc_mk_enable_l3if(int l3if);
npc_cmd_t *npc_mk_disable_l3if(int l3if);
/* Position i (0-7) of the map is in force when bit i of `given` is set:
 * a TOS byte t maps to tos[i] under mask[i]. Null arrays read as zeros. */
npc_cmd_t *npc_mk_set_tosmap(int l3if, uint32_t given, const uint32_t tos[8], const uint32_t mask[8]);
npc_cmd_t *npc_mk_add_l3if_prefilter_prof(int profile, int l3if);
npc_cmd_t *npc_mk_rem_l3if_prefilter_prof(int l3if);
npc_cmd_t *npc_mk_add_l3if_loc_prof(int profile, int l3if);
npc_cmd_t *npc_mk_rem_l3if_loc_prof(int l3if);

#ifdef __cplusplus
}
#endif

#endif
