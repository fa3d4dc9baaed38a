/*
 * npsim: the classify profiles, rule profiles and mirrors the simulated NP
 * holds. Included by npsim.h; the layouts are checked in src/classify.cpp.
 */
#ifndef NPSIM_CLASSIFY_H
#define NPSIM_CLASSIFY_H

#include <stdint.h>

#define NPSIM_CLS_PROFILES 64       /* classify profiles 1-64 */
#define NPSIM_CLS_LINES 256         /* lines per profile */
#define NPSIM_CLS_BINDINGS 512      /* (VID, NP port) bindings of profiles */
#define NPSIM_RULE_PROFILES 65      /* prefilter and local profiles 0-64 */
#define NPSIM_PREFILTER_RULES 128   /* prefilter rules per profile */
#define NPSIM_LOC_RULES 15          /* local rules per profile */
#define NPSIM_RULE_BINDINGS 64      /* bindings of each kind of rule profile */
#define NPSIM_MIRRORS 4             /* mirrors 1-4 */

/* A classify profile: its lines in order, each as the database sent it. */
typedef struct npsim_cls_profile {
    uint32_t nlines;
    uint8_t line[NPSIM_CLS_LINES][120];
} npsim_cls_profile_t;

/* A profile bound to a member of a VLAN (24 bytes). */
typedef struct npsim_cls_binding {
    uint16_t in_use;     /* 0 */
    uint16_t vid;        /* 2 */
    uint16_t npport;     /* 4 */
    uint16_t profile;    /* 6 */
    uint32_t ext[4];     /* 8: extension points */
} npsim_cls_binding_t;

/* A rule profile bound to a member of a VLAN (8 bytes). */
typedef struct npsim_rule_binding {
    uint16_t in_use;
    uint16_t vid;
    uint16_t npport;
    uint16_t profile;
} npsim_rule_binding_t;

/* A rule profile's prefilter and local rules, in the order they came. */
typedef struct npsim_rule_profile {
    uint32_t nprefilter;
    uint32_t nloc;
    uint8_t prefilter[NPSIM_PREFILTER_RULES][64];
    uint8_t loc[NPSIM_LOC_RULES][16];
} npsim_rule_profile_t;

/* A mirror (24 bytes); state 0x1 created, 0x2 enabled. */
typedef struct npsim_mirror {
    uint16_t state;      /* 0 */
    uint16_t src_type;   /* 2: 0 none, 1-5 */
    uint16_t src_port;   /* 4 */
    uint16_t src_vid;    /* 6 */
    uint16_t dst_port;   /* 8: 0 none */
    uint16_t stream;     /* 10 */
    uint16_t cls;        /* 12 */
    uint16_t color;      /* 14 */
    uint16_t tag_on;     /* 16 */
    uint16_t tag_type;   /* 18 */
    uint16_t tag_vid;    /* 20 */
    uint16_t reserved;   /* 22 */
} npsim_mirror_t;

typedef struct npsim_cls {
    npsim_cls_profile_t profiles[NPSIM_CLS_PROFILES];  /* profile n at [n-1] */
    npsim_cls_binding_t bindings[NPSIM_CLS_BINDINGS];
    npsim_rule_profile_t rules[NPSIM_RULE_PROFILES];   /* profile n at [n] */
    npsim_rule_binding_t prefilter_bindings[NPSIM_RULE_BINDINGS];
    npsim_rule_binding_t loc_bindings[NPSIM_RULE_BINDINGS];
    npsim_mirror_t mirrors[NPSIM_MIRRORS];             /* mirror m at [m-1] */
} npsim_cls_t;

#endif
