/*
 * libnpc: the statistics pack, the octet counters of many objects of one
 * kind in one command. Included by npc.h.
 */
#ifndef NPC_STATPACK_H
#define NPC_STATPACK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of a pack, and the layout of its 4-byte items (16-bit numbers in
 * the host's byte order). */
#define NPC_PACK_ETHER 1     /* byte 0: Ethernet port 1-4 */
#define NPC_PACK_PORTVLAN 2  /* bytes 0-1: VLAN number; byte 2: bridge port */
#define NPC_PACK_CLASSIFY 3  /* byte 0: bridge port; byte 1: class 0-7 */
#define NPC_PACK_CLASS 4     /* bytes 0-1: stream 1-256; byte 2: port 1-4; byte 3: class 0-7 */

/* What a pack reads of each item: one value (in or out octets) or a pair.
 * A classify item answers its in octets, a class item its out octets. */
#define NPC_PACK_IN 1
#define NPC_PACK_OUT 2
#define NPC_PACK_INOUT 3

#define NPC_PACK_MAX_ITEMS 256

/* `items` holds `count` 4-byte items (1 to NPC_PACK_MAX_ITEMS); null for a
 * bad count. An unknown kind or type is refused by the NP. */
npc_cmd_t *npc_mk_get_statis_pack(int kind, int type, const void *items, int count);
/* The reply: the items answered, their values (one an item, two for
 * NPC_PACK_INOUT) and one failure byte an item (non-zero: the item names
 * no object of its kind), pointing into the command. 0, or -1 when the
 * command is no pack of `type` or has no successful reply (the pointers
 * are then null and the count 0). */
int npc_rd_get_statis_pack(const npc_cmd_t *cmd, int type, int *count, const uint32_t **values,
                           const uint8_t **failures);

#ifdef __cplusplus
}
#endif

#endif
