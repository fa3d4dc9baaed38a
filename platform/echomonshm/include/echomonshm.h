/*
 * libechomonshm: the ICMP keepalive store.
 *
 * One shared-memory segment holds the master record, the group records 1-64
 * and the host records 1-64; a read/write lock of libgatelock guards it. The
 * keepalive command edits the records and flags what it changed; the
 * keepalive daemon probes the hosts and writes their states back. Both read
 * a whole record into a buffer of their own, change it and write it back
 * under the write lock.
 *
 * Integers are in the host's byte order (big-endian on the appliance),
 * IPv4 addresses in network order, times as seconds since the epoch followed
 * by microseconds.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ECHOMON_MAX_GROUPS 64
#define ECHOMON_MAX_HOSTS 64
#define ECHOMON_GROUP_HOSTS 10
#define ECHOMON_EMPTY 0xFF   /* empty host slot, host without a group */
#define ECHOMON_IFNAMSIZ 16

/* Change flags of group and host records. */
#define ECHOMON_CHANGED 0x02
#define ECHOMON_DELETE 0x04

/* Group down conditions. */
#define ECHOMON_DOWN_ONE 1   /* "1down": down when one host is down */
#define ECHOMON_DOWN_ALL 2   /* "alldown": down when all hosts are down */

/* Group admin states. */
#define ECHOMON_ENABLED 3
#define ECHOMON_DISABLED 5

/* Group states. */
#define ECHOMON_G_INIT 2
#define ECHOMON_G_UP 3
#define ECHOMON_G_DOWN 5
#define ECHOMON_G_STOP 7
#define ECHOMON_G_STARTWAIT 8

/* Host states. */
#define ECHOMON_H_INIT 0
#define ECHOMON_H_STOP 1
#define ECHOMON_H_UP 3
#define ECHOMON_H_DOWNWAIT 4
#define ECHOMON_H_DOWN 5
#define ECHOMON_H_UPWAIT 6

/* Probe option defaults. */
#define ECHOMON_DEF_UCNT 5
#define ECHOMON_DEF_DCNT 5
#define ECHOMON_DEF_UINT 10
#define ECHOMON_DEF_DINT 20
#define ECHOMON_DEF_UWINT 3
#define ECHOMON_DEF_DWINT 3

typedef struct echomon_time {
    uint32_t sec;
    uint32_t usec;
} echomon_time_t;

/*
 * Master record (number 0), 16 bytes.
 *   off size
 *     0    4  reserved
 *     4    4  groupcount  number of created groups
 *     8    1  debuglevel  debug level of the daemon, 0-3
 *     9    7  reserved
 */
typedef struct echomon_master {
    uint32_t reserved0;
    uint32_t groupcount;
    uint8_t debuglevel;
    uint8_t reserved9[7];
} echomon_master_t;

/*
 * Group record (numbers 1-64), 48 bytes.
 *   off size
 *     0    1  number
 *     1    1  hostcount      hosts in the group, 0-10
 *     2   10  hostlist       host numbers, ECHOMON_EMPTY for an empty slot
 *    12    1  downcondition  ECHOMON_DOWN_ONE or ECHOMON_DOWN_ALL
 *    13    1  adminstate     ECHOMON_ENABLED or ECHOMON_DISABLED
 *    14    1  state          ECHOMON_G_*
 *    15    1  uphost
 *    16    1  downhost
 *    17    1  inithost
 *    18    2  reserved
 *    20    4  upcount        transitions to up
 *    24    4  downcount      transitions to down
 *    28    8  lastuptime
 *    36    8  lastdowntime
 *    44    1  change         ECHOMON_CHANGED, ECHOMON_DELETE
 *    45    1  valid          1 = created
 *    46    1  startflag      1 = probe now
 *    47    1  reserved
 */
typedef struct echomon_group {
    uint8_t number;
    uint8_t hostcount;
    uint8_t hostlist[ECHOMON_GROUP_HOSTS];
    uint8_t downcondition;
    uint8_t adminstate;
    uint8_t state;
    uint8_t uphost;
    uint8_t downhost;
    uint8_t inithost;
    uint8_t reserved18[2];
    uint32_t upcount;
    uint32_t downcount;
    echomon_time_t lastuptime;
    echomon_time_t lastdowntime;
    uint8_t change;
    uint8_t valid;
    uint8_t startflag;
    uint8_t reserved47;
} echomon_group_t;

/*
 * Host record (numbers 1-64), 124 bytes.
 *   off size
 *     0    1  number
 *     1    1  groupnumber    ECHOMON_EMPTY = none
 *     2    2  reserved
 *     4    4  dstaddr        network order
 *     8    4  srcaddr        0 = not set
 *    12    4  gwaddr         0 = not set
 *    16   16  interface      NUL-padded name
 *    32    4  ifindex        0 until the daemon looks it up
 *    36    2  uint           probe period while up, s
 *    38    2  uwint          probe period while waiting to go up, s
 *    40    2  dint           probe period while down, s
 *    42    2  dwint          probe period while waiting to go down, s
 *    44    1  ucnt           good replies in a row that make a host up
 *    45    1  dcnt           misses in a row that make a host down
 *    46    1  reserved
 *    47    1  state          ECHOMON_H_*
 *    48    1  recvflag       1 = the last probe was answered
 *    49    3  reserved
 *    52    2  nexttxtime     seconds to the next probe
 *    54    2  lastseqno      sequence number of the last probe
 *    56   12  reserved
 *    68    4  upcount        ... the probe counters
 *   104    8  lastuptime
 *   112    8  lastdowntime
 *   120    1  valid          1 = created
 *   121    1  adminstate     1 = disabled
 *   122    1  change         ECHOMON_CHANGED, ECHOMON_DELETE
 *   123    1  reserved
 */
typedef struct echomon_host {
    uint8_t number;
    uint8_t groupnumber;
    uint8_t reserved2[2];
    uint32_t dstaddr;
    uint32_t srcaddr;
    uint32_t gwaddr;
    char interface[ECHOMON_IFNAMSIZ];
    uint32_t ifindex;
    uint16_t uint_;       /* "uint" */
    uint16_t uwint;
    uint16_t dint;
    uint16_t dwint;
    uint8_t ucnt;
    uint8_t dcnt;
    uint8_t reserved46;
    uint8_t state;
    uint8_t recvflag;
    uint8_t reserved49[3];
    uint16_t nexttxtime;
    uint16_t lastseqno;
    uint8_t reserved56[12];
    uint32_t upcount;
    uint32_t downcount;
    uint32_t upwaitcount;
    uint32_t downwaitcount;
    uint32_t sendcount;      /* probes sent */
    uint32_t sendngcount;    /* probes that could not be sent */
    uint32_t recvcount;      /* replies received */
    uint32_t curokcount;     /* good replies in a row */
    uint32_t curngcount;     /* misses in a row */
    echomon_time_t lastuptime;
    echomon_time_t lastdowntime;
    uint8_t valid;
    uint8_t adminstate;
    uint8_t change;
    uint8_t reserved123;
} echomon_host_t;

/* A group or host exists when it is created and no delete is pending. */
static inline int echomon_group_exists(const echomon_group_t *g)
{
    return g->valid == 1 && (g->change & ECHOMON_DELETE) == 0;
}
static inline int echomon_host_exists(const echomon_host_t *h)
{
    return h->valid == 1 && (h->change & ECHOMON_DELETE) == 0;
}

/* Creates the store (segment and lock) when missing and attaches it:
   1 when it was created, 2 when it was there already, 0 on failure. */
int echomonshm_whole_init(void);
/* Attaches the existing store (`mode` is 1): nonzero when attached. */
int echomonshm_whole_open(int mode);
/* Detaches the store. */
void echomonshm_close(void);

/* `how` 1 takes the lock, 2 releases it: 0, or -1 on failure. */
int echomonshm_write_lock(int how);
int echomonshm_read_lock(int how);
/* Takes the write lock only when it is free at once: 0 taken, 1 busy, -1
   failure. The daemon uses it so that no command keeps it waiting. */
int echomonshm_write_trylock(void);

/* Clear every record of a kind to its initial contents: 1, or 0 when the
   store is not attached. */
int echomonshm_host_initall(void);
int echomonshm_master_initall(void);
int echomonshm_group_initall(void);

/* Whole-record copies between the store and the caller's buffer: 0, or -1
   for a number the store does not hold or a store not attached. The master
   record is number 0. */
int echomonshm_cmd_master_read(int no, echomon_master_t *rec);
int echomonshm_cmd_master_write(int no, const echomon_master_t *rec);
int echomonshm_cmd_group_read(int no, echomon_group_t *rec);
int echomonshm_cmd_group_write(int no, const echomon_group_t *rec);
int echomonshm_cmd_host_read(int no, echomon_host_t *rec);
int echomonshm_cmd_host_write(int no, const echomon_host_t *rec);

/* The initial contents of one record, as the initall calls leave it and as
   the daemon leaves a deleted record. */
void echomonshm_group_clear(int no, echomon_group_t *rec);
void echomonshm_host_clear(int no, echomon_host_t *rec);

/* The words states are shown by: "INIT", "UP", "DOWN", "STOP",
   "STARTWAIT" or "unknown" for a group; "INIT", "STOP", "UP", "DOWNWAIT",
   "DOWN" or "UPWAIT" for a host (0, 2 and unknown values read "INIT"). */
const char *echomonshm_group_state_name(int state);
const char *echomonshm_host_state_name(int state);

#ifdef __cplusplus
}
#endif
