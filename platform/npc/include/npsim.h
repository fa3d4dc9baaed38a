/*
 * npsim: the simulated NP behind libnpc, and its test interface.
 *
 * The simulated NP keeps everything it holds in one SysV shared-memory
 * segment (key NPSIM_SHM_KEY) guarded by one lock, so every process that
 * links libnpc talks to the same NP. The lock is a robust mutex at the start
 * of the segment, or, where the kernel keeps no robust list for a process
 * (a user-mode emulator), the SysV semaphore of the same key with SEM_UNDO.
 * The segment is created and initialised on first use, by npc_init() or by
 * any function below.
 *
 * Each accepted command changes the state below; every command sent is
 * appended to a trace; faults can be armed to make sends or npc_init() fail.
 * The NP clock is simulated: it moves only through npsim_clock_advance().
 *
 * The functions here are for tests and for the `npsim` tool. They are part
 * of libnpc.
 *
 * Layout rules: fixed-width fields only, no pointers. A later command family
 * appends its own tables at the end of npsim_state_t and bumps
 * NPSIM_VERSION; a segment of another version or size is re-created.
 */
#ifndef NPSIM_H
#define NPSIM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "npsim_stream.h"
#include "npsim_classify.h"
#include "npsim_counters.h"
#include "npsim_l3if.h"
#include "npsim_octets.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NPSIM_SHM_KEY 0x4E505301
#define NPSIM_MAGIC 0x4E505349u  /* "NPSI" */
#define NPSIM_VERSION 9u

#define NPSIM_PORTS 75           /* NP ports 0-74 */
#define NPSIM_PHPORTS 4          /* physical ports 1-4 */
#define NPSIM_FDB_CAPACITY 8192  /* FDB entries the NP holds */
#define NPSIM_FDB_BUCKETS 8192   /* hash buckets over (FID, MAC) */
#define NPSIM_TRACE_SLOTS 4096   /* trace entries kept (the last ones) */
#define NPSIM_TRACE_TEXT 180     /* bytes of text per trace entry, with the 0 */
#define NPSIM_FAULTS 16          /* command faults armed at once */
#define NPSIM_VLANS 256          /* VLANs the NP holds */
#define NPSIM_VLAN_MEMBERS 16    /* member ports per VLAN */
#define NPSIM_MEMBER_GROUPS 8    /* protocol groups bound on one member */
#define NPSIM_PROTGROUPS 16      /* protocol groups the NP holds */
#define NPSIM_GROUP_TYPES 8      /* EtherTypes per protocol group */

/* One class's policer of an NP port (12 bytes). */
typedef struct npsim_policing {
    uint32_t rate;   /* 0 */
    uint32_t burst;  /* 4 */
    int32_t color;   /* 8 */
} npsim_policing_t;

/*
 * An NP port (172 bytes). A command other than create and delete is accepted
 * on a port the NP does not hold and lands in its slot; creation
 * (set_port_param with NPC_PP_CREATE) starts the slot afresh.
 */
typedef struct npsim_port {
    uint32_t exists;                 /* 0: 1 while the NP holds the port */
    uint32_t enabled;                /* 4: enable_port / disable_port */
    uint32_t p_flag;                 /* 8: mode bits */
    uint8_t p_type;                  /* 12: 0 none, 1 ether, 2 vif */
    uint8_t pri;                     /* 13 */
    uint8_t phport;                  /* 14 */
    uint8_t hif_state;               /* 15: host-interface driver's bridge-port state: 0x1 admin up, 0x2 link up */
    uint16_t tagtype;                /* 16 */
    uint16_t pvid;                   /* 18 */
    uint16_t fid;                    /* 20 */
    uint16_t reserved2;              /* 22 */
    npsim_policing_t policing[8];    /* 24: per class 0-7 */
    uint32_t cos_mask;               /* 120: cosmap positions in force */
    uint32_t cosmap[8];              /* 124 */
    uint32_t def_spno;               /* 156: default class */
    uint32_t def_pri;                /* 160 */
    uint32_t def_color;              /* 164 */
    uint32_t bw_calc_mode;           /* 168 */
} npsim_port_t;

/* A physical port (16 bytes). */
typedef struct npsim_phport {
    uint32_t shaping_rate;   /* 0 */
    uint32_t shaping_burst;  /* 4 */
    int32_t mac_if_mode;     /* 8: 0 down or 10/100 half, 1 1000 half, 2 10/100 full, 3 1000 full */
    int32_t recept_pause;    /* 12: as given to set_recept_pause */
} npsim_phport_t;

/* An FDB entry (28 bytes), keyed by (fid, mac). */
typedef struct npsim_fdb_entry {
    uint8_t in_use;     /* 0 */
    uint8_t flag;       /* 1: low byte of the entry's flag (0x4 discard) */
    uint16_t fid;       /* 2 */
    uint8_t mac[6];     /* 4 */
    uint16_t npport;    /* 10: 0xFFFF for none */
    uint32_t entry;     /* 12: the entry's offset in the database's FDB segment */
    uint32_t last_hit;  /* 16: NP time of the last hit (ms) */
    uint16_t npport2;   /* 20 */
    uint16_t reserved;  /* 22 */
    int32_t next;       /* 24: next entry in the bucket or free list, -1 none */
} npsim_fdb_entry_t;

typedef struct npsim_fdb {
    uint32_t count;                                 /* entries held */
    int32_t free_head;                              /* first free entry, -1 none */
    int32_t buckets[NPSIM_FDB_BUCKETS];             /* chain heads, -1 empty */
    npsim_fdb_entry_t entries[NPSIM_FDB_CAPACITY];
} npsim_fdb_t;

/* A member port of a VLAN (24 bytes). */
typedef struct npsim_vlan_member {
    uint8_t npport;                          /* 0 */
    uint8_t tagged;                          /* 1: 1 tagged, 0 untagged */
    uint8_t protocol;                        /* 2: 1 protocol-based */
    uint8_t ngroups;                         /* 3: groups bound, 0-8 */
    uint16_t tagtype;                        /* 4 */
    uint16_t groups[NPSIM_MEMBER_GROUPS];    /* 6: bound protocol groups, in order */
    uint16_t reserved;                       /* 22 */
} npsim_vlan_member_t;

/*
 * A VLAN (400 bytes), kept in the first free slot. `flag` bit 0x1 ignores
 * the FDB, bit 0x2 turns learning off (set_vl_flag). Members keep the order
 * in which they were added; a removed member's place closes up.
 */
typedef struct npsim_vlan {
    uint16_t in_use;                                  /* 0 */
    uint16_t vid;                                     /* 2 */
    uint16_t fid;                                     /* 4 */
    uint16_t fid2;                                    /* 6 */
    uint8_t flag;                                     /* 8 */
    uint8_t nmembers;                                 /* 9 */
    uint16_t reserved;                                /* 10 */
    uint32_t reserved2;                               /* 12 */
    npsim_vlan_member_t members[NPSIM_VLAN_MEMBERS];  /* 16 */
} npsim_vlan_t;

/* A protocol group (20 bytes): EtherTypes in the order they were added. */
typedef struct npsim_protgroup {
    uint8_t in_use;                        /* 0 */
    uint8_t ntypes;                        /* 1 */
    uint16_t group;                        /* 2 */
    uint16_t types[NPSIM_GROUP_TYPES];     /* 4 */
} npsim_protgroup_t;

/* One trace entry (192 bytes). Read it with npsim_trace_get(). */
typedef struct npsim_trace_entry {
    uint32_t seq;     /* 0: number since the last clear, from 0 */
    uint16_t part;    /* 4: 0, or k for the k-th part of the joint command before it */
    uint16_t nparts;  /* 6: a joint command's number of parts, else 0 */
    uint32_t reserved;
    char text[NPSIM_TRACE_TEXT];
} npsim_trace_entry_t;

typedef struct npsim_fault {
    char name[24];      /* command name, e.g. "addFDB", or "joint" */
    int32_t remaining;  /* sends still to fail, -1 always, 0 slot free */
    int32_t mode;       /* NPSIM_FAULT_CALL or NPSIM_FAULT_STATUS */
} npsim_fault_t;

/* The whole segment. */
typedef struct npsim_state {
    uint32_t magic;          /* NPSIM_MAGIC once initialised */
    uint32_t version;        /* NPSIM_VERSION */
    uint32_t size;           /* sizeof(npsim_state_t) */
    uint32_t clock_ms;       /* the NP clock */
    uint32_t init_attempts;  /* npc_init calls since the last reset */
    int32_t init_fault;      /* npc_init calls still to fail, -1 always */
    uint32_t sends;          /* npc_call calls since the last reset */
    uint32_t trace_total;    /* entries appended since the last clear */
    /* What every send looks at, and the FDB's counters, sit on the first
     * page with the header. */
    npsim_fault_t faults[NPSIM_FAULTS];
    npsim_fdb_t fdb;
    npsim_port_t ports[NPSIM_PORTS];
    npsim_phport_t phports[NPSIM_PHPORTS + 1];  /* indexed by number; slot 0 unused */
    npsim_trace_entry_t trace[NPSIM_TRACE_SLOTS];  /* ring: entry n in slot n % slots */
    npsim_vlan_t vlans[NPSIM_VLANS];
    npsim_protgroup_t protgroups[NPSIM_PROTGROUPS];  /* in creation order, closed up */
    npsim_qos_t qos;         /* streams and queues (npsim_stream.h) */
    npsim_cls_t cls;         /* classify profiles, rules and mirrors (npsim_classify.h) */
    npsim_counters_t counters;  /* traffic counters (npsim_counters.h) */
    npsim_l3_t l3;           /* L3 interfaces (npsim_l3if.h) */
    npsim_debug_t debug;     /* debug mode, counter and records (npsim_l3if.h) */
} npsim_state_t;

/* Fault modes. */
#define NPSIM_FAULT_CALL 1    /* npc_call returns -1 */
#define NPSIM_FAULT_STATUS 2  /* npc_call returns 0, the reply status is -1 */

/* Clear the whole NP: ports, phports, FDB, streams, queues, clock, counters, trace, faults.
 * 0, or -1 when the segment cannot be had. */
int npsim_reset(void);

/* The NP's state, read-only; null when the segment cannot be had. Reads are
 * not locked: read while no other process sends. */
const npsim_state_t *npsim_state(void);

/* Trace. Entries are numbered from 0 since the last clear; only the last
 * NPSIM_TRACE_SLOTS are kept. Each entry's text is the command's name (the
 * operation without npc_mk_), its arguments and its outcome, e.g.
 *   set_port_param 5 0x800000ff 0x173 1 0 1 0x8100 0 0xc005 -> ok
 * with outcome "ok", "bad status" or "call failed". A joint command is one
 * entry "joint <n> -> <outcome>" followed by one entry per part. */
uint32_t npsim_trace_count(void);
/* Copies entry i's text; 0, or -1 when i is out of range or dropped. */
int npsim_trace_get(uint32_t i, char *buf, size_t len);
/* 0 for a plain command or a joint header, k for the k-th part of a joint
 * command; -1 when out of range or dropped. */
int npsim_trace_part(uint32_t i);
void npsim_trace_clear(void);

/* Make the next `count` sends of the named command fail (count -1: every
 * send, 0: disarm). Names are the trace names ("set_port_param", "addFDB",
 * ...) and "joint". A joint command first consults the "joint" fault, which
 * fails it whole (nothing applied); otherwise each part consults its own
 * name's fault as a send of its own: a refused part is not applied and makes
 * the joint's status -1; a failed part is not applied and makes npc_call
 * return -1; the other parts are applied either way.
 * 0, or -1 for an unknown name, a bad mode or a full fault table. */
int npsim_fault(const char *command, int count, int mode);
/* Make the next `count` npc_init calls fail (-1: all, 0: none). */
int npsim_init_fault(int count);
/* npc_init calls since the last reset, failed ones included. */
uint32_t npsim_init_attempts(void);

/* The NP clock in ms; advance moves it on and answers the new time. */
uint32_t npsim_clock(void);
uint32_t npsim_clock_advance(uint32_t ms);

/* Set the last-hit time of the entry (fid, mac); 0, or -1 when not held. */
int npsim_fdb_set_hit(uint16_t fid, const uint8_t mac[6], uint32_t time_ms);
/* The entry (fid, mac) in the state, or null when not held. */
const npsim_fdb_entry_t *npsim_fdb_find(uint16_t fid, const uint8_t mac[6]);

/* The VLAN `vid` or the protocol group `group` in the state, or null when
 * the NP holds none. */
const npsim_vlan_t *npsim_vlan_find(uint16_t vid);
const npsim_protgroup_t *npsim_protgroup_find(uint16_t group);

/* The host-interface driver's bridge-port state of NP port `npport` (bits
 * 0x1 admin up, 0x2 link up), as the driver tells the NP: kept while the NP
 * holds the port. 0, 1 when the NP does not hold the port (nothing kept),
 * -1 when the segment cannot be had or the port is out of range. */
int npsim_port_hif_state(uint16_t npport, uint8_t state);

/* Print the NP state in readable form (what `npsim state` shows); 0 or -1. */
int npsim_dump(FILE *out);

#ifdef __cplusplus
}
#endif

#endif
