/*
 * npsim: the streams and queues the simulated NP holds. Included by npsim.h;
 * the layouts are checked in src/stream.cpp.
 */
#ifndef NPSIM_STREAM_H
#define NPSIM_STREAM_H

#include <stdint.h>

#define NPSIM_STREAMS 1024
#define NPSIM_QUEUES 8192

/* RED values of one class and colour (4 bytes). */
typedef struct npsim_red {
    uint8_t min_thresh;
    uint8_t max_thresh;
    uint8_t min_drop;
    uint8_t max_drop;
} npsim_red_t;

/*
 * A stream (220 bytes). Every stream command but create needs a stream the
 * NP holds; create starts the slot afresh with priority 7, no QoS type and
 * RED 100/0/0/0 for every class and colour.
 */
typedef struct npsim_stream {
    uint32_t exists;           /* 0 */
    uint32_t minrate;          /* 4: bit/s */
    uint32_t minburst;         /* 8: bytes */
    uint32_t maxrate;          /* 12 */
    uint32_t maxburst;         /* 16 */
    uint32_t actual_rate;      /* 20: from set_stream_actual_rate */
    uint32_t headroom;         /* 24 */
    uint32_t deposit;          /* 28: QoS type parameters */
    uint32_t resolution;       /* 32 */
    uint8_t priority;          /* 36 */
    uint8_t qos_type;          /* 37: 0 none, 1 wfq, 2 pq */
    uint16_t reserved;         /* 38 */
    uint32_t tos_given;        /* 40: bit i when position i is given */
    uint32_t tos_value[8];     /* 44 */
    uint32_t tos_mask[8];      /* 76 */
    npsim_red_t red[8][3];     /* 108: per class, per colour */
    int16_t class_queue[8];    /* 204: queue serving each class, -1 none */
} npsim_stream_t;

/* A queue (20 bytes). */
typedef struct npsim_queue {
    uint32_t exists;    /* 0 */
    uint32_t length;    /* 4: bytes */
    uint16_t units;     /* 8: 64-byte frame buffers */
    int16_t stream;     /* 10: stream it serves, -1 none */
    uint8_t cls;        /* 12 */
    uint8_t qos_type;   /* 13: 0 none (not in a stream), 1 wfq, 2 pq */
    uint8_t pri;        /* 14 */
    uint8_t ratio;      /* 15 */
    uint32_t reserved;  /* 16 */
} npsim_queue_t;

typedef struct npsim_qos {
    uint32_t buffers;          /* frame-buffer units the queues hold */
    uint32_t rate_commands;    /* set_stream_actual_rate commands accepted */
    uint32_t rate_entries;     /* entries they carried */
    uint32_t reserved;
    npsim_stream_t streams[NPSIM_STREAMS];
    npsim_queue_t queues[NPSIM_QUEUES];
} npsim_qos_t;

#endif
