/*
 * libmossstatgsp: the octet counters of many NP objects read with one NP
 * command (a statistics pack), and the bridge database descriptor through
 * which VLAN names become VLAN numbers.
 */
#ifndef MOSSSTATGSP_H
#define MOSSSTATGSP_H

#include <stdint.h>
#include <string.h>

#include "npc.h"
#include "tarnfdb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of objects a pack reads. */
#define MS_GSP_ETHER 1     /* item: byte 0 Ethernet port 1-4 */
#define MS_GSP_PORTVLAN 2  /* item: bytes 0-1 VLAN number, byte 2 bridge port */
#define MS_GSP_CLASSIFY 3  /* item: byte 0 bridge port, byte 1 class */
#define MS_GSP_CLASS 4     /* item: bytes 0-1 stream, byte 2 port, byte 3 class */

/* What a pack reads of each item. */
#define MS_GSP_IN 1        /* in octets */
#define MS_GSP_OUT 2       /* out octets */
#define MS_GSP_INOUT 3     /* in and out octets: two values an item */

/* The most items of one pack. */
#define MS_GSP_MAX_ITEMS 256

/* One 4-byte item (layout by kind, above; the VLAN and stream numbers in
 * the host's byte order). */
typedef struct ms_gsp_item {
    uint8_t b[4];
} ms_gsp_item_t;

static inline ms_gsp_item_t ms_gsp_item(uint16_t word01, uint8_t b2, uint8_t b3)
{
    ms_gsp_item_t it;
    memcpy(it.b, &word01, 2);
    it.b[2] = b2;
    it.b[3] = b3;
    return it;
}

static inline uint16_t ms_gsp_item_word01(ms_gsp_item_t it)
{
    uint16_t w;
    memcpy(&w, it.b, 2);
    return w;
}

/* The request, built by the caller. */
typedef struct ms_gsp_request {
    uint16_t count;            /* items */
    uint16_t type;             /* MS_GSP_IN, _OUT, _INOUT */
    const ms_gsp_item_t *items;
} ms_gsp_request_t;

/* The reply: the caller provides the arrays, sized for the request. */
typedef struct ms_gsp_reply {
    uint16_t count;            /* items answered, never more than asked */
    uint16_t status;           /* the NP read function's result for the pack */
    uint32_t *values;          /* one per item, two (in, out) for MS_GSP_INOUT */
    uint8_t *failures;         /* one per item; non-zero: the item failed */
} ms_gsp_reply_t;

/* The pack of `kind`: 0, or the code of ms_gsp_get_octet_only. */
int libmossstat_gsp_octets_multi(uint16_t kind, const ms_gsp_request_t *req, ms_gsp_reply_t *reply);
/* 0 on success (the reply filled unless `print`); 12 when no channel or
 * command can be had; the send's code when sending fails (the reply then
 * left as it was). */
int ms_gsp_get_octet_only(int kind, int type, int count, const ms_gsp_item_t *items,
                          ms_gsp_reply_t *reply, int print);

/* An NP channel as the statistics commands open it, and a send that answers
 * the NP's error code for a refused command; ms_cfg_init gives null when
 * the NP cannot be opened. */
npc_handle_t *ms_cfg_init(void);
int ms_cfg_send(npc_handle_t *h, npc_cmd_t *cmd);

/* A bridge database descriptor kept open for VLAN look-ups. */
#define LIBMOSSSTAT_NO_DESC ((tarnfdb_desc_t *)-1)
tarnfdb_desc_t *libmossstat_vlan_open_desc(void);   /* LIBMOSSSTAT_NO_DESC on failure */
void libmossstat_vlan_close_desc(tarnfdb_desc_t *d);
/* The VLAN number of `name`, or -1 when the database holds no such VLAN. */
int libmossstat_vlan_get_vid(tarnfdb_desc_t *d, const char *name);

#ifdef __cplusplus
}
#endif

#endif
