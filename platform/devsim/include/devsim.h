/*
 * devsim: the simulated NP host-interface driver ("/dev/wren/0"), Ethernet
 * PHY driver ("/dev/ephy/0") and NP environment device ("/dev/mossenv").
 *
 * The daemon `devsimd` serves the three paths as UNIX stream sockets in the
 * framed form of the device layer (tarn/devio.h), to callers of either byte
 * order. What the drivers hold lives in one SysV shared-memory segment
 * (DEVSIM_SHM_KEY) guarded by one lock, so every process sees the same
 * devices: the daemon answers requests from it, and the `devsim` tool and
 * tests read it, set the PHY status words and the CPU-info pair, and arm
 * faults. The segment is created and initialised with the drivers' defaults
 * on first use, by the daemon or by any function below.
 *
 * What the simulated drivers do with each request:
 *
 * /dev/wren/0 (type 'K'):
 *   create / delete / query vif   vif 0-255 (else EINVAL); create of an
 *                                 existing vif EEXIST; delete or query of a
 *                                 missing one ENOENT; delete of a mapped one
 *                                 EBUSY
 *   map vif {vif, blade, port}    the vif must exist (ENOENT) and be unmapped
 *                                 (EEXIST); blade 0 only (ENXIO); NP port
 *                                 1-74 (EINVAL); the vif takes the first free
 *                                 slot of its port's hash (ENOSPC when all 16
 *                                 are taken)
 *   unmap vif                     the three bytes must be the vif's map
 *                                 (ENOENT otherwise); its hash's later slots
 *                                 move up, so a hash's slots end at the
 *                                 first empty one
 *   get vif map                   a missing vif ENOENT; an unmapped one
 *                                 answers blade 0, port 0
 *   get port hash {h, blade, port} h = devsim_port_hash(blade, port)
 *   get hash slot {hash, slot}    hash 0-255, slot 0-15 (EINVAL); an empty
 *                                 slot ENOENT; else vif, blade, NP port as
 *                                 three 32-bit words
 *   set / delete / get QoS map    vifs 0-64, priorities 0-17 (EINVAL); the
 *                                 stream must be below 0x8000 (EINVAL); a
 *                                 deleted entry is all zero (colour 0); the
 *                                 default entry is vif 0, priority 0,
 *                                 class 0, colour 1, stream 0
 *   bridge port admin/link up/down, get state
 *                                 argument NP port in bits 0-15, blade in
 *                                 bits 16-23: NP port 1-74 (EINVAL), blade 0
 *                                 (ENXIO); state bits DEVSIM_BP_*; a change
 *                                 is copied into the simulated NP's port
 *                                 (npsim_port_t.hif_state) when it holds it
 *   clear statistics {what, vif}  0xf0033 everything; 16 the vif's counters
 *                                 (vif 0-255); 32 the inner (busy and
 *                                 discard) counters; else EINVAL
 *   get statistics                the 96-byte block (DEVSIM_ST_* words)
 *   dump device {devno}           1024 bytes: devno 0 the parameter block,
 *                                 1 the statistics block, 2 the vif table
 *                                 (4 bytes a vif: exists, mapped, blade,
 *                                 port); else ENODEV
 *   get parameters                the 268-byte block (DEVSIM_PA_* words)
 *   set / get character device    type 0-3, number 0-7 (ENODEV); set takes
 *                                 the queue maximum (word 4), get answers it
 *                                 and the counters in words 5-7 (discarded,
 *                                 ok, queued)
 *   set debug level, set receive limit, set receive control
 *                                 change the parameter block
 *   keepalive {1}                 counts one keepalive (kastamp) and leaves
 *                                 the count in the argument
 *   dump buffer descriptors {kind, offset}
 *                                 kinds 1-7 (EINVAL); answers the fragment at
 *                                 the offset: size (at most 1920, 0 past the
 *                                 end), address, data; kind 1 holds 3000
 *                                 bytes, so it takes two fragments
 * /dev/ephy/0: request 11 {first port, count, status words}: ports 1-4
 *   (EINVAL), the 16-bit status words of DEVSIM_PHY_* bits.
 * /dev/mossenv: request 0x80045607 fills the CPU-info pair (two 32-bit
 *   words).
 * Any other code: ENOTTY; a block shorter than the request needs: EFAULT.
 * Every request served bumps the ib rx and ib tx counts of the statistics
 * block and is kept in the trace.
 *
 * Layout rules: fixed-width fields only, no pointers; DEVSIM_VERSION goes up
 * with the layout, and a segment of another version or size is made anew.
 */
#ifndef DEVSIM_H
#define DEVSIM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEVSIM_SHM_KEY 0x44455653 /* "DEVS" */
#define DEVSIM_MAGIC 0x44455649u  /* "DEVI" */
#define DEVSIM_VERSION 1u

#define DEVSIM_VIFS 256
#define DEVSIM_QOS_VIFS 65      /* vifs 0-64 have QoS maps */
#define DEVSIM_QOS_PRIS 18      /* priorities 0-17 */
#define DEVSIM_HASHES 256
#define DEVSIM_SLOTS 16
#define DEVSIM_NPPORTS 75       /* NP ports 0-74; 1-74 usable */
#define DEVSIM_CDEV_TYPES 4
#define DEVSIM_CDEV_NUMS 8
#define DEVSIM_PHYS 4           /* Ethernet PHYs 1-4 */
#define DEVSIM_FAULTS 16
#define DEVSIM_TRACE_SLOTS 256
#define DEVSIM_TRACE_BYTES 16   /* first bytes of a request's block kept */
#define DEVSIM_BD_KINDS 7
#define DEVSIM_BD_FRAGMENT 1920

/* The devices, as a trace entry and a fault name them. */
#define DEVSIM_DEV_WREN 0
#define DEVSIM_DEV_EPHY 1
#define DEVSIM_DEV_MOSSENV 2
#define DEVSIM_DEVICES 3

/* Bridge-port state bits (get bridge port state). */
#define DEVSIM_BP_ADMIN_UP 0x1u
#define DEVSIM_BP_LINK_UP 0x2u

/* PHY status word bits (request 11 of /dev/ephy/0). */
#define DEVSIM_PHY_LINK_UP 0x1u
#define DEVSIM_PHY_1000M 0x2u
#define DEVSIM_PHY_100M 0x4u
#define DEVSIM_PHY_FULL 0x8u

/* Word indexes of the 96-byte statistics block. */
enum {
    DEVSIM_ST_FBQ_BUSY = 0,
    DEVSIM_ST_IBTX_BUSY = 1,
    DEVSIM_ST_IBRX_BUSY = 2,
    DEVSIM_ST_OOBTX_BUSY = 3,
    DEVSIM_ST_OOBRX_BUSY = 4,
    DEVSIM_ST_IBTX_DISC = 8,
    DEVSIM_ST_IBRX_DISC = 9,
    DEVSIM_ST_FBQ_COUNT = 14,
    DEVSIM_ST_IBTX_COUNT = 15,
    DEVSIM_ST_IBRX_COUNT = 16,
    DEVSIM_ST_OOBTX_COUNT = 17,
    DEVSIM_ST_OOB0RX_COUNT = 18,
    DEVSIM_ST_OOB1RX_COUNT = 19,
    DEVSIM_ST_OOB2RX_COUNT = 20,
    DEVSIM_ST_LASTDOWN = 21,
    DEVSIM_ST_DOWNCOUNT = 22,
    DEVSIM_ST_DOWNPEAK = 23,
    DEVSIM_ST_WORDS = 24
};

/* Word indexes of the 268-byte parameter block, in block order. */
enum {
    DEVSIM_PA_WREN_F, DEVSIM_PA_CHECK_PHY_STAMP, DEVSIM_PA_TIMER_CNT, DEVSIM_PA_RX_ALIGN,
    DEVSIM_PA_RX_OFFSET, DEVSIM_PA_UP_CHARDEV, DEVSIM_PA_ETH, DEVSIM_PA_TIMEOUT, DEVSIM_PA_TRANS,
    DEVSIM_PA_DEBUG, DEVSIM_PA_FRMHDRTRANS, DEVSIM_PA_TX_HEADROOM, DEVSIM_PA_IO_COMMON,
    DEVSIM_PA_IO_BOOT, DEVSIM_PA_IO_MOSSCOMMON, DEVSIM_PA_IO_WRENPRAM, DEVSIM_PA_IO_PHY,
    DEVSIM_PA_IO_CONSOLE, DEVSIM_PA_IO_BDBUFF, DEVSIM_PA_IBTLEN, DEVSIM_PA_OOBTLEN,
    DEVSIM_PA_IBRLEN, DEVSIM_PA_OOB0RLEN, DEVSIM_PA_OOB1RLEN, DEVSIM_PA_OOB2RLEN,
    DEVSIM_PA_FREEBUFLEN, DEVSIM_PA_RXCNTMAX, DEVSIM_PA_TXQLEN, DEVSIM_PA_DEVCNT, DEVSIM_PA_MAJOR,
    DEVSIM_PA_DEVFS, DEVSIM_PA_WREN_ETH, DEVSIM_PA_TFBQBASE, DEVSIM_PA_TFBQCURRENT,
    DEVSIM_PA_IBRBDBASE, DEVSIM_PA_IBRBDCURRENT, DEVSIM_PA_IBTBDBASE, DEVSIM_PA_IBTBDCURRENT,
    DEVSIM_PA_IBTBDFOLLOW, DEVSIM_PA_OOB0RBDBASE, DEVSIM_PA_OOB0RBDCURRENT,
    DEVSIM_PA_OOB1RBDBASE, DEVSIM_PA_OOB1RBDCURRENT, DEVSIM_PA_OOB2RBDBASE,
    DEVSIM_PA_OOB2RBDCURRENT, DEVSIM_PA_OOBTBDBASE, DEVSIM_PA_OOBTBDCURRENT,
    DEVSIM_PA_OOBTBDFOLLOW, DEVSIM_PA_WRENCR, DEVSIM_PA_WRENER, DEVSIM_PA_WRENMR,
    DEVSIM_PA_WRENECR, DEVSIM_PA_IBTBDCNT, DEVSIM_PA_IBRBDCNT, DEVSIM_PA_OOBTBDCNT,
    DEVSIM_PA_OOB0RBDCNT, DEVSIM_PA_OOB1RBDCNT, DEVSIM_PA_OOB2RBDCNT, DEVSIM_PA_TFBQCNT,
    DEVSIM_PA_RXCNTAVE, DEVSIM_PA_KAINTERVAL, DEVSIM_PA_UP_WAIT, DEVSIM_PA_DOWN_VAL,
    DEVSIM_PA_UP_VAL, DEVSIM_PA_RXCNT_DELTA, DEVSIM_PA_KASTAMP, DEVSIM_PA_RXCNT_NEXT,
    DEVSIM_PA_WORDS
};

/* A vif (12 bytes). */
typedef struct devsim_vif {
    uint8_t exists;   /* 0 */
    uint8_t mapped;   /* 1 */
    uint8_t blade;    /* 2 */
    uint8_t npport;   /* 3 */
    uint32_t rx;      /* 4: frames received on the vif */
    uint32_t tx;      /* 8: frames sent */
} devsim_vif_t;

/* A QoS map entry (4 bytes); the vif and the priority are its indexes. */
typedef struct devsim_qos {
    uint8_t clscol;   /* 0: class x 32 + colour x 8 */
    uint8_t reserved; /* 1 */
    uint16_t stream;  /* 2 */
} devsim_qos_t;

/* A slot of a port hash (4 bytes). */
typedef struct devsim_slot {
    uint8_t used;     /* 0 */
    uint8_t vif;      /* 1 */
    uint8_t blade;    /* 2 */
    uint8_t npport;   /* 3 */
} devsim_slot_t;

/* A character device (16 bytes). */
typedef struct devsim_cdev {
    uint32_t rqcntmax;  /* 0: queue maximum */
    uint32_t rqdisccnt; /* 4 */
    uint32_t rqokcnt;   /* 8 */
    uint32_t rqcnt;     /* 12 */
} devsim_cdev_t;

/* An armed fault (12 bytes): the next `remaining` requests with `code`
 * fail with `error` (-1: every one; 0: free slot). */
typedef struct devsim_fault {
    uint32_t code;      /* 0 */
    int32_t remaining;  /* 4 */
    int32_t error;      /* 8 */
} devsim_fault_t;

/* One request served (36 bytes). */
typedef struct devsim_trace_entry {
    uint32_t seq;       /* 0: number since the last reset, from 0 */
    uint8_t device;     /* 4: DEVSIM_DEV_* */
    uint8_t swapped;    /* 5: 1 when the caller's byte order is not ours */
    uint16_t size;      /* 6: N, the block's bytes (clipped at 65535) */
    uint32_t code;      /* 8 */
    int32_t result;     /* 12: 0, or -1 */
    int32_t error;      /* 16: errno of a failure */
    uint8_t head[DEVSIM_TRACE_BYTES]; /* 20: the block's first bytes as sent */
} devsim_trace_entry_t;

/* The whole state. */
typedef struct devsim_state {
    uint32_t magic;                 /* DEVSIM_MAGIC once initialised */
    uint32_t version;               /* DEVSIM_VERSION */
    uint32_t size;                  /* sizeof(devsim_state_t) */
    uint32_t trace_total;           /* requests served since the last reset */
    uint16_t phy[DEVSIM_PHYS];      /* PHY status words of ports 1-4 */
    uint32_t cpuinfo[2];            /* the CPU-info pair of /dev/mossenv */
    uint32_t bpstate[DEVSIM_NPPORTS];       /* DEVSIM_BP_* per NP port */
    uint32_t stats[DEVSIM_ST_WORDS];        /* the statistics block */
    uint32_t params[DEVSIM_PA_WORDS];       /* the parameter block */
    devsim_fault_t faults[DEVSIM_FAULTS];
    devsim_vif_t vifs[DEVSIM_VIFS];
    devsim_qos_t qos[DEVSIM_QOS_VIFS][DEVSIM_QOS_PRIS];
    devsim_slot_t hash[DEVSIM_HASHES][DEVSIM_SLOTS];
    devsim_cdev_t cdev[DEVSIM_CDEV_TYPES][DEVSIM_CDEV_NUMS];
    devsim_trace_entry_t trace[DEVSIM_TRACE_SLOTS]; /* entry n in slot n % slots */
} devsim_state_t;

/* The hash of a port: the slot group where vifs mapped to it are kept. */
static inline uint8_t devsim_port_hash(uint8_t blade, uint8_t npport)
{
    return (uint8_t)((npport * 7u + blade * 31u) & 0xffu);
}

/* Back to the drivers' defaults: no vifs, default QoS entry, PHYs down,
 * ports down, counters zero, the default parameters, no faults, no trace.
 * 0, or -1 when the segment cannot be had. */
int devsim_reset(void);

/* The state, read-only; null when the segment cannot be had. Reads are not
 * locked: read while no request is being served. */
const devsim_state_t *devsim_state(void);

/* Sets the status word of PHY `port` (1-4); 0, or -1. */
int devsim_set_phy(int port, uint16_t word);

/* Sets the CPU-info pair; 0, or -1. */
int devsim_set_cpuinfo(uint32_t first, uint32_t second);

/* Makes the next `count` requests with `code` fail with `error` (count -1:
 * every one, 0: disarm). 0, or -1 for a bad error number or a full table. */
int devsim_fault(uint32_t code, int count, int error);

/* The trace: entries since the last reset, numbered from 0; only the last
 * DEVSIM_TRACE_SLOTS are kept. Copies entry i; 0, or -1 when it is out of
 * range or dropped. */
uint32_t devsim_trace_count(void);
int devsim_trace_get(uint32_t i, devsim_trace_entry_t *entry);

/* The first 32-bit word of a traced block, in the caller's byte order. */
uint32_t devsim_trace_word(const devsim_trace_entry_t *entry, unsigned index);

/* Serves one request as the daemon does: `block` holds `n` bytes in the
 * caller's order (`swapped` when it is not ours) and receives the answer.
 * Answers 0, or -1 with the error number in *error. */
int devsim_serve(int device, uint32_t code, uint8_t *block, uint32_t n, int swapped,
                 int32_t *error);

/* Prints the state in readable form (what `devsim state` shows); 0 or -1. */
int devsim_dump(FILE *out);
/* Prints the trace, one request a line (what `devsim trace` shows). */
int devsim_trace_dump(FILE *out);

#ifdef __cplusplus
}
#endif

#endif
