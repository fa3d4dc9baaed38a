/*
 * libtarnfdb: the bridge database.
 *
 * The bridge configuration and the forwarding database live in two SysV
 * shared-memory segments that every management process attaches; each change
 * that concerns forwarding is mirrored into the NP through libnpc.
 *
 * Operations answer 0 on success and -1 on failure with a numeric code in the
 * unsigned 32-bit word their last argument points at (TARNFDB_E_* below),
 * unless stated otherwise. Operations whose names end in 2 take a descriptor
 * opened once by a long-running caller; the others open their own.
 */
#pragma once

#include <stdint.h>

#include "tarnfdb_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- keys and capacities --------------------------------------------- */

#define TARNFDB_CONFIG_KEY 0x54524E01
#define TARNFDB_FDB_KEY    0x54524E02
#define TARNFDB_JOURNAL_KEY 0x54524E03

/* ---- port numbers ----------------------------------------------------- */

/*
 * Bridge ports are numbered 1-10 (the low range) and 101-164 (the high
 * range); these are the numbers that map to NP ports 1-74.
 */
enum { TARNFDB_RANGE_NONE = 0, TARNFDB_RANGE_LOW = 1, TARNFDB_RANGE_HIGH = 2 };

static inline int tarnfdb_port_range(int port)
{
    if (port >= 1 && port <= 10)
        return TARNFDB_RANGE_LOW;
    if (port >= 101 && port <= 164)
        return TARNFDB_RANGE_HIGH;
    return TARNFDB_RANGE_NONE;
}

/* NP port of a bridge port: 1-10 keep their number, 101-164 become 11-74,
 * every other number -1. */
static inline int tarnfdb_np_port(int port)
{
    switch (tarnfdb_port_range(port)) {
    case TARNFDB_RANGE_LOW: return port;
    case TARNFDB_RANGE_HIGH: return port - 90;
    default: return -1;
    }
}

/*
 * The reserved group addresses 01:80:C2:00:00:00 to 01:80:C2:00:00:0F: every
 * port discards frames to them through local entries the system owns, and
 * the link frames of a port name them by their low byte.
 */
#define TARNFDB_RESERVED_GROUPS 16

static inline void tarnfdb_reserved_group(uint8_t mac[6], int low)
{
    mac[0] = 0x01;
    mac[1] = 0x80;
    mac[2] = 0xC2;
    mac[3] = 0x00;
    mac[4] = 0x00;
    mac[5] = (uint8_t)low;
}

/* ---- error codes ----------------------------------------------------- */

enum {
    TARNFDB_E_GENERAL = 1,
    TARNFDB_E_NO_PORT = 102,
    TARNFDB_E_NO_VLAN = 103,
    TARNFDB_E_NO_FIL = 105,
    TARNFDB_E_NO_STREAM = 106,
    TARNFDB_E_NO_QUEUE = 107,
    TARNFDB_E_NO_PHPORT = 108,
    TARNFDB_E_NO_CLASSIFY = 109,
    TARNFDB_E_NO_ACTION = 110,
    TARNFDB_E_VID_RANGE = 201,
    TARNFDB_E_NOT_VIF = 206,
    TARNFDB_E_PORT_FULL = 1201,
    TARNFDB_E_PORT_EXISTS = 1202,
    TARNFDB_E_PHPORT_USED = 1203,
    TARNFDB_E_PHPORT_MISSING = 1204,
    TARNFDB_E_PORT_ENABLED = 1205,
    TARNFDB_E_PORT_IN_VLAN = 1301,
    TARNFDB_E_PORT_UPLINK = 1302,
    TARNFDB_E_PORT_HAS_STREAM = 1303,
    TARNFDB_E_PORT_DISABLED = 1304,
    TARNFDB_E_NOT_MEMBER = 1701,
    TARNFDB_E_FIL_EXISTS = 2001,
    TARNFDB_E_FIL_FULL = 2002,
    TARNFDB_E_FIL_OWNER = 2101,
    TARNFDB_E_FIL_TYPE = 2102,
    TARNFDB_E_SLDBKR_VIF = 2201,
    TARNFDB_E_CLASS_RANGE = 2203,
    TARNFDB_E_QUEUE_EXISTS = 2301,
    TARNFDB_E_QUEUE_FULL = 2302,      /* no record, or the NP refused */
    TARNFDB_E_NO_BUFFERS = 2303,      /* the frame-buffer pool is too small */
    TARNFDB_E_QUEUE_IN_STREAM = 2351,
    TARNFDB_E_QUEUE_NOT_IN_STREAM = 2352,
    TARNFDB_E_STREAM_BOUND = 2401,
    TARNFDB_E_STREAM_OTHER_PORT = 2402,
    TARNFDB_E_STREAM_HAS_QUEUE = 2403,
    TARNFDB_E_STREAM_EXISTS = 2501,
    TARNFDB_E_STREAM_FULL = 2502      /* no record, or the NP refused */
};

/* The descriptor, the rope buffer and the cursors: tarnfdb_base.h. */

/* ---- records handed to callers --------------------------------------- */

/* Port types. */
enum { TARNFDB_PT_NONE = 0, TARNFDB_PT_ETHER = 1, TARNFDB_PT_VIF = 2 };

/* Mode bits of a port (p_flag). */
enum {
    TARNFDB_PF_LEARN = 0x0001,
    TARNFDB_PF_FORWARD = 0x0002,
    TARNFDB_PF_LINKUP = 0x0004,
    TARNFDB_PF_UNTAGGED = 0x0010,
    TARNFDB_PF_INGFIL = 0x0020,
    TARNFDB_PF_TAGGED = 0x0040,
    TARNFDB_PF_PTAGGED = 0x0100,
    TARNFDB_PF_VIF = 0x0200,
    TARNFDB_PF_COSEDIT = 0x1000,
    TARNFDB_PF_IGNOREFDB = 0x2000
};

/* Selection bits (`what`) of tarnfdb_set_param_to_port. */
enum {
    TARNFDB_SP_MODE = 0x0001,
    TARNFDB_SP_PRI = 0x0004,
    TARNFDB_SP_PHPORT = 0x0008,
    TARNFDB_SP_TAGTYPE = 0x0010,
    TARNFDB_SP_PVID = 0x0020,
    TARNFDB_SP_AGING = 0x0040,
    TARNFDB_SP_SLDBKR = 0x0080,
    TARNFDB_SP_FLAGS_TO_NP = 0x8000
};

/* Class policing of one class, as held in a port. */
typedef struct tarnfdb_policing {
    uint8_t color;
    uint8_t pad[3];
    uint32_t rate;
    uint32_t burst;
} tarnfdb_policing_t;

/* Protocol-group binding of a port. */
typedef struct tarnfdb_pgbind {
    uint16_t group;
    uint16_t vid;
} tarnfdb_pgbind_t;

/*
 * The port part shared by the port record (from p_flag on) and the port
 * information record; also the parameter record of tarnfdb_set_param_to_port,
 * of which only p_flag, pri, phport, tagtype and pvid are read.
 */
typedef struct tarnfdb_portpart {
    uint16_t p_flag;     /* mode bits */
    uint8_t p_type;      /* 0 none, 1 ether, 2 vif */
    uint8_t pri;         /* default priority */
    uint8_t phport;      /* bound phport (ether) */
    uint8_t reserved;
    uint16_t tagtype;    /* tag protocol identifier */
    uint16_t pvid;       /* VID of the untagged VLAN, 0 when none */
    uint16_t pad;
    uint32_t npg;        /* protocol-group bindings in use, 0-8 */
    tarnfdb_pgbind_t pg[8];
} tarnfdb_portpart_t;

/* One membership in a port information record. */
typedef struct tarnfdb_pvinfo {
    uint32_t vid;
    uint32_t pv_flag;
    uint32_t tagtype;
} tarnfdb_pvinfo_t;

/* Port information record (992 bytes). */
typedef struct tarnfdb_portinfo {
    uint32_t port;
    tarnfdb_portpart_t part;
    tarnfdb_policing_t policing[8];
    uint32_t cosmap[8];
    uint32_t valbit;
    uint32_t optate;     /* 1 enabled */
    uint32_t aging;
    uint32_t sldbkr_on;
    uint32_t sldbkr_state; /* 0 off, 1 armed, 2 blocked */
    uint32_t def_spno;
    uint32_t def_pri;
    uint32_t def_color;
    uint32_t bw_mode;
    uint32_t link_frames;
    uint32_t npv;        /* membership entries below */
    tarnfdb_pvinfo_t pv[64];
} tarnfdb_portinfo_t;

/* Forwarding-entry types (fil_type), flags (fil_flag) and owners
 * (fil_permit). */
enum { TARNFDB_FIL_LOCAL = 1, TARNFDB_FIL_STATIC = 2, TARNFDB_FIL_DYNAMIC = 3 };
enum { TARNFDB_FF_DISCARD = 0x4 };
enum { TARNFDB_PERMIT_USER = 0, TARNFDB_PERMIT_SYSTEM = 1 };

/* Element of the forwarding-entry listings (at least 20 bytes). */
typedef struct tarnfdb_filinfo {
    uint32_t bucket;
    uint8_t mac[6];
    uint8_t fil_flag;
    uint8_t fil_permit;
    uint32_t port;       /* VLAN tables: the port, 0 for a discard entry */
    uint32_t age;        /* dynamic entries: seconds since the time stamp */
} tarnfdb_filinfo_t;

/* ---- database core ---------------------------------------------------- */

int tarnfdb_init(int *caps);    /* port, VLAN and FDB capacities */
tarnfdb_desc_t *tarnfdb_open_descriptor(void);
tarnfdb_desc_t *tarnfdb_open_descriptor2(void);
void tarnfdb_close_descriptor(tarnfdb_desc_t *d);
int tarnfdb_get_summary(unsigned int *out4);
int tarnfdb_get_history(unsigned int *out7);
tarnfdb_ropebuf_t *tarnfdb_alloc_ropebuf(int n, int size);
void tarnfdb_free_ropebuf(tarnfdb_ropebuf_t *rb);

/* ---- ports and physical ports ---------------------------------------- */

int tarnfdb_create_port(int port, int phport, int type, uint32_t *err);
int tarnfdb_delete_port(int port, uint32_t *err);
int tarnfdb_set_param_to_port(int port, const void *param, uint32_t aging,
                              uint32_t sldbreaker, uint32_t what,
                              uint32_t modemask, uint32_t *err);
int tarnfdb_set_param_to_port2(tarnfdb_desc_t *d, int port, const void *param,
                               uint32_t aging, uint32_t sldbreaker,
                               uint32_t what, uint32_t modemask, uint32_t *err);
int tarnfdb_set_port_class_policing(int port, int cls, uint32_t rate,
                                    uint32_t burst, int color, uint32_t *err);
int tarnfdb_set_port_cosmap(int port, uint32_t mask, const uint32_t *map,
                            uint32_t *err);
int tarnfdb_set_port_bandwidth_calc_mode(int port, uint32_t mode, uint32_t *err);
int tarnfdb_set_port_link_frames(int port, int frame, int mode, uint32_t *err);
int tarnfdb_set_default_class(int port, uint32_t def_spno, uint32_t def_pri,
                              uint32_t def_color, uint32_t *err);
int tarnfdb_enable_port(int port, uint32_t *err);
int tarnfdb_disable_port(int port, uint32_t *err);
int tarnfdb_get_portinfo(int port, tarnfdb_portinfo_t *info);
int tarnfdb_get_all_portinfo(tarnfdb_cursor_t *cur, tarnfdb_ropebuf_t *rb);
int tarnfdb_recover_port_sldbkr(int port, uint32_t *err);
int tarnfdb_notify_portstate(tarnfdb_desc_t *d, int port, int state, int flush);
int tarnfdb_get_port_vid(int port, unsigned int *vid, uint32_t *err);
int tarnfdb_get_port_vid2(tarnfdb_desc_t *d, int port, unsigned int *vid,
                          uint32_t *err);
int tarnfdb_set_uplink_flag(int port, int flag, uint32_t *err);
int tarnfdb_set_uplink_flag2(tarnfdb_desc_t *d, int port, int flag, uint32_t *err);
int tarnfdb_check_stream_in_port(int port, uint32_t *err);
int tarnfdb_set_link_mode(int port, int mode, uint32_t *err);
int tarnfdb_set_link_depend(int port, int depend, uint32_t list, uint32_t *err);
int tarnfdb_set_ph_shaping(int phport, uint32_t rate, uint32_t burst,
                           uint32_t *err);
int tarnfdb_get_phinfo(int phport, uint32_t *out3, uint32_t *err);

/* ---- forwarding entries ---------------------------------------------- */

int tarnfdb_create_lfil(int port, const uint8_t *mac, uint32_t fil_flag,
                        uint32_t fil_permit, uint32_t *err);
int tarnfdb_delete_lfil(int port, const uint8_t *mac, uint32_t fil_permit,
                        uint32_t *err);
int tarnfdb_get_all_lfil(int port, tarnfdb_filcursor_t *cur,
                         tarnfdb_ropebuf_t *rb);

/* Static entries of a VLAN: a port, or the discard flag (0x4) and any port. */
int tarnfdb_create_sfil(int vid, const uint8_t *mac, int port, uint32_t fil_flag,
                        uint32_t fil_permit, uint32_t *err);
int tarnfdb_create_sfil2(tarnfdb_desc_t *d, int vid, const uint8_t *mac, int port,
                         uint32_t fil_flag, uint32_t fil_permit, uint32_t *err);
int tarnfdb_delete_sfil(int vid, const uint8_t *mac, uint32_t fil_permit, uint32_t *err);
int tarnfdb_delete_sfil2(tarnfdb_desc_t *d, int vid, const uint8_t *mac,
                         uint32_t fil_permit, uint32_t *err);
/* A port's static entries in every VLAN. */
int tarnfdb_delete_sfil_select_port(int port, uint32_t *err);
int tarnfdb_delete_sfil_select_port2(tarnfdb_desc_t *d, int port);

/* Listings of a VLAN's learned and static entries (cursor: the last MAC). */
int tarnfdb_get_all_dfil(int vid, tarnfdb_filcursor_t *cur, tarnfdb_ropebuf_t *rb);
int tarnfdb_get_all_sfil(int vid, tarnfdb_filcursor_t *cur, tarnfdb_ropebuf_t *rb);

/* Removes the learned entries of every VLAN, or of one (-1: no such VLAN). */
int tarnfdb_clear_fdb(void);
int tarnfdb_clear_fdb_vlan(int vid);

/* The limit on user entries (fil_permit not 1); 0 for none. */
int tarnfdb_set_fdb_userarea(uint32_t limit, uint32_t *err);

/*
 * Learning: `head` is the frame's first 16 bytes (destination, source, type,
 * tag control), `ind` the NP's learn indication (receiving bridge port u16
 * at byte 2, NP time u32 at byte 6, the entry offset the NP holds for the
 * address i32 at byte 10). 0 when handled or ignored, -1 when a limit or a
 * full table stopped it or the NP refused the entry.
 */
int tarnfdb_add_dfil_by_learn_ind(tarnfdb_desc_t *d, const void *head, const void *ind);
/* One aging pass over the learned entries of every VLAN; 0. */
int tarnfdb_do_aging(tarnfdb_desc_t *d);

/* ---- streams and queues ------------------------------------------------ */

/* One class of a stream information record (20 bytes). */
typedef struct tarnfdb_streaminfo_class {
    uint32_t np_flags;   /* the NP's flags for the class (NPC_CLS_*) */
    uint32_t np_value;   /* the NP's value for the class */
    uint8_t red[3][4];   /* per colour: min_thresh, max_thresh, min_drop, max_drop */
} tarnfdb_streaminfo_class_t;

/* Stream information record (284 bytes). */
typedef struct tarnfdb_streaminfo {
    uint32_t streamno;   /* stream index */
    uint32_t portno;     /* 0 when unbound */
    uint32_t sno_port;
    uint32_t priority;
    uint32_t qos_type;   /* 0 none, 1 wfq, 2 pq */
    uint32_t minrate;
    uint32_t minburst;
    uint32_t maxrate;
    uint32_t maxburst;
    uint32_t np_info[2]; /* the NP's two words: actual rate, headroom */
    uint32_t nactive;    /* classes the NP reports active */
    uint32_t units_sum;  /* listing only: buffer units of the active classes' queues */
    uint32_t length_sum; /* listing only: their lengths */
    tarnfdb_streaminfo_class_t cls[8];
    uint32_t tosmap;
    uint32_t tos_value[8];
    uint32_t tos_mask[8];
} tarnfdb_streaminfo_t;

int tarnfdb_create_stream(int si, uint32_t *err);
int tarnfdb_delete_stream(int si, uint32_t *err);
int tarnfdb_add_stream_to_port(int si, int port, int sno_port, uint32_t *err);
int tarnfdb_rem_stream_from_port(int si, int port, int sno_port, uint32_t *err);
int tarnfdb_set_shaping_in_stream(int si, uint32_t minrate, uint32_t minburst,
                                  uint32_t maxrate, uint32_t maxburst, uint32_t *err);
int tarnfdb_set_red_in_stream(int si, int cls, int color, int min_thresh, int min_drop,
                              int max_thresh, int max_drop, uint32_t *err);
int tarnfdb_set_qostype_in_stream(int si, int qos_type, uint32_t deposit,
                                  uint32_t resolution, uint32_t *err);
int tarnfdb_set_stream_priority(int si, int priority, uint32_t *err);
int tarnfdb_set_stream_tosmap(int si, uint32_t given, const uint32_t *values8,
                              const uint32_t *masks8, uint32_t *err);
/* Shares phport n's shaping rate over the streams of port n. */
int tarnfdb_stream_shaping_rate_update(int n, uint32_t *err);
int tarnfdb_get_stream_info(int si, tarnfdb_streaminfo_t *info, uint32_t *err);
int tarnfdb_get_all_streaminfo(tarnfdb_cursor_t *cur, tarnfdb_ropebuf_t *rb);
int tarnfdb_get_stream_busy_info(int si, uint32_t *out3, uint32_t *err);
/* 0 when stream s (1-256) of port p has no queue. */
int tarnfdb_check_queue_in_stream(int port, int stream, uint32_t *err);
int tarnfdb_create_queue(int qi, uint32_t units, uint32_t length, uint32_t *err);
int tarnfdb_delete_queue(int qi, uint32_t *err);
int tarnfdb_add_queue_to_stream(int qi, int si, int cls, int qos_type, int pri, int ratio,
                                uint32_t *err);
int tarnfdb_rem_queue_from_stream(int qi, int si, int cls, uint32_t *err);
int tarnfdb_set_queue_qos(int qi, int si, int pri, int ratio, uint32_t *err);
int tarnfdb_set_queue_size(int qi, int si, int cls, uint32_t units, uint32_t length,
                           uint32_t *err);
int tarnfdb_get_queue_info(int qi, uint32_t *out6, uint32_t *err);

#ifdef __cplusplus
}
#endif

/* The families' own headers, which include tarnfdb_base.h, never this one:
 * VLANs, memberships and protocol groups; */
#include "tarnfdb_vlan.h"
/* classify profiles, rules and mirrors; */
#include "tarnfdb_classify.h"
/* the configuration replay. */
#include "tarnfdb_replay.h"
