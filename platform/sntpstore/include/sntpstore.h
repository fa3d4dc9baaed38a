/*
 * libsntpstore: the SNTP state record shared by the SNTP control command and
 * the SNTP client daemon.
 *
 * The record lives in a SysV shared-memory segment of its own. Every integer
 * is a 32-bit big-endian word, whatever the host's byte order, so the record
 * reads the same on the appliance and on a development host; addresses are
 * IPv4 in network order (the same bytes). Callers hold the read/write lock
 * with key SNTPSTORE_SEM_KEY (libgatelock) around every access: the read lock
 * for shows, the write lock for changes.
 *
 *   offset size field
 *        0    4 daemon_pid        process id of the background daemon
 *        4    4 status            1 = enabled
 *        8  128 server_name       host name, NUL-terminated; empty = by address
 *      136    4 server            server address, 0 = not set
 *      140    4 polltime          poll interval, seconds
 *      144    4 rxtout            reply time-out, seconds
 *      148    4 last_access_time  time of the last poll
 *      152    4 last_access_usec  always 0
 *      156    8 last_ntp_time     server time of the last good reply (s, us)
 *      164    8 last_local_time   local time when it arrived (s, us)
 *      172    4 access_result     result code of the last poll
 *      176    4 source_addr       local source address, 0 = system's choice
 *      180    4 debug             debug level 0-2
 *
 * Times are unsigned seconds since the epoch (good until 2106).
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The key of the record's read/write lock (libgatelock). */
#define SNTPSTORE_SEM_KEY 0x534E5410
/* The key of the shared-memory segment that holds the record. */
#define SNTPSTORE_SHM_KEY 0x534E5411

#define SNTPSTORE_NAME_SIZE 128
/* Values a new record starts with. */
#define SNTPSTORE_DEFAULT_POLLTIME 600
#define SNTPSTORE_DEFAULT_RXTOUT 2

/* A 32-bit big-endian word. */
typedef struct sntp_be32 {
    uint8_t b[4];
} sntp_be32_t;

static inline uint32_t sntp_get32(const sntp_be32_t *w)
{
    return ((uint32_t)w->b[0] << 24) | ((uint32_t)w->b[1] << 16) |
           ((uint32_t)w->b[2] << 8) | (uint32_t)w->b[3];
}

static inline void sntp_put32(sntp_be32_t *w, uint32_t v)
{
    w->b[0] = (uint8_t)(v >> 24);
    w->b[1] = (uint8_t)(v >> 16);
    w->b[2] = (uint8_t)(v >> 8);
    w->b[3] = (uint8_t)v;
}

/* A time as seconds and microseconds. */
typedef struct sntp_be_time {
    sntp_be32_t sec;
    sntp_be32_t usec;
} sntp_be_time_t;

typedef struct sntp_store {
    sntp_be32_t daemon_pid;
    sntp_be32_t status;
    char server_name[SNTPSTORE_NAME_SIZE];
    sntp_be32_t server;           /* IPv4, a.b.c.d as the word 0xaabbccdd */
    sntp_be32_t polltime;
    sntp_be32_t rxtout;
    sntp_be32_t last_access_time;
    sntp_be32_t last_access_usec;
    sntp_be_time_t last_ntp_time;
    sntp_be_time_t last_local_time;
    sntp_be32_t access_result;
    sntp_be32_t source_addr;      /* IPv4 as `server` */
    sntp_be32_t debug;
} sntp_store_t;

#ifdef __cplusplus
#define SNTPSTORE_ASSERT static_assert
#else
#define SNTPSTORE_ASSERT _Static_assert
#endif
SNTPSTORE_ASSERT(offsetof(sntp_store_t, daemon_pid) == 0, "daemon_pid");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, status) == 4, "status");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, server_name) == 8, "server_name");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, server) == 136, "server");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, polltime) == 140, "polltime");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, rxtout) == 144, "rxtout");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, last_access_time) == 148, "last_access_time");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, last_access_usec) == 152, "last_access_usec");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, last_ntp_time) == 156, "last_ntp_time");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, last_local_time) == 164, "last_local_time");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, access_result) == 172, "access_result");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, source_addr) == 176, "source_addr");
SNTPSTORE_ASSERT(offsetof(sntp_store_t, debug) == 180, "debug");
SNTPSTORE_ASSERT(sizeof(sntp_store_t) == 184, "record size");
#undef SNTPSTORE_ASSERT

/* The id of the lock set, defined and set by the program that uses the
   record (sem_open(SNTPSTORE_SEM_KEY)). */
extern int sntpstore_semid;

/* Creates the record, cleared but for polltime and rxtout (defaults above).
   0, or -1 with errno set (EEXIST when it exists already). */
int create_sntpStore(void);

/* Attaches the record: mode 0 for reading only, 1 for changing. The record,
   or NULL with errno set (ENOENT when it was never created). */
sntp_store_t *open_sntpStore(int mode);

/* Detaches a record that open_sntpStore gave. 0, or -1 with errno set. */
int close_sntpStore(sntp_store_t *store);

/* Removes the record. 0, or -1 with errno set. */
int Destroy_sntpStore(void);

#ifdef __cplusplus
}
#endif
