/*
 * npsim: the L3 interfaces and the debug state the simulated NP holds.
 * Included by npsim.h; the layouts are checked in src/l3if.cpp and
 * src/debug.cpp.
 */
#ifndef NPSIM_L3IF_H
#define NPSIM_L3IF_H

#include <stdint.h>

#include "npc.h"

#define NPSIM_L3IF_MAX 64  /* L3 interfaces 1-64 */

/*
 * An L3 interface (80 bytes). Every command but create needs an interface
 * the NP holds; create starts the slot afresh, disabled.
 */
typedef struct npsim_l3if {
    uint8_t exists;           /* 0 */
    uint8_t enabled;          /* 1 */
    uint16_t portno;          /* 2: the NP port it sits on */
    uint8_t prefilter_bound;  /* 4: 1 when a prefilter profile is bound */
    uint8_t loc_bound;        /* 5: 1 when a local rule profile is bound */
    uint16_t reserved;        /* 6 */
    uint16_t prefilter_prof;  /* 8 */
    uint16_t loc_prof;        /* 10 */
    uint32_t tos_given;       /* 12: bit i when position i of the map is in force */
    uint32_t tos[8];          /* 16 */
    uint32_t mask[8];         /* 48 */
} npsim_l3if_t;

typedef struct npsim_l3 {
    npsim_l3if_t ifs[NPSIM_L3IF_MAX];  /* interface n at [n-1] */
} npsim_l3_t;

/* The debug mode and counter (the counter's records: npc_debug.h). */
typedef struct npsim_debug {
    uint32_t mode;        /* 0-5 */
    uint32_t counter_on;  /* 1 while the debug counter runs */
    uint32_t nrecs;       /* records noted since the counter last started */
    uint32_t reserved;
    npc_debug_rec_t recs[NPC_DEBUG_RECS];  /* ring: record n in slot n % NPC_DEBUG_RECS */
} npsim_debug_t;

#endif
