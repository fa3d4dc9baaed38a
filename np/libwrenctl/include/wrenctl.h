/*
 * libwrenctl: the most used requests of the NP host-interface driver
 * ("/dev/wren/0") without running wrenctl, and the driver's interface that
 * wrenctl and the library share: request codes and argument layouts.
 *
 * Every operation opens the device read-write, issues one request, closes
 * it, and answers 0 on success, 19 when the device cannot be opened, or the
 * system error number of a failed request (wren_keepalive: see there).
 *
 * Port argument of the bridge-port requests: 32 bits, the NP port in bits
 * 0-15 and the blade in bits 16-23. A bridge port 1-10 is sent unchanged,
 * 101-164 as port - 90; any other value as NP port 0xFFFF, left for the
 * driver to refuse.
 */
#ifndef WRENCTL_H
#define WRENCTL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define WREN_LAYOUT_ASSERT(c, m) static_assert(c, m)
#else
#define WREN_LAYOUT_ASSERT(c, m) _Static_assert(c, m)
#endif

/* The driver's device. */
#define WREN_DEVICE "/dev/wren/0"

/* Requests ('K'; number and argument size in the Linux request encoding). */
#define WREN_IOC_CREATE_VIF 0x80044b01u  /* uint32_t vif */
#define WREN_IOC_DELETE_VIF 0x80044b02u  /* uint32_t vif */
#define WREN_IOC_QUERY_VIF 0xc0044b03u   /* uint32_t vif; success: it exists */
#define WREN_IOC_MAP_VIF 0x80034b04u     /* wren_vif_map_t */
#define WREN_IOC_UNMAP_VIF 0x80034b05u   /* wren_vif_map_t */
#define WREN_IOC_GET_VIF_MAP 0xc0034b06u /* wren_vif_map_t: vif in; blade, port out */
#define WREN_IOC_GET_STATS 0x40604b07u   /* wren_device_stats_t out */
#define WREN_IOC_DUMP_DEV 0xc4004b08u    /* 1024 bytes: uint32_t device number in, data out */
#define WREN_IOC_GET_PARAMS 0x410c4b09u  /* wren_params_t out */
#define WREN_IOC_SET_QOS 0x80064b0au     /* wren_qos_map_t */
#define WREN_IOC_DELETE_QOS 0x80064b0bu  /* wren_qos_map_t: priority, vif */
#define WREN_IOC_GET_QOS 0xc0064b0cu     /* wren_qos_map_t: priority, vif in */
#define WREN_IOC_BP_ADMIN_UP 0x80044b0du /* uint32_t wren_bp_arg() */
#define WREN_IOC_BP_ADMIN_DOWN 0x80044b0eu
#define WREN_IOC_BP_LINK_UP 0x80044b0fu
#define WREN_IOC_BP_LINK_DOWN 0x80044b10u
#define WREN_IOC_BP_STATE 0xc0044b11u    /* uint32_t wren_bp_arg() in, state word out */
#define WREN_IOC_CLEAR_STATS 0x80084b12u /* wren_clear_t */
#define WREN_IOC_SET_CDEV 0x80204b13u    /* wrenc_dev_val_t: type, num, rqcntmax */
#define WREN_IOC_GET_CDEV 0xc0204b14u    /* wrenc_dev_val_t: type, num in */
#define WREN_IOC_DEBUG 0xc0044b15u       /* uint32_t level */
#define WREN_IOC_RX_LIMIT 0x80084b16u    /* uint32_t maximum, uint32_t average */
#define WREN_IOC_RX_CONTROL 0x800c4b18u  /* wren_rxctl_t */
#define WREN_IOC_KEEPALIVE 0xc0044b19u   /* uint32_t 1 in */
#define WREN_IOC_HASH_SLOT 0xc00c4b1au   /* wren_hash_slot_t */
#define WREN_IOC_PORT_HASH 0xc0034b1bu   /* wren_port_hash_t */
#define WREN_IOC_BD_DUMP 0xc7904b1cu     /* wren_bd_frag_t */

/* What clear statistics clears. */
#define WREN_CLEAR_ALL 0xf0033u
#define WREN_CLEAR_VIF 16u
#define WREN_CLEAR_INNER 32u

/* QoS map colours. */
#define WREN_COLOR_DEFAULT 0
#define WREN_COLOR_GREEN 1
#define WREN_COLOR_YELLOW 2
#define WREN_COLOR_RED 3

/* The NP port that marks a port without one in the bridge-port argument. */
#define WREN_NO_NPPORT 0xFFFFu

/* A vif's map (3 bytes). */
typedef struct wren_vif_map {
    uint8_t vif;    /* 0 */
    uint8_t blade;  /* 1 */
    uint8_t npport; /* 2 */
} wren_vif_map_t;
WREN_LAYOUT_ASSERT(sizeof(wren_vif_map_t) == 3, "vif map");

/* A QoS map entry (6 bytes). */
typedef struct wren_qos_map {
    uint8_t priority; /* 0 */
    uint8_t clscol;   /* 1: class x 32 + colour x 8 */
    uint16_t stream;  /* 2: stream number */
    uint8_t vif;      /* 4 */
    uint8_t zero;     /* 5 */
} wren_qos_map_t;
WREN_LAYOUT_ASSERT(sizeof(wren_qos_map_t) == 6, "QoS map");

/* Clear statistics (8 bytes). */
typedef struct wren_clear {
    uint32_t what; /* 0: WREN_CLEAR_* */
    uint32_t vif;  /* 4 */
} wren_clear_t;
WREN_LAYOUT_ASSERT(sizeof(wren_clear_t) == 8, "clear statistics");

/* Receive control (12 bytes). */
typedef struct wren_rxctl {
    uint32_t interval; /* 0 */
    uint32_t up_wait;  /* 4 */
    uint8_t down_val;  /* 8 */
    uint8_t up_val;    /* 9 */
    uint8_t pad[2];    /* 10 */
} wren_rxctl_t;
WREN_LAYOUT_ASSERT(sizeof(wren_rxctl_t) == 12, "receive control");

/* A character device (32 bytes). */
typedef struct wrenc_dev_val {
    uint32_t type;      /* 0 */
    uint32_t num;       /* 4 */
    uint32_t zero[2];   /* 8 */
    uint32_t rqcntmax;  /* 16: queue maximum */
    uint32_t rqdisccnt; /* 20: requests discarded */
    uint32_t rqokcnt;   /* 24: requests served */
    uint32_t rqcnt;     /* 28: requests queued */
} wrenc_dev_val_t;
WREN_LAYOUT_ASSERT(sizeof(wrenc_dev_val_t) == 32, "character device");

/* The statistics block (96 bytes). */
typedef struct wren_device_stats {
    uint32_t fbq_busy;       /* 0 */
    uint32_t ibtx_busy;      /* 4 */
    uint32_t ibrx_busy;      /* 8 */
    uint32_t oobtx_busy;     /* 12 */
    uint32_t oobrx_busy;     /* 16: oob0-2 rx */
    uint32_t reserved1[3];   /* 20 */
    uint32_t ibtx_discards;  /* 32 */
    uint32_t ibrx_discards;  /* 36 */
    uint32_t reserved2[4];   /* 40 */
    uint32_t fbq_count;      /* 56 */
    uint32_t ibtx_count;     /* 60 */
    uint32_t ibrx_count;     /* 64 */
    uint32_t oobtx_count;    /* 68 */
    uint32_t oob0rx_count;   /* 72 */
    uint32_t oob1rx_count;   /* 76 */
    uint32_t oob2rx_count;   /* 80 */
    uint32_t lastdown;       /* 84: jiffies */
    uint32_t downcount;      /* 88 */
    uint32_t downpeak;       /* 92 */
} wren_device_stats_t;
WREN_LAYOUT_ASSERT(sizeof(wren_device_stats_t) == 96, "statistics block");

/* The parameter block (268 bytes): 67 words in the order of wrenctl's
 * field table. */
#define WREN_PARAM_WORDS 67
typedef struct wren_params {
    uint32_t word[WREN_PARAM_WORDS];
} wren_params_t;
WREN_LAYOUT_ASSERT(sizeof(wren_params_t) == 268, "parameter block");

/* Get hash slot (12 bytes): hash and slot in; vif, blade, NP port out. */
typedef struct wren_hash_slot {
    uint32_t hash_or_vif;  /* 0 */
    uint32_t slot_or_blade; /* 4 */
    uint32_t npport;       /* 8 */
} wren_hash_slot_t;
WREN_LAYOUT_ASSERT(sizeof(wren_hash_slot_t) == 12, "hash slot");

/* Get port hash (3 bytes). */
typedef struct wren_port_hash {
    uint8_t hash;   /* 0: out */
    uint8_t blade;  /* 1: in */
    uint8_t npport; /* 2: in */
} wren_port_hash_t;
WREN_LAYOUT_ASSERT(sizeof(wren_port_hash_t) == 3, "port hash");

/* A buffer-descriptor fragment (1936 bytes). */
#define WREN_BD_FRAGMENT 1920
typedef struct wren_bd_frag {
    uint32_t kind;                   /* 0: in, 1-7 */
    uint32_t offset;                 /* 4: in */
    uint32_t size;                   /* 8: out */
    uint32_t address;                /* 12: out */
    uint8_t data[WREN_BD_FRAGMENT];  /* 16: out */
} wren_bd_frag_t;
WREN_LAYOUT_ASSERT(sizeof(wren_bd_frag_t) == 0x790, "buffer descriptors");

/* The bridge-port argument: NP port in bits 0-15, blade in bits 16-23. */
static inline uint32_t wren_bp_arg(uint32_t npport, int blade)
{
    return (npport & 0xffffu) | ((uint32_t)(blade & 0xff) << 16);
}

/* Exported data objects, zero-initialised; the library does not use them. */
extern wrenc_dev_val_t wrenc_dev_val;
extern wren_device_stats_t wren_device_stats;

/* Bridge port admin up (flag not 0) or down. */
int wren_sbpadmin(int flag, int port, int blade);
/* Bridge port link up (flag not 0) or down. */
int wren_sbplink(int flag, int port, int blade);
/* The driver keepalive: answers the value the driver leaves in the
 * argument (the request's own result is ignored); 19 when the device cannot
 * be opened. */
int wren_keepalive(void);
/* Receive control. */
int wren_rxctl(int interval, int upWait, int downVal, int upVal);
/* Clear statistics; what = -1 clears everything (WREN_CLEAR_ALL, vif 0). */
int wren_clrstat(int what, int ifno);

#ifdef __cplusplus
}
#endif

#endif
