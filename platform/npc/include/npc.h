/*
 * libnpc: the NP command library.
 *
 * A caller opens a handle with npc_init(), builds one command with an
 * npc_mk_ function, sends it with npc_call(handle, 0, cmd, 0, 0), reads the
 * reply status (the signed 16-bit word at byte 8 of the command buffer, 0 for
 * success) or decodes the reply with an npc_rd_ function, and frees the
 * command with npc_cmdNFreeB().
 *
 * This build is the embedded default: the commands are carried to a
 * simulated NP whose state lives in a shared-memory segment of its own, so
 * every process of the appliance talks to one NP (see npsim.h).
 */
#ifndef NPC_H
#define NPC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The handle. Callers set `channel` to 1 and `seq` to 0 after npc_init(). */
typedef struct npc_handle {
    uint8_t channel;   /* byte 0 */
    uint8_t reserved;  /* byte 1 */
    uint16_t seq;      /* byte 2 */
    int32_t session;   /* the library's own */
} npc_handle_t;

/* A command buffer. Only the reply status at byte 8 is read by callers. */
typedef struct npc_cmd npc_cmd_t;

/* Byte offset of the signed 16-bit reply status in every command buffer. */
#define NPC_STATUS_OFFSET 8
static inline int16_t npc_status(const npc_cmd_t *cmd)
{
    return *(const int16_t *)((const unsigned char *)cmd + NPC_STATUS_OFFSET);
}

npc_handle_t *npc_init(void);
void npc_release(npc_handle_t *h);
int npc_call(npc_handle_t *h, int flags, npc_cmd_t *cmd, void *reply, int reply_len);
void npc_cmdNFreeB(npc_cmd_t *cmd);
/* One command carrying both; `first` may be null. Both inputs are consumed. */
npc_cmd_t *npc_Joint(npc_cmd_t *first, npc_cmd_t *second);
/* Error code of a failed reply. */
int npc_rd_err(const npc_cmd_t *cmd);

/* Error codes of a failed reply (npc_rd_err). A failed reply's status is -1. */
#define NPC_ERR_NONE     0
#define NPC_ERR_ARG      1  /* an argument out of range (NP port, class, phport, mode) */
#define NPC_ERR_NOPORT   2  /* the NP holds no such port */
#define NPC_ERR_NOENTRY  3  /* the NP holds no such FDB entry */
#define NPC_ERR_FULL     4  /* the NP's table is full */
#define NPC_ERR_REFUSED  5  /* the NP refused the command (an injected fault) */
#define NPC_ERR_NOREPLY  6  /* the command was not answered (not sent, or the send failed) */
#define NPC_ERR_BADCMD   7  /* not a command buffer of this library */

/* ---- port family ------------------------------------------------------ */

/* Field selection bits of npc_mk_set_port_param's mask. */
#define NPC_PP_FLAG     0x01u
#define NPC_PP_TYPE     0x02u
#define NPC_PP_PRI      0x04u
#define NPC_PP_PHPORT   0x08u
#define NPC_PP_TAGTYPE  0x20u
#define NPC_PP_PVID     0x40u
#define NPC_PP_FID      0x80u
#define NPC_PP_CREATE   0x80000000u  /* the port comes into being */

npc_cmd_t *npc_mk_set_port_param(int npport, uint32_t mask, uint16_t p_flag,
                                 uint8_t p_type, uint8_t pri, uint8_t phport,
                                 uint16_t tagtype, uint16_t pvid, uint16_t fid);
/* new flags = (old & keep) | (flags & ~keep) */
npc_cmd_t *npc_mk_set_port_flags(int npport, uint32_t flags, uint32_t keep);
npc_cmd_t *npc_mk_delete_port(int npport);
npc_cmd_t *npc_mk_enable_port(int npport);
npc_cmd_t *npc_mk_disable_port(int npport);
npc_cmd_t *npc_mk_set_class_policing(int npport, int cls, uint32_t rate,
                                     uint32_t burst, int color);
npc_cmd_t *npc_mk_set_cosmap(int npport, uint32_t mask, const uint32_t map[8]);
npc_cmd_t *npc_mk_set_def_class(int npport, uint32_t def_spno, uint32_t def_pri,
                                uint32_t def_color);
npc_cmd_t *npc_mk_set_bandwidth_calc_mode(int npport, uint32_t mode);

/* ---- physical port family ------------------------------------------- */

npc_cmd_t *npc_mk_set_ph_shaping(int phport, uint32_t rate, uint32_t burst);
/* mode: 0 link down or 10/100 half, 1 1000 half, 2 10/100 full, 3 1000 full */
npc_cmd_t *npc_mk_set_mac_if(int ether, int mode);
npc_cmd_t *npc_mk_set_recept_pause(int ether, int on);

/* ---- VLAN family ------------------------------------------------------ */

/* Values of npc_mk_set_vl_flag: new flag = (old & keep) | (value & ~keep). */
#define NPC_VL_IGNORE_FDB   0x01u
#define NPC_VL_LEARNING_OFF 0x02u

npc_cmd_t *npc_mk_create_vlan(int vid, int fid, int fid2);
npc_cmd_t *npc_mk_delete_vlan(int vid);
/* tag 1 tagged, 0 untagged; protocol 1 binds `group` on the member (a
 * protocol-based member may be given several groups, one command each). */
npc_cmd_t *npc_mk_add_port_vlan(int vid, int npport, int tag, uint16_t tagtype,
                                int protocol, int group);
npc_cmd_t *npc_mk_remove_port_vlan(int vid, int npport);
npc_cmd_t *npc_mk_set_vl_flag(int vid, uint32_t value, uint32_t keep);
npc_cmd_t *npc_mk_create_protgroup(int group);
npc_cmd_t *npc_mk_delete_protgroup(int group);
npc_cmd_t *npc_mk_add_prot_to_group(uint16_t ethertype, int group);
npc_cmd_t *npc_mk_remove_prot_from_group(uint16_t ethertype, int group);

/* ---- FDB family ------------------------------------------------------- */

/* The 20-byte add request (host byte order). */
typedef struct npc_fdb_add_req {
    uint8_t flag;      /* low byte of fil_flag */
    uint8_t one;       /* 1 */
    uint16_t fid;
    uint8_t mac[6];
    uint16_t npport;   /* 0xFFFF for none */
    uint32_t entry;    /* the entry's offset in the FDB segment */
    uint16_t zero;
    uint16_t npport2;
} npc_fdb_add_req_t;

npc_cmd_t *npc_mk_addFDB(const npc_fdb_add_req_t *req);
int npc_rd_addFDB(const npc_cmd_t *cmd);
npc_cmd_t *npc_mk_removeFDB(uint16_t fid, const uint8_t mac[6]);
int npc_rd_removeFDB(const npc_cmd_t *cmd);
npc_cmd_t *npc_mk_findFDB(uint16_t fid, const uint8_t mac[6]);
/* out[0] 0 when held (1 when not), out[1] NP time now (ms), out[2] npport,
 * out[3] entry, out[4] flag, out[5] last hit (ms). 0 when the reply was
 * decoded, -1 when the command failed. */
int npc_rd_findFDB(const npc_cmd_t *cmd, uint32_t out[6]);

#ifdef __cplusplus
}
#endif

#include "npc_stream.h"
#include "npc_classify.h"
#include "npc_statis.h"
#include "npc_l3if.h"
#include "npc_debug.h"
#include "npc_statpack.h"

#endif
