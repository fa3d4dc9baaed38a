/*
 * libperfmon: the client side of the statistics maintenance daemon
 * `perfmond`, and the rules the daemon itself applies.
 *
 * The daemon samples NP octet counters, extends them to 64 bits and keeps
 * throughput histories in eleven SysV shared-memory segments, each with one
 * semaphore (value 1 when free) under the same key. Clients register and
 * unregister counters, clear the histories, stop the daemon and ask for its
 * debug dump with one 88-byte request over a UNIX stream socket per
 * connection; they read values and rates straight from shared memory.
 *
 * Every record below is in the host's byte order (big-endian on the
 * appliance); names are NUL-terminated inside their fixed fields.
 *
 * The same shared library is the Tcl extension of the front end
 * (`load libperfmon.so Libperfmon`, entry point Libperfmon_Init).
 */
#ifndef PERFMON_H
#define PERFMON_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Maintenance types ------------------------------------------------ */

#define SMTNCE_MTYPES 10   /* mtype 1-10 */
#define SMTNCE_OV1 1       /* "ether" ports 1 and 2: 31-bit counters */
#define SMTNCE_OV2FE 2     /* "ether", any other port */
#define SMTNCE_OV2PVLAN 3  /* "portvlan" */
#define SMTNCE_OV2CLASSIFY 4 /* "classify" */
#define SMTNCE_OV2CLASS 5  /* "class" */
#define SMTNCE_RATE1 6      /* the rates of OV1, ... */
#define SMTNCE_RATE2FE 7
#define SMTNCE_RATE2PVLAN 8
#define SMTNCE_RATE2CLASSIFY 9
#define SMTNCE_RATE2CLASS 10
#define SMTNCE_RATE_OFFSET 5 /* a statistic containing "rate" adds this */

/* Field sizes of a counter's names. */
#define SMTNCE_GROUP_LEN 16
#define SMTNCE_STAT_LEN 24
#define SMTNCE_INDEX_LEN 36

/* ---- The socket exchange ---------------------------------------------- */

#define SMTNCE_DIR "/var/log/perfmond"
#define SMTNCE_SOCKET_NAME "perfmonsock"

#define SMTNCE_CMD_DEBUG 0x0001
#define SMTNCE_CMD_STOP 0x0002
#define SMTNCE_CMD_CLEAR_LOG 0x0150
#define SMTNCE_CMD_SET(m) (16 + 32 * ((m) - 1))  /* 0x0010 ... 0x0130 */
#define SMTNCE_CMD_CLEAR(m) (32 * (m))           /* 0x0020 ... 0x0140 */
#define SMTNCE_REPLY_BIT 0x8000

/*
 * Request and reply (88 bytes, the same layout both ways).
 *
 *  offset size field
 *   0      2   cmd: command identifier; the reply sets bit 15
 *   2      2   result: 0 or a negative daemon result (reply)
 *   4      2   format: 2 for the counter commands, else 0
 *   6      2   datalen: 80 for the counter commands, else 0
 *   8      4   value: 0, or slot + 1 for a set-counter request
 *  12     16   group
 *  28     24   statistic
 *  52     36   index text
 */
typedef struct smtnce_request {
    uint16_t cmd;
    int16_t result;
    uint16_t format;
    uint16_t datalen;
    uint32_t value;
    char group[SMTNCE_GROUP_LEN];
    char statistic[SMTNCE_STAT_LEN];
    char index[SMTNCE_INDEX_LEN];
} smtnce_request_t;

/* Daemon results. */
#define SMTNCE_ERR_LENGTH (-5)    /* the length checks failed, or a name has no NUL */
#define SMTNCE_ERR_CMDID (-8)     /* unknown command identifier */
#define SMTNCE_ERR_FLUSH (-9)     /* clearing the histories failed */
#define SMTNCE_ERR_EXISTS (-10)   /* the counter is registered already */
#define SMTNCE_ERR_NOSLOT (-14)   /* no free slot, or the slot named is beyond the table */
#define SMTNCE_ERR_NOTREG (-15)   /* not registered, bad value, not a rate type, no group */
/* Client results. */
#define SMTNCE_ERR_SOCKET (-1)    /* no socket, or no daemon */
#define SMTNCE_ERR_WRITE (-2)
#define SMTNCE_ERR_READ (-3)      /* no whole reply */
#define SMTNCE_ERR_SHM (-4)       /* a segment or its semaphore is missing or cannot be locked */
#define SMTNCE_ERR_NOMEM (-6)
#define SMTNCE_ERR_ARGS (-7)      /* Tcl arguments, mtype out of range */
#define SMTNCE_ERR_VALUE (-17)    /* the value argument is not a number */

/* ---- Shared memory ---------------------------------------------------- */

#define SMTNCE_SHM_KEY_BASE 0x6D746E00  /* "mtn" + segment number */
#define SMTNCE_SEGMENTS 11
#define SMTNCE_DIRECTORY 10             /* segment 10; segment n < 10 holds mtype n + 1 */
#define SMTNCE_SHM_MODE 0660

/* Type descriptor (28 bytes), one per mtype at the start of the directory.
 * Times are the clock of libsmtnce_get_time. */
typedef struct smtnce_typedesc {
    uint32_t index;      /*  0: mtype - 1 */
    uint16_t clicks;     /*  4: history ring size */
    uint16_t slots;      /*  6: counter slots */
    uint32_t interval;   /*  8: seconds between samplings */
    uint32_t start_sec;  /* 12: first sampling */
    uint32_t start_ms;   /* 16 */
    uint32_t last_sec;   /* 20: latest sampling */
    uint32_t last_ms;    /* 24 */
} smtnce_typedesc_t;

/* Counter definition (100 bytes): one per slot of a type's table. */
#define SMTNCE_DEF_INUSE 0x0001
#define SMTNCE_DEF_FAILED 0x0002
typedef struct smtnce_counter {
    uint16_t flags;                    /*  0: SMTNCE_DEF_* */
    int16_t rate;                      /*  2: 1 asks the history for a recalculated rate */
    char group[SMTNCE_GROUP_LEN];      /*  4 */
    char statistic[SMTNCE_STAT_LEN];   /* 20 */
    char index[SMTNCE_INDEX_LEN];      /* 44 */
    uint32_t sec;                      /* 80: time of the last reading */
    uint32_t ms;                       /* 84 */
    uint32_t low;                      /* 88: last raw value */
    uint32_t high;                     /* 92: 0, or the source's high word (rate types) */
    uint32_t reserved;                 /* 96 */
} smtnce_counter_t;

/* Directory segment: ten descriptors, ten table offsets, the tables. */
#define SMTNCE_DIR_OFFSETS (SMTNCE_MTYPES * 28)        /* 280 */
#define SMTNCE_DIR_TABLES (SMTNCE_DIR_OFFSETS + SMTNCE_MTYPES * 4) /* 320 */
#define SMTNCE_TOTAL_SLOTS 2128
#define SMTNCE_DIR_SIZE (SMTNCE_DIR_TABLES + 100 * SMTNCE_TOTAL_SLOTS) /* 213120 */

/* Sample (20 bytes). */
#define SMTNCE_SAMPLE_VALID 0x0001
#define SMTNCE_SAMPLE_FAILED 0x0002
#define SMTNCE_SAMPLE_WRAP_MAYBE_MISSED 0x0004 /* the reading before was too old */
#define SMTNCE_SAMPLE_RESET 0x0008             /* the counter was reset, not wrapped */
typedef struct smtnce_sample {
    uint32_t sec;      /*  0: time of the reading */
    uint32_t ms;       /*  4 */
    uint32_t low;      /*  8: 64-bit value */
    uint32_t high;     /* 12 */
    uint16_t flags;    /* 16: SMTNCE_SAMPLE_* */
    uint16_t reserved; /* 18 */
} smtnce_sample_t;

/* Sample segment header (12 bytes), then `clicks` ring entries (12 bytes
 * each), then `clicks` blocks of slots x 20 bytes. */
typedef struct smtnce_samplehdr {
    uint16_t clicks;   /* 0 */
    uint16_t current;  /* 2: the next click to be written */
    uint32_t count;    /* 4: clicks written since start */
    uint32_t ring;     /* 8: offset of the ring (12) */
} smtnce_samplehdr_t;

typedef struct smtnce_ringent {
    uint32_t seqno;    /* 0: 0 = empty */
    uint32_t reserved; /* 4 */
    uint32_t block;    /* 8: offset of the click's sample block */
} smtnce_ringent_t;

/* The size of the sample segment of a type with `clicks` and `slots`. */
#define SMTNCE_SAMPLE_SEG_SIZE(clicks, slots) (12u + (clicks) * 12u + (clicks) * (slots) * 20u)

/*
 * mainte_query (96 bytes), the query of libsmtnce_get_mainteVal and
 * libsmtnce_get_throughput.
 *
 *  offset size field
 *   0     16   group
 *  16     24   statistic
 *  40     36   index text
 *  76      4   raw: the current 32-bit NP counter (value queries)
 *  80      8   value query: high word, low word; rate query: short-term rate
 *  88      8   rate query: long-term rate
 */
typedef struct mainte_query {
    char group[SMTNCE_GROUP_LEN];
    char statistic[SMTNCE_STAT_LEN];
    char index[SMTNCE_INDEX_LEN];
    uint32_t raw;
    union {
        struct {
            uint32_t high;
            uint32_t low;
        } value;
        double rate_short;  /* kilobits per second over one click */
    } u;
    double rate_long;       /* kilobits per second over six clicks */
} mainte_query_t;

/* A process's handle on one segment (libsmtnce_shm_attach). */
typedef struct smtnce_shm {
    int32_t unused;  /* left 0 */
    int32_t key;
    int32_t shmid;
    int32_t semid;
    void *addr;
} smtnce_shm_t;

/* ---- Operations ------------------------------------------------------- */

/* Control requests to the daemon: 0 or a negative result. `debug` bit 0
 * prints the exchange on standard error. */
int libsmtnce_Set_Counter(unsigned int debug, const char *group, const char *statistic,
                          const char *index);
int libsmtnce_Clear_Counter(unsigned int debug, const char *group, const char *statistic,
                            const char *index);
int libsmtnce_Clear_Log(unsigned int debug);
int libsmtnce_GracefulStop(unsigned int debug);
int libsmtnce_Debug(unsigned int debug);
/* One request record sent as it is (command, format, data length, value,
 * names); the reply is left in `req`. 0 or a negative result. */
int libsmtnce_request(unsigned int debug, smtnce_request_t *req);

/* Reads from shared memory: 0 or a negative result. */
int libsmtnce_get_mainteVal(mainte_query_t *q);
int libsmtnce_get_throughput(mainte_query_t *q);
/* Zeroes the stored values of the selected groups (mask bits: 1 "ether",
 * 2 "classify", 4 "portvlan", 8 "stream", 16 "class"; -1 all; 0 the named
 * group). 0 or a negative result. */
int libsmtnce_Clear_Stats(int mask, const char *group);

/* The mtype of a counter, 1 to 10, or -1. */
int libsmtnce_get_mtntype(const char *group, const char *statistic, const char *index);
/* The name of mtype 1 to 10 ("OV1", ...), or null. */
const char *libsmtnce_mtype_name(int mtype);

/* The extension rules on a sample's low and high words with a new raw
 * reading: the 31-bit rule (Ethernet ports 1 and 2) and the 32-bit rule. */
void libsmtnce_ovtype1_octet_mainte(smtnce_sample_t *sample, uint32_t raw);
void libsmtnce_ovtype2_octet_mainte(smtnce_sample_t *sample, uint32_t raw);
/*
 * The same rules, told whether the counter can have wrapped: a reading
 * below the stored one is a wrap only when the wrap means no more than
 * 1 Gb/s since the sample's reading time (125,000,000 bytes a second of
 * the time between, plus one second's worth); otherwise the counter was
 * reset: the high word stays and the low word takes the reading. `bits` is
 * 31 or 32; (sec, ms) the new reading's time. Answers
 * SMTNCE_SAMPLE_RESET when the reading was taken as a reset,
 * SMTNCE_SAMPLE_WRAP_MAYBE_MISSED when the sample's reading is older than
 * the time the counter wraps in at 1 Gb/s, or both, or 0. A sample without
 * a time (0:0) has no reading before: the plain rule applies.
 */
unsigned libsmtnce_octet_mainte_checked(smtnce_sample_t *sample, uint32_t raw, int bits,
                                        uint32_t sec, uint32_t ms);
/* The octets a counter of `bits` bits (31 or 32) may count in one second
 * at 1 Gb/s, and the whole seconds in which it wraps at that rate. */
#define SMTNCE_MAX_BYTES_PER_SEC 125000000u
#define SMTNCE_WRAP_SECONDS(bits) ((bits) == 31 ? 17u : 34u)

/* Clock since boot: 0, or -1 with both set to 0. Reads
 * "/run/perfmon_uptime.sim" in place of "/proc/uptime" while it exists. */
int libsmtnce_get_time(uint32_t *sec, uint32_t *ms);
#define SMTNCE_UPTIME "/proc/uptime"
#define SMTNCE_UPTIME_SIM "/run/perfmon_uptime.sim"

/* Segments. */
int libsmtnce_getshmkey(int segment);
smtnce_shm_t *libsmtnce_shm_attach(int segment, int read_only);
int libsmtnce_shm_detach(smtnce_shm_t *shm);
int libsmtnce_semLock(smtnce_shm_t *shm, int wait);
int libsmtnce_semULock(smtnce_shm_t *shm, int wait);

/* The documents of "Libsmtnce_Get_Status" and "Libsmtnce_Get_Log" for
 * mtype 1 to 10, printed on standard output: 0 or a negative result
 * (nothing printed then). */
int libsmtnce_print_status(int mtype);
int libsmtnce_print_log(int mtype);
/* The same documents written to `out`. */
int libsmtnce_write_status(FILE *out, int mtype);
int libsmtnce_write_log(FILE *out, int mtype);

/* The Tcl extension's entry point. */
struct Tcl_Interp;
int Libperfmon_Init(struct Tcl_Interp *interp);

#ifdef __cplusplus
}
#endif

#endif
