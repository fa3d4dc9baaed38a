/*
 * npsim: the traffic counters the simulated NP keeps. Included by npsim.h;
 * the layouts are checked in src/counters.cpp.
 *
 * The NP carries no traffic: counters hold what tests (and `npsim counter`)
 * set, and the statistics queries answer from them. A word never set reads
 * 0. Each key's words are in the order of its reply (npc_statis.h).
 */
#ifndef NPSIM_COUNTERS_H
#define NPSIM_COUNTERS_H

#include <stdint.h>

#include "npsim_stream.h"

/* Counter families, as `npsim counter` names them. */
#define NPSIM_CNT_ETHER 0    /* "ether N": Ethernet port 1-4 */
#define NPSIM_CNT_PORT 1     /* "port N": bridge port 1-10, 101-164 */
#define NPSIM_CNT_PV 2       /* "pv VID PORT": VLAN number 0-8191, bridge port */
#define NPSIM_CNT_STREAM 3   /* "stream ID": stream identifier 0-1023 */
#define NPSIM_CNT_L3 4       /* "l3 N": L3 interface 1-64 */
#define NPSIM_CNT_MEMINFO 5  /* "meminfo": no key */
#define NPSIM_CNT_FAMILIES 6

#define NPSIM_ETHERS 4           /* Ethernet ports 1-4 */
#define NPSIM_ETHER_WORDS 21     /* npc_ph_statis_t */
#define NPSIM_BPORTS 74          /* bridge ports 1-10 and 101-164 */
#define NPSIM_PORT_WORDS 34      /* the port block (10), then 8 classes of 3 */
#define NPSIM_PV_WORDS 6         /* npc_pv_statis_t */
#define NPSIM_PV_PAIRS 1024      /* (VID, port) pairs with counters */
#define NPSIM_STREAM_WORDS 80    /* 8 classes of 10 (npc_stream_class_statis_t) */
#define NPSIM_L3IFS 64           /* L3 interfaces 1-64 */
#define NPSIM_L3_WORDS 4         /* npc_l3_statis_t */
#define NPSIM_MEMINFO_WORDS 13   /* the status, then the two pools of 6 */

/* The counters of one (VID, port) pair (28 bytes); port 0 marks a free slot. */
typedef struct npsim_pv_counters {
    uint16_t vid;                    /* 0 */
    uint16_t port;                   /* 2: bridge port */
    uint32_t words[NPSIM_PV_WORDS];  /* 4 */
} npsim_pv_counters_t;

typedef struct npsim_counters {
    uint32_t ether[NPSIM_ETHERS][NPSIM_ETHER_WORDS];    /* port n at [n-1] */
    uint32_t port[NPSIM_BPORTS][NPSIM_PORT_WORDS];     /* 1-10 at [0-9], 101-164 at [10-73] */
    uint32_t l3[NPSIM_L3IFS][NPSIM_L3_WORDS];          /* interface n at [n-1] */
    uint32_t meminfo[NPSIM_MEMINFO_WORDS];
    uint32_t npairs;                                   /* pairs held, in the first slots */
    npsim_pv_counters_t pv[NPSIM_PV_PAIRS];
    uint32_t stream[NPSIM_STREAMS][NPSIM_STREAM_WORDS]; /* by stream identifier */
} npsim_counters_t;

#ifdef __cplusplus
extern "C" {
#endif

/* The family of a name ("ether", "port", "pv", "stream", "l3", "meminfo"),
 * or -1. */
int npsim_counter_family(const char *name);
/* The number of key numbers of a family (0-2), or -1. */
int npsim_counter_keys(int family);
/* The number of words of one key of a family, or -1. */
int npsim_counter_width(int family);
/* Sets the key's first `n` words (n at most its width) from `words`; the rest
 * stay. 0, or -1 for an unknown family or key, a bad n, or no room for a
 * new (VID, port) pair. */
int npsim_counter_set(int family, const int32_t *keys, const uint32_t *words, int n);
/* Copies the key's words (at most `cap`) into `out` and answers their
 * number (the family's width), or -1 for an unknown family or key. */
int npsim_counter_get(int family, const int32_t *keys, uint32_t *out, int cap);

#ifdef __cplusplus
}
#endif

#endif
