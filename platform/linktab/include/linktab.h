/*
 * liblinktab: the port link table shared by the configuration command, the
 * display command and the link manager daemon.
 *
 * The table lives in a SysV shared-memory segment of its own (key
 * LINKTAB_KEY) guarded by a SysV semaphore (same key) taken with SEM_UNDO.
 * The areas lie at fixed offsets from the table's base:
 *
 *   offset  size  area
 *        0    52  table header (the library's own)
 *       52   100  Ethernet area: header record, four port records, 20 bytes each
 *      152  2048  bridge-port area: 256 records of 8 bytes, by bridge port number
 *     2200  1170  link-dependency area: 18-byte header, 64 entries of 18 bytes
 *     3372        the library's own: VLANs of each port, the writer call log
 *
 * Every value is in the host's byte order. The writer operations and the
 * area reads and writes answer 0 (or a count where said), negative on
 * failure.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define LINKTAB_ASSERT(cond, what) static_assert(cond, what)
#else
#define LINKTAB_ASSERT(cond, what) _Static_assert(cond, what)
#endif

#define LINKTAB_KEY 0x4C4E4B54 /* shared memory and semaphore */

#define LINKTAB_ETHER_OFFSET 52
#define LINKTAB_BP_OFFSET 152
#define LINKTAB_SYNC_OFFSET 2200
#define LINKTAB_ETHER_PORTS 4
#define LINKTAB_BP_RECORDS 256
#define LINKTAB_SYNC_ENTRIES 64

#define LINKTAB_CHANGED 0x02 /* flags bit: configuration changed */
#define LINKTAB_NO_PORT 255  /* an empty dependency slot */

/* Ethernet area header record. */
typedef struct linktab_ether_head {
    uint8_t nports;        /* 0: number of port records (4) */
    uint8_t reserved1[5];
    uint8_t flags;         /* 6: LINKTAB_CHANGED */
    uint8_t reserved2[13];
} linktab_ether_head_t;
LINKTAB_ASSERT(offsetof(linktab_ether_head_t, flags) == 6, "ether header flags");
LINKTAB_ASSERT(sizeof(linktab_ether_head_t) == 20, "ether header size");

/* Ethernet port record, one per physical port 1-4 in order. */
typedef struct linktab_ether_rec {
    uint8_t ether;         /* 0: physical port number */
    uint8_t bport;         /* 1: bridge port bound to it, 0 for none */
    uint8_t link;          /* 2: 1 up, 0 down */
    uint8_t speed;         /* 3: 1 10M, 2 100M, 3 1000M */
    uint8_t duplex;        /* 4: 1 full, 2 half */
    uint8_t down;          /* 5: 1 after a link-down, 0 after a link-up */
    uint8_t flags;         /* 6: LINKTAB_CHANGED */
    uint8_t admin;         /* 7: 1 enabled */
    uint8_t reserved[4];
    uint32_t upcount;      /* 12: link-ups counted */
    uint32_t downcount;    /* 16: link-downs counted */
} linktab_ether_rec_t;
LINKTAB_ASSERT(offsetof(linktab_ether_rec_t, ether) == 0, "ether number");
LINKTAB_ASSERT(offsetof(linktab_ether_rec_t, bport) == 1, "ether bridge port");
LINKTAB_ASSERT(offsetof(linktab_ether_rec_t, link) == 2, "ether link");
LINKTAB_ASSERT(offsetof(linktab_ether_rec_t, speed) == 3, "ether speed");
LINKTAB_ASSERT(offsetof(linktab_ether_rec_t, duplex) == 4, "ether duplex");
LINKTAB_ASSERT(offsetof(linktab_ether_rec_t, down) == 5, "ether down marker");
LINKTAB_ASSERT(offsetof(linktab_ether_rec_t, flags) == 6, "ether flags");
LINKTAB_ASSERT(offsetof(linktab_ether_rec_t, admin) == 7, "ether admin state");
LINKTAB_ASSERT(offsetof(linktab_ether_rec_t, upcount) == 12, "ether link-up count");
LINKTAB_ASSERT(offsetof(linktab_ether_rec_t, downcount) == 16, "ether link-down count");
LINKTAB_ASSERT(sizeof(linktab_ether_rec_t) == 20, "ether record size");

/* Bridge-port record, indexed by bridge port number 0-255. The library
   keeps `depstate` in step with `link`: whenever a write stores `link` and
   not `depstate`, depstate becomes 1 for link 1 (up) and 0 otherwise. */
typedef struct linktab_bp_rec {
    uint8_t inuse;         /* 0: 1 while the port exists */
    uint8_t kind;          /* 1: 1 ports 1-10, 2 ports 101-164 */
    uint8_t admin;         /* 2: 1 enabled */
    uint8_t depstate;      /* 3: 1 up, as counted for dependent ports */
    uint8_t npport;        /* 4: NP port */
    uint8_t link;          /* 5: 1 up, 2 down (written by the link manager) */
    uint8_t flags;         /* 6: LINKTAB_CHANGED */
    uint8_t ether;         /* 7: physical port bound to it, 0 for none */
} linktab_bp_rec_t;
LINKTAB_ASSERT(offsetof(linktab_bp_rec_t, depstate) == 3, "bp dependency state");
LINKTAB_ASSERT(offsetof(linktab_bp_rec_t, link) == 5, "bp link state");
LINKTAB_ASSERT(sizeof(linktab_bp_rec_t) == 8, "bp record size");

/* Link-dependency area header record. */
typedef struct linktab_sync_head {
    uint8_t nentries;      /* 0: number of entries (64) */
    uint8_t reserved1[8];
    uint8_t flags;         /* 9: LINKTAB_CHANGED */
    uint8_t reserved2[8];
} linktab_sync_head_t;
LINKTAB_ASSERT(offsetof(linktab_sync_head_t, flags) == 9, "dependency header flags");
LINKTAB_ASSERT(sizeof(linktab_sync_head_t) == 18, "dependency header size");

#define LINKTAB_MODE_AND 1
#define LINKTAB_MODE_OR 2
#define LINKTAB_DEPEND_VLAN 1
#define LINKTAB_DEPEND_PORTS 2
#define LINKTAB_STATE_FORCED 1
#define LINKTAB_STATE_UP 3
#define LINKTAB_STATE_DOWN 4

/* Link-dependency entry; entry i belongs to bridge port 101 + i. */
typedef struct linktab_sync_ent {
    uint8_t inuse;         /* 0: 1 while the port exists */
    uint8_t mode;          /* 1: LINKTAB_MODE_AND, other "or" */
    uint8_t bport;         /* 2: the dependent bridge port */
    uint8_t nports;        /* 3: number of dependency ports */
    uint8_t upcount;       /* 4 */
    uint8_t downcount;     /* 5 */
    uint8_t active;        /* 6: 0 inactive (port disabled or deleted) */
    uint8_t forced;        /* 7: 1 forced up (depends on its VLAN only) */
    uint8_t state;         /* 8: 1 forced, 3 up, 4 down, other idle */
    uint8_t flags;         /* 9: LINKTAB_CHANGED */
    uint8_t ports[4];      /* 10: dependency bridge ports, LINKTAB_NO_PORT empty */
    uint8_t depend;        /* 14: LINKTAB_DEPEND_VLAN or LINKTAB_DEPEND_PORTS */
    uint8_t portmask;      /* 15: the port mask as given */
    uint8_t reserved[2];
} linktab_sync_ent_t;
LINKTAB_ASSERT(offsetof(linktab_sync_ent_t, mode) == 1, "dependency link mode");
LINKTAB_ASSERT(offsetof(linktab_sync_ent_t, bport) == 2, "dependency bridge port");
LINKTAB_ASSERT(offsetof(linktab_sync_ent_t, nports) == 3, "dependency port count");
LINKTAB_ASSERT(offsetof(linktab_sync_ent_t, upcount) == 4, "dependency up count");
LINKTAB_ASSERT(offsetof(linktab_sync_ent_t, downcount) == 5, "dependency down count");
LINKTAB_ASSERT(offsetof(linktab_sync_ent_t, active) == 6, "dependency active");
LINKTAB_ASSERT(offsetof(linktab_sync_ent_t, forced) == 7, "dependency forced-up marker");
LINKTAB_ASSERT(offsetof(linktab_sync_ent_t, state) == 8, "dependency state");
LINKTAB_ASSERT(offsetof(linktab_sync_ent_t, flags) == 9, "dependency flags");
LINKTAB_ASSERT(offsetof(linktab_sync_ent_t, ports) == 10, "dependency ports");
LINKTAB_ASSERT(sizeof(linktab_sync_ent_t) == 18, "dependency entry size");

/* Writer operations (configuration command). kind: 1 ports 1-10, 2 ports
   101-164; a port outside its kind's range is refused. Each creates the
   table when it does not exist yet and is recorded in the call log, whether
   it succeeds or not; all but create refuse a port the table does not hold.
   - create_port, kind 1: the bridge-port record; with NP port 1-4 the
     Ethernet record of that number is bound to the port (admin disabled)
     when no other port holds it, else it stays with its holder.
     Kind 2: the bridge-port record and dependency entry port - 101: mode
     "and", depending on its VLAN (forced up), inactive.
   - delete_port: unbinds the Ethernet record the port holds (none other),
     clears the bridge-port
     record but its link bytes; a dependency entry goes inactive and keeps
     its port, so the link manager takes the port down once.
   - enable_port / disable_port: admin state of the bridge-port record and
     of the bound Ethernet record, or the dependency entry's active byte.
   - add_port_vlan / rm_port_vlan: the port's VLAN list (ids 1-4094, at most
     LINKTAB_PORT_VLANS).
   - set_port_linkmode (ports 101-164): mode 1 "and" or 2 "or".
   - set_port_linkdepend (ports 101-164): kind 1 depends on the VLAN (forced
     up, no ports); kind 2 on the bridge ports 1-4 whose bits (port p: bit
     p-1) are set in portmask, which may name no others.
   Every change sets the changed flag of the records touched and of their
   area's header; a dependency change also sets the entry's state to idle
   (0) so the link manager evaluates it afresh. */
int linktab_create_port(int port, int kind, int npport);
int linktab_delete_port(int port, int kind);
int linktab_enable_port(int port, int kind);
int linktab_disable_port(int port, int kind);
int linktab_add_port_vlan(int port, int kind, int vid);
int linktab_rm_port_vlan(int port, int kind, int vid);
int linktab_set_port_linkmode(int port, int mode);              /* 1 and, 2 or */
int linktab_set_port_linkdepend(int port, int kind, unsigned int portmask); /* kind 1 VLAN, 2 port list */

/* Display operations: print XML content on standard output, one element a
   line, indented as the display command's one-port view places it: the
   state by four blanks (link state, and speed and duplex while up), the
   link configuration by three. */
int linktab_show_port_state(int port);
int linktab_show_port_linkconfig(int port);

/* Area operations (link manager). Addresses are where records lie. */
void *linktab_whole_open(int mode);      /* 0 (null) on failure */
void *linktab_whole_initopen(void);
void *linktab_ether_init(void *base);    /* each returns the next area */
void *linktab_bp_init(void *ether_area);
void *linktab_linksync_init(void *bp_area);
int linktab_ether_read(void *addr, void *record);
int linktab_ether_write(void *addr, const void *record, const void *mask);
int linktab_bp_read(void *addr, void *record);
int linktab_bp_write(void *addr, const void *record, const void *mask);
int linktab_linksync_read(void *addr, void *record);
int linktab_linksync_write(void *addr, const void *record, const void *mask);
int linktab_close(void);

/* Inspection (tests, linktabshow). */
#define LINKTAB_CALLLOG_SIZE 64
#define LINKTAB_PORT_VLANS 32
/* Writes the last writer calls, oldest first, one a line such as
   "create_port 5 1 1" (the port mask of set_port_linkdepend in hex, "0x5"),
   NUL-terminated, as many whole lines as fit in len bytes. Answers the
   number of lines written, -1 when there is no table. */
int linktab_calllog(char *buf, int len);
int linktab_calllog_clear(void);
/* Copies the VLAN ids recorded for a bridge port in the order added, at
   most max. Answers the number held (which may exceed max), -1 for a port
   without a table slot or when there is no table. */
int linktab_port_vlans(int port, int *vids, int max);

#ifdef __cplusplus
}
#endif
