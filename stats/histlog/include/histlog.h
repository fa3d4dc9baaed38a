/*
 * libhistlog: the client side of the statistics log daemon `histlogd`.
 *
 * The daemon keeps a long log (up to 50 counters sampled on a steady
 * schedule, with a detailed ring and coarser weekly and monthly rings) and a
 * short log (up to 2 counters sampled by a process of its own for one
 * period). Clients control it with one 88-byte request (the record of
 * libperfmon) per connection over a UNIX stream socket, and read the logs
 * straight from its five SysV segments, each with one semaphore (1 when
 * free) under the same key.
 *
 * Every record below is in the host's byte order (big-endian on the
 * appliance); names are NUL-terminated inside their fixed fields. Times in
 * the logs are wall-clock times: seconds since the epoch and microseconds.
 *
 * The same shared library is the Tcl extension of the front end
 * (`load libhistlog.so Libhistlog`, entry point Libhistlog_Init).
 */
#ifndef HISTLOG_H
#define HISTLOG_H

#include <stdint.h>

#include "perfmon.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The socket exchange ---------------------------------------------- */

#define SLOG_DIR "/var/log/histlogd"
#define SLOG_SOCKET_NAME "histlogsock"

#define SLOG_CMD_DEBUG 0x0001
#define SLOG_CMD_STOP 0x0002
#define SLOG_CMD_LL_CREATE 0x0010
#define SLOG_CMD_LL_DELETE 0x0020
#define SLOG_CMD_LL_START 0x0030
#define SLOG_CMD_LL_STOP 0x0040
#define SLOG_CMD_LL_SET_INTERVAL 0x0050  /* format 1, 8 bytes: u32 seconds at offset 12 */
#define SLOG_CMD_LL_SET_COUNTER 0x0060   /* format 2, 80 bytes: value = counter id */
#define SLOG_CMD_LL_CLEAR_COUNTER 0x0070
#define SLOG_CMD_LL_CLEAR_LOG 0x0080
#define SLOG_CMD_LL_STATE 0x0090         /* the reply carries the long log's state */
#define SLOG_CMD_SL_START 0x0100
#define SLOG_CMD_SL_STOP 0x0200
#define SLOG_CMD_SL_SET_COUNTER 0x0300
#define SLOG_CMD_SL_CLEAR_COUNTER 0x0400
#define SLOG_REPLY_BIT 0x8000

/* The request and reply record is libperfmon's (88 bytes). A 0x0090 reply
 * holds u32 flags at 8, u32 interval at 12, u32 counter slots at 16, the
 * start time (u32 seconds, u32 microseconds) at 28 and the last sampling
 * time at 36. */
typedef smtnce_request_t slog_request_t;

/* Daemon results. */
#define SLOG_ERR_SHM (-4)        /* creating shared memory failed, a check failed to run */
#define SLOG_ERR_LENGTH (-5)     /* the length checks */
#define SLOG_ERR_CMDID (-8)      /* command identifier not in the table */
#define SLOG_ERR_FLUSH (-9)      /* emptying the rings failed */
#define SLOG_ERR_STATE (-10)     /* already created or running, not running, counter in use */
#define SLOG_ERR_NOLOG (-11)     /* the long log does not exist */
#define SLOG_ERR_RUNNING (-12)   /* the long log is running */
#define SLOG_ERR_NOCOUNTER (-13) /* no short-log counter defined */
#define SLOG_ERR_CID (-14)       /* counter id out of range, or not in use */
#define SLOG_ERR_REFUSED (-15)   /* the configuration's checks refused the counter */
#define SLOG_ERR_INTERVAL (-17)  /* interval refused; "end" before every click */
#define SLOG_ERR_EMPTY (-18)     /* the log holds no click */
/* Client results. */
#define SLOG_ERR_SOCKET (-1)
#define SLOG_ERR_WRITE (-2)
#define SLOG_ERR_READ (-3)
#define SLOG_ERR_NOMEM (-6)
#define SLOG_ERR_ARGS (-7)

/* ---- Shared memory ---------------------------------------------------- */

#define SLOG_SHM_KEY_BASE 0x736C6700  /* "slg" + segment number */
#define SLOG_SEGMENTS 5
#define SLOG_SEG_CNTL 0     /* descriptors and counter tables */
#define SLOG_SEG_LONG 1     /* the detailed long-log ring */
#define SLOG_SEG_WEEKLY 2
#define SLOG_SEG_MONTHLY 3
#define SLOG_SEG_SHORT 4
#define SLOG_SHM_MODE 0660  /* readers need the group */

/* Descriptor flags. */
#define SLOG_FLAG_SAMPLER 0x01     /* written by the short-log sampler */
#define SLOG_FLAG_CREATED 0x10     /* the long log exists */
#define SLOG_FLAG_LL_RUNNING 0x20
#define SLOG_FLAG_SL_RUNNING 0x40

/* Log descriptor (36 bytes). */
typedef struct slog_desc {
    uint32_t flags;       /*  0: SLOG_FLAG_* */
    uint32_t interval;    /*  4: seconds */
    uint32_t slots;       /*  8: counter slots */
    int32_t weekly;       /* 12: clicks per weekly click, -1: every click */
    int32_t monthly;      /* 16: likewise for the monthly ring */
    uint32_t start_sec;   /* 20: first sampling */
    uint32_t start_usec;  /* 24 */
    uint32_t last_sec;    /* 28: latest sampling */
    uint32_t last_usec;   /* 32 */
} slog_desc_t;

/* Counter definition (92 bytes). */
#define SLOG_NAME_GROUP 16
#define SLOG_NAME_STAT 24
#define SLOG_NAME_INDEX 36
#define SLOG_DEF_INUSE 0x0001
#define SLOG_DEF_FAILED 0x0002
typedef struct slog_counter {
    uint16_t flags;                    /*  0: SLOG_DEF_* */
    int16_t rate;                      /*  2: 1 lists the counter as a rate */
    char group[SLOG_NAME_GROUP];       /*  4 */
    char statistic[SLOG_NAME_STAT];    /* 20 */
    char index[SLOG_NAME_INDEX];       /* 44 */
    uint32_t low;                      /* 80: last reading */
    uint32_t high;                     /* 84 */
    uint32_t reserved;                 /* 88 */
} slog_counter_t;

/* Control segment (segment 0): the two descriptors, the offsets of the
 * two counter tables, then the tables. */
typedef struct slog_cntl {
    slog_desc_t ll;       /*  0: long log */
    slog_desc_t sl;       /* 36: short log */
    uint32_t ll_table;    /* 72: offset of the long-log table (80) */
    uint32_t sl_table;    /* 76: offset of the short-log table */
} slog_cntl_t;

/* Log segment (segments 1 to 4): header, ring entries, sample blocks. */
typedef struct slog_loghdr {
    uint32_t clicks;   /*  0: ring size */
    uint32_t current;  /*  4: the next click to write */
    uint32_t count;    /*  8: clicks written since creation (0: empty) */
    uint32_t ring;     /* 12: offset of the ring (16) */
} slog_loghdr_t;

typedef struct slog_ringent {
    uint32_t seqno;    /*  0: 0 = empty */
    uint32_t reserved; /*  4 */
    uint32_t sec;      /*  8: wall-clock time of the click */
    uint32_t usec;     /* 12 */
    uint32_t block;    /* 16: offset of the click's sample block */
} slog_ringent_t;

#define SLOG_SAMPLE_VALID 0x0001
#define SLOG_SAMPLE_FAILED 0x0002
typedef struct slog_sample {
    uint32_t low;      /* 0 */
    uint32_t high;     /* 4 */
    uint16_t flags;    /* 8: SLOG_SAMPLE_* */
    uint16_t reserved; /* 10 */
} slog_sample_t;

/* Sizes, in 64 bits: a size beyond what a segment may hold is refused. */
#define SLOG_CNTL_SIZE(ll_slots, sl_slots) (80ull + 92ull * ((uint64_t)(ll_slots) + (sl_slots)))
#define SLOG_LOG_SIZE(clicks, slots) \
    (16ull + (uint64_t)(clicks) * 20ull + (uint64_t)(clicks) * (uint64_t)(slots) * 12ull)

/* A process's handle on one segment. */
typedef smtnce_shm_t slog_shm_t;

/* ---- Operations ------------------------------------------------------- */

/* One request to the daemon (command, format, data length, value, names
 * as the caller set them); the reply is left in `req`. 0 or a negative
 * result. `debug` bit 0 prints the exchange on standard error. */
int libslog_SendCommand(unsigned long debug, slog_request_t *req);

/* A counter id list, "A-B" or ids separated by single blanks, as a 64-bit
 * selection: id n sets bit 31 - ((n - 1) % 32) of set[(n - 1) / 32]. The
 * number of ids (also in *count), or -1 for a malformed list (an id
 * outside 1..64, a word that is no number, an empty list). */
int libslog_split_cID_list(uint32_t set[2], int *count, const char *list);

int libslog_getshmkey(int segment);
/* Attaches segment 0-4 read-only (the switch is ignored) with its
 * semaphore when they exist and are the daemon's; null otherwise. */
slog_shm_t *libslog_shm_attach(int segment, int read_only);
int libslog_shm_detach(slog_shm_t *shm);
int libslog_semLock(slog_shm_t *shm, int wait);
int libslog_semULock(slog_shm_t *shm, int wait);

/* The documents. Each answers 0 with *doc a NUL-terminated text that the
 * caller frees with libslog_free, or a negative result with *doc null.
 * which: 0 long log, else the short log. scale: a positive number of
 * units (0 second, 1 minute, 2 hour, 3 day, 4 week, 5 month). end: 0 for
 * the newest click, else seconds since the epoch. */
int libslog_status_document(int which, char **doc);
int libslog_log_document(int which, const char *cid_list, int scale, int unit,
                         unsigned long end, const char *begin, char **doc);
/* The CSV export into `file` (written whole, or left as it was) and its
 * summary document. */
int libslog_csv_export(int which, const char *cid_list, int scale, int unit, unsigned long end,
                       const char *begin, const char *file, const char *separator, char **doc);
void libslog_free(char *doc);

/* The Tcl extension's entry point. */
struct Tcl_Interp;
int Libhistlog_Init(struct Tcl_Interp *interp);

#ifdef __cplusplus
}
#endif

#endif
