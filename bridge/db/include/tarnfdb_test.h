/*
 * Checks and seams of the bridge database for tests and diagnosis tools.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Walks both segments and checks the database's invariants:
 *  1. every record of a table is on exactly one of its free list and its
 *     in-use list (actions: the free list or one profile's line list; fil
 *     records: the free list or one fdb-table bucket);
 *  2. in-use lists are in ascending order of the record's number;
 *  3. backward links mirror forward links, and every link points at a
 *     record boundary of the right table;
 *  4. every in-use numbered record sits in its index slot, and every filled
 *     slot points at an in-use record of that number;
 *  5. header counters equal the lengths of their lists (ports, streams,
 *     queues, VLANs, user and system fil records) and every fdb table's
 *     counters equal its entries;
 *  6. every port is on the per-PVID list of its PVID, once;
 *  7. every VLAN is in the name-hash bucket of its name, and every hash
 *     chain holds only such VLANs;
 *  8. every fil record sits in the bucket of its MAC address of the table
 *     that owns it;
 *  9. every VLAN's 8 pv records are on its free pv list or its membership
 *     list;
 * 10. every membership is on its VLAN's list and its port's list, and
 *     nowhere else; streams hang on their port's list and queues on their
 *     stream class's list, each in ascending order; a profile's list holds
 *     only memberships bound to it;
 * 11. every phport is marked in use exactly while one ether port is bound
 *     to it;
 * 12. every VLAN's and every port's untagged count equals its memberships
 *     that are not tagged;
 * 13. the protocol-group table holds at most 8 groups of at most 8
 *     EtherTypes, no group number twice and no EtherType twice; every
 *     binding of a port names an existing group and a protocol-based
 *     membership of the port in the bound VID;
 * 14. every bound stream is on its port's stream list, and the frame-buffer
 *     pool and the queues' units add up to the pool's initial 65536 units;
 * 15. every membership bound to a profile names a profile in use and is on
 *     its list (as many bound as listed); a profile's lines are numbered
 *     1..N in list order, N at most 256; a mirror is enabled only when
 *     created.
 * Returns 0 when all hold, -1 with the first broken invariant described in
 * `msg` as "invariant N (name): what broke" (always zero-terminated when
 * len > 0), -2 when the database cannot
 * be opened. Takes both critical sections.
 */
int tarnfdb_check_integrity(char *msg, int len);

/*
 * Compares the database with what the NP holds, object by object: every
 * bridge port that maps to an NP port with the settings the system mirrors
 * into it (mode bits, type, tagtype, PVID, FID, enabling, policing, CoS map,
 * default class, bandwidth mode), phport shaping, protocol groups, VLANs with
 * their flags and members, forwarding entries, streams with their rates, RED
 * and TOS settings, queues and the frame buffers they hold, classify profiles
 * with their lines and bindings, and the mirrors; every object the NP holds
 * and the database does not is a difference too. Calls `report(line, ctx)`
 * once per difference (report may be null) and returns the number of
 * differences, or -2 when the database or the NP's state cannot be read.
 * Takes both critical sections.
 */
int tarnfdb_compare_np(void (*report)(const char *line, void *ctx), void *ctx);

/*
 * Makes the NP agree with the database: reports each difference as
 * tarnfdb_compare_np does, sends every object that differs whole with the NP
 * steps of its operations, and removes what the NP holds alone. Returns the
 * number of differences left after the repair (0 when the NP now agrees), or
 * -2 when the database or the NP cannot be reached. Takes both critical
 * sections; the database itself is not changed.
 */
int tarnfdb_repair_np(void (*report)(const char *line, void *ctx), void *ctx);

/*
 * The objects the configuration command tells the link table and the
 * registry about, as the database holds them.
 */
enum {
    TARNFDB_TOLD_PORT = 1,
    TARNFDB_TOLD_VLAN = 2,
    TARNFDB_TOLD_MEMBER = 3, /* a port's membership of a VLAN */
    TARNFDB_TOLD_STREAM = 4, /* a stream bound to a port */
    TARNFDB_TOLD_QUEUE = 5   /* a queue in a bound stream's class */
};

typedef struct tarnfdb_told {
    int kind;              /* TARNFDB_TOLD_... */
    int port;              /* the port, or the member's, stream's or queue's port */
    int vid;               /* VLAN, member */
    int stream;            /* stream, queue: the stream's number on its port, from 1 */
    int cls;               /* queue: its class */
    int type;              /* port: its type */
    int phport;            /* port: the phport it was created on */
    int enabled;           /* port: 1 when enabled */
    int depend;            /* port: its link dependency, 0 when none was set */
    unsigned int portmask; /* port: the dependency's ports, bit p-1 for port p */
    char name[32];         /* VLAN, member: the VLAN's name, zero-terminated */
} tarnfdb_told_t;

/*
 * Hands every such object to visit(object, ctx): each port, then each VLAN
 * followed by its members, then each bound stream followed by its queues.
 * Returns the number visited, -2 when the database cannot be read. Takes
 * both critical sections; `visit` must not call the library.
 */
int tarnfdb_each_told(void (*visit)(const tarnfdb_told_t *object, void *ctx), void *ctx);

/*
 * Replaces the library's pauses (sleep) and wall-clock reads (time) within
 * this process; null restores the real ones.
 */
void tarnfdb_test_set_clock(void (*sleep_fn)(unsigned), uint32_t (*now_fn)(void));

/*
 * Turns the undo journal off (0) or on again for this process's later
 * operations, to measure what it costs. A process killed inside a section
 * while it is off leaves its half-done change behind.
 */
void tarnfdb_test_set_journaling(int on);

/*
 * The process kills itself (SIGKILL) at the k-th kill point from now: each
 * undo-journal append (written, not yet published) and each semaphore
 * operation of a critical section. 0 turns it off. tarnfdb_test_kill_points
 * answers how many points the process passed since the last call of
 * tarnfdb_test_set_kill_at (or since it started).
 */
void tarnfdb_test_set_kill_at(uint32_t k);
uint32_t tarnfdb_test_kill_points(void);

#ifdef __cplusplus
}
#endif
