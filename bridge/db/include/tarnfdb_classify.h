/*
 * libtarnfdb: classify profiles and their lines, the binding of a profile to
 * a port's VLAN membership, prefilter and local rule translation, and the
 * four mirrors. Included by tarnfdb.h; see there for the result and
 * error-word rules.
 */
#ifndef TARNFDB_CLASSIFY_H
#define TARNFDB_CLASSIFY_H

#include <stdint.h>

#include "tarnfdb_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- error codes of this family ----------------------------------------- */

enum {
    TARNFDB_E_PROFILE_EXISTS = 2601,
    TARNFDB_E_PROFILE_FULL = 2602,
    TARNFDB_E_LINES_FULL = 2603,
    TARNFDB_E_PROFILE_HAS_LINES = 2604,
    TARNFDB_E_PROFILE_BOUND = 2607,
    TARNFDB_E_PV_BOUND = 2701,
    TARNFDB_E_PV_NOT_BOUND = 2702,
    TARNFDB_E_MIRROR_RANGE = 2901,
    TARNFDB_E_MIRROR_EXISTS = 2902,
    TARNFDB_E_NO_MIRROR = 2903,
    TARNFDB_E_MIRROR_NO_SOURCE = 2904,
    TARNFDB_E_MIRROR_NO_DEST = 2905,
    TARNFDB_E_MIRROR_SAME_PORT = 2906,
    TARNFDB_E_MIRROR_ENABLED = 2907,
    TARNFDB_E_MIRROR_ALREADY_ENABLED = 2908,
    TARNFDB_E_MIRROR_ALREADY_DISABLED = 2909,
    TARNFDB_E_MIRROR_BUSY = 2910
};

/* ---- the classify line (120 bytes) ------------------------------------ */

/* A match field: a single value (range 0: low and mask) or a range. */
typedef struct tarnfdb_match8 { uint8_t low, high, mask, range; } tarnfdb_match8_t;
typedef struct tarnfdb_match16 { uint16_t low, high, mask, range; } tarnfdb_match16_t;
typedef struct tarnfdb_match32 { uint32_t low, high, mask, range; } tarnfdb_match32_t;

/* Match flags of a classify line. */
enum {
    TARNFDB_CM_DOT1P = 0x1,
    TARNFDB_CM_VLANID = 0x2,
    TARNFDB_CM_ETYPE = 0x4,
    TARNFDB_CM_TOS = 0x8,
    TARNFDB_CM_PROTO = 0x10,
    TARNFDB_CM_SRC_IP = 0x20,
    TARNFDB_CM_DST_IP = 0x40,
    TARNFDB_CM_SRC_PORT = 0x80,
    TARNFDB_CM_DST_PORT = 0x100,
    TARNFDB_CM_EXT0 = 0x01000000   /* << k for extension match k, 0-3 */
};

typedef struct tarnfdb_clsline {
    int32_t mode;                /* 0 normal, 1 dot1p, 2 dscp */
    uint16_t stream;             /* 0-based stream number */
    int8_t cls;
    uint8_t color;               /* 0 green, 1 yellow, 2 red */
    uint32_t flags;              /* TARNFDB_CM_* */
    tarnfdb_match8_t dot1p;
    tarnfdb_match16_t vlanid;
    tarnfdb_match16_t etype;
    tarnfdb_match8_t tos;
    tarnfdb_match8_t proto;
    tarnfdb_match32_t src_ip;    /* first octet most significant */
    tarnfdb_match32_t dst_ip;
    tarnfdb_match16_t src_port;
    tarnfdb_match16_t dst_port;
    struct { uint32_t value, mask; } ext[4];
} tarnfdb_clsline_t;

/* ---- rules built for the NP ------------------------------------------ */

/* Rule text line: six fields of up to 30 characters, each zero-terminated,
 * at these columns. */
enum {
    TARNFDB_RULE_DST_IP = 4,
    TARNFDB_RULE_SRC_IP = 34,
    TARNFDB_RULE_TOS = 64,
    TARNFDB_RULE_PROTO = 94,
    TARNFDB_RULE_DST_PORT = 124,
    TARNFDB_RULE_SRC_PORT = 154,
    TARNFDB_RULE_FIELD = 30,
    TARNFDB_RULE_LINE = 184
};

/* Prefilter record (64 bytes). */
enum {
    TARNFDB_PF_M_TOS = 0x1, TARNFDB_PF_M_PROTO = 0x2, TARNFDB_PF_M_SRC_IP = 0x4,
    TARNFDB_PF_M_DST_IP = 0x8, TARNFDB_PF_M_SRC_PORT = 0x10, TARNFDB_PF_M_DST_PORT = 0x20
};
typedef struct tarnfdb_prefilter {
    uint32_t deny;               /* 1 deny, 0 accept */
    uint32_t flags;              /* TARNFDB_PF_M_* */
    tarnfdb_match8_t tos;
    tarnfdb_match8_t proto;
    tarnfdb_match32_t src_ip;
    tarnfdb_match32_t dst_ip;
    tarnfdb_match16_t src_port;
    tarnfdb_match16_t dst_port;
} tarnfdb_prefilter_t;

/* Local record (16 bytes). */
enum { TARNFDB_LOC_M_PROTO = 0x1, TARNFDB_LOC_M_DST_IP = 0x2, TARNFDB_LOC_M_DST_PORT = 0x4 };
typedef struct tarnfdb_loc {
    uint8_t action;              /* 1 high, 0 low */
    uint8_t zero;
    uint16_t flags;              /* TARNFDB_LOC_M_* */
    uint16_t proto;
    uint16_t dst_port;
    uint32_t dst_ip;
    uint32_t dst_ip_mask;
} tarnfdb_loc_t;

/* ---- classify profiles ------------------------------------------------ */

int tarnfdb_create_classify_profile(int profile, uint32_t *err);
int tarnfdb_delete_classify_profile(int profile, uint32_t *err);
/* line 0 appends; the line is stored unchanged. */
int tarnfdb_add_classify_action_to_profile(int profile, int line,
                                           const tarnfdb_clsline_t *action, uint32_t *err);
int tarnfdb_rem_classify_action_from_profile(int profile, int line, uint32_t *err);
int tarnfdb_rem_classify_all_from_profile(int profile, uint32_t *err);
/* ext: four extension points, u16 offset in the high half, u16 width in
 * the low half; null for none. */
int tarnfdb_add_classify_profile_to_pv(int profile, int port, int vid,
                                       const uint32_t *ext, uint32_t *err);
int tarnfdb_rem_classify_profile_from_pv(int port, int vid, uint32_t *err);
/* Writes the listing of one profile (0: all) to a new file under /tmp and
 * prints the answer that names it on standard output. */
int tarnfdb_disp_classify(int profile, uint32_t *err);

/* Translate a rule text line into one prefilter or local rule of `profile`
 * and send it; line 0 first removes the profile's rules. 1 when sent, 0 for
 * a line above 128 (prefilter) or 15 (local). action: 1 accept / 1 high. */
int linedata_to_param_prefilter(tarnfdb_desc_t *d, int profile, int line,
                                const char *text, int action);
int linedata_to_param_loc(tarnfdb_desc_t *d, int profile, int line,
                          const char *text, int action);

/* The NP steps of the rule profiles, which the library only passes on:
 * the result of the NP exchange, 0 or -1. */
int add_prefilter_prof_to_NP(tarnfdb_desc_t *d, int profile, int vid, int npport);
int rem_prefilter_prof_to_NP(tarnfdb_desc_t *d, int vid, int npport);
int add_loc_prof_to_NP(tarnfdb_desc_t *d, int profile, int vid, int npport);
int rem_loc_prof_to_NP(tarnfdb_desc_t *d, int vid, int npport);

/* ---- mirrors ---------------------------------------------------------- */

enum { TARNFDB_MIRROR_CREATED = 0x1, TARNFDB_MIRROR_ENABLED = 0x2 };
/* Source types. */
enum {
    TARNFDB_MS_PORT_IN = 1, TARNFDB_MS_PORT_IN_VLAN = 2, TARNFDB_MS_PORT_OUT = 3,
    TARNFDB_MS_PORT_OUT_VLAN = 4, TARNFDB_MS_VLAN = 5
};

int tarnfdb_create_mirror(int mirror, uint32_t *err);
int tarnfdb_delete_mirror(int mirror, uint32_t *err);
int tarnfdb_set_mirror_source(int mirror, int type, int port, int vid, uint32_t *err);
int tarnfdb_set_mirror_dest(int mirror, int port, uint32_t *err);
int tarnfdb_set_mirror_classify(int mirror, int stream, int cls, int color, uint32_t *err);
int tarnfdb_set_mirror_tag(int mirror, int on, int tagtype, int vid, uint32_t *err);
int tarnfdb_enable_mirror(int mirror, uint32_t *err);
int tarnfdb_disable_mirror(int mirror, uint32_t *err);

#ifdef __cplusplus
}
#endif

#endif
