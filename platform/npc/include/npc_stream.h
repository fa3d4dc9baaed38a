/*
 * libnpc: the stream and queue family (egress QoS).
 *
 * Streams are numbered 0-1023 and queues 0-8191 by the caller's indexes; the
 * NP maps nothing. Included by npc.h.
 */
#ifndef NPC_STREAM_H
#define NPC_STREAM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NPC_ERR_NOSTREAM 8  /* the NP holds no such stream */
#define NPC_ERR_NOQUEUE  9  /* the NP holds no such queue */

/* Entries one set_stream_actual_rate command carries at most. */
#define NPC_ACTUAL_RATE_MAX 128

/* One actual-rate entry: 10 bytes, packed, host byte order. */
typedef struct __attribute__((packed)) npc_actual_rate {
    uint16_t stream;    /* 0: stream index */
    uint32_t rate;      /* 2: actual rate (bit/s) */
    uint32_t headroom;  /* 6: maximum rate - actual rate */
} npc_actual_rate_t;

npc_cmd_t *npc_mk_create_stream(int stream);
npc_cmd_t *npc_mk_delete_stream(int stream);
npc_cmd_t *npc_mk_set_stream_shaping(int stream, uint32_t minrate, uint32_t minburst,
                                     uint32_t maxrate, uint32_t maxburst);
/* `count` (1-NPC_ACTUAL_RATE_MAX) entries, copied into the command. */
npc_cmd_t *npc_mk_set_stream_actual_rate(int count, const npc_actual_rate_t *entries);
npc_cmd_t *npc_mk_set_stream_priority(int stream, int priority);
/* values and masks: 8 words each (positions 0-7); null reads as zeros. */
npc_cmd_t *npc_mk_set_stream_tosmap(int stream, uint32_t given, const uint32_t values[8],
                                    const uint32_t masks[8]);
npc_cmd_t *npc_mk_set_qostype(int stream, int qos_type, uint32_t deposit, uint32_t resolution);
/* class 0-7, color 0 green, 1 yellow, 2 red. */
npc_cmd_t *npc_mk_set_red(int stream, int cls, int color, int min_thresh, int min_drop,
                          int max_thresh, int max_drop);
npc_cmd_t *npc_mk_create_queue(int queue, uint32_t units, uint32_t length);
npc_cmd_t *npc_mk_delete_queue(int queue);
/* QoS type 0 takes the queue out of its stream. */
npc_cmd_t *npc_mk_add_queue(int queue, int stream, int cls, int qos_type, int pri, int ratio);
npc_cmd_t *npc_mk_set_esparam(int queue, int stream, int pri, int ratio);
npc_cmd_t *npc_mk_set_qmax(int queue, int stream, int cls, uint32_t units, uint32_t length);
npc_cmd_t *npc_mk_get_stream_info(int stream);
npc_cmd_t *npc_mk_get_stream_busy_info(int stream);

/* What the NP reports about a stream. */
typedef struct npc_stream_info {
    uint32_t info[2];      /* actual rate, actual headroom */
    uint32_t active;       /* classes served by a queue */
    uint32_t cls_flags[8]; /* NPC_CLS_* per class */
    uint32_t cls_value[8]; /* the serving queue's length in bytes, else 0 */
} npc_stream_info_t;

#define NPC_CLS_ACTIVE 0x1u   /* a queue serves the class */
#define NPC_CLS_PQ     0x2u   /* ... with strict priority (else weighted) */

/* 0 when the reply was decoded into `out`, -1 when the command failed. */
int npc_rd_get_stream_info(const npc_cmd_t *cmd, npc_stream_info_t *out);
/* out[0] queues in the stream, out[1] their frame-buffer units, out[2] bytes
 * waiting in them (the simulated NP carries no traffic: always 0). */
int npc_rd_get_stream_busy_info(const npc_cmd_t *cmd, uint32_t out[3]);

#ifdef __cplusplus
}
#endif

#endif
