/*
 * libevhandlers: the event handlers that the event daemon loads.
 *
 * The daemon takes the handler names with libevhdr_register(0, 1, 2, ...
 * until it answers 1), resolves "<name>_init", "<name>_main" and
 * "<name>_quit" for each, hands every _init a zeroed registration, and then
 * calls the _main of every handler whose registration bitmap holds a
 * received event's evID, in the order of hList.
 *
 * HandlerContext (the daemon's; the handlers only read it):
 *
 *   offset (appliance / 64-bit host)  size    field
 *   0 / 0                             ptr     the daemon's Tcl interpreter, null for none
 *   4 / 8                             2       trace flags (HANDLER_TRACE_*)
 *   6 / 10                            to end  trace-log path, NUL-terminated; empty: no file
 *
 * HandlerRegistration (filled by a handler's _init; every byte not named
 * is the daemon's):
 *
 *   0                4    handler number
 *   56               2    1, set by every _init
 *   60 + 8 * c       8    event bitmap of category c (0-7): two 32-bit words;
 *                         event number n (1-64) is bit 0x80000000 >> ((n-1) % 32)
 *                         of word (n-1) / 32
 *
 * Everything is in the host's byte order.
 */
#pragma once

#include "eventpost.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define EVHANDLERS_ASSERT(cond, what) static_assert(cond, what)
#else
#define EVHANDLERS_ASSERT(cond, what) _Static_assert(cond, what)
#endif

struct Tcl_Interp;

/* Trace flags of the context. */
#define HANDLER_TRACE_LOG 0x0001u    /* handlers write trace lines */
#define HANDLER_TRACE_STDERR 0x0002u /* the trace writer copies them to stderr and reports its own failures */

typedef struct HandlerContext {
    struct Tcl_Interp *interp; /* null when the daemon has none */
    uint16_t flags;            /* HANDLER_TRACE_* */
    char logPath[];            /* NUL-terminated; empty: no trace file */
} HandlerContext;
EVHANDLERS_ASSERT(offsetof(HandlerContext, flags) == sizeof(void *), "flags follow the interpreter");
EVHANDLERS_ASSERT(offsetof(HandlerContext, logPath) == sizeof(void *) + 2, "the path follows the flags");

#define HANDLER_CATEGORIES 8   /* categories 0-7 have a bitmap */
#define HANDLER_BITMAP_WORDS 2 /* event numbers 1-64 */

typedef struct HandlerRegistration {
    uint32_t number;      /* 0: handler number */
    uint8_t daemon0[52];  /* 4: the daemon's */
    uint16_t initDone;    /* 56: 1 once an _init has filled the record */
    uint8_t daemon1[2];   /* 58: the daemon's */
    uint32_t bitmap[HANDLER_CATEGORIES][HANDLER_BITMAP_WORDS]; /* 60 */
} HandlerRegistration;
EVHANDLERS_ASSERT(offsetof(HandlerRegistration, initDone) == 56, "init word");
EVHANDLERS_ASSERT(offsetof(HandlerRegistration, bitmap) == 60, "bitmaps");
EVHANDLERS_ASSERT(sizeof(HandlerRegistration) == 124, "registration size");

/* The bit of event number n (1-64) within its word, and that word. */
static inline uint32_t libevhdr_bit(unsigned n) { return 0x80000000u >> ((n - 1u) % 32u); }
static inline unsigned libevhdr_word(unsigned n) { return (n - 1u) / 32u; }

/* True when the registration's bitmap holds evID. */
static inline int libevhdr_registered(const HandlerRegistration *reg, uint16_t evID)
{
    const unsigned category = evID >> 8, n = evID & 0xffu;
    if (category >= HANDLER_CATEGORIES || n < 1 || n > 32u * HANDLER_BITMAP_WORDS)
        return 0;
    return (reg->bitmap[category][libevhdr_word(n)] & libevhdr_bit(n)) != 0;
}

/* Handler numbers. */
enum {
    EVH_NUMBER_BP = 1,
    EVH_NUMBER_STREAM = 2,
    EVH_NUMBER_SNMPTRAP = 3,
    EVH_NUMBER_TEST = 4,
    EVH_NUMBER_SYSLOGLOGGER = 6,
    EVH_NUMBER_PERFMON = 7,
};

/* Where the handlers find the front end's scripts. */
#define EVH_SNMPTRAP_SCRIPT "/usr/kelp/bin/tcl/snmpd/snmptrap_proc.tcl"
#define EVH_PERFMON_SCRIPT "/usr/kelp/bin/tcl/histlogd/perfmonctl_proc.tcl"
#define EVH_CARDSLOT_PROGRAM "/usr/kelp/bin/tcl/cardslot_handler.tcl"
#define EVH_STREAM_SCRIPT "/usr/kelp/bin/tcl/stream_stats_test.tcl"
#define EVH_TEST_LOG "/tmp/eventpostd_test.log"

/* The handlers the daemon loads, in order, ending with a null. */
extern const char *const hList[];

int libevhdr_register(int index, char *nameBuf, int bufLen);
int libevhdr_setIDlist(uint32_t *bitmap, int id, int nWords);
void setAllEvent_inCategory(HandlerRegistration *registration, int category);
int libevhdr_TCL_cmd(const HandlerContext *context, const char *script, const char **resultOut);
int libevhdr_C_cmd(const HandlerContext *context, const char *file, char *const argv[]);
int libevhdr_outputLog(const HandlerContext *context, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

#define EVHANDLERS_DECLARE(X)                                                           \
    int EV_handler_##X##_init(const HandlerContext *context, HandlerRegistration *registration); \
    int EV_handler_##X##_main(const HandlerContext *context, const EventRecord *record);  \
    int EV_handler_##X##_quit(void);
EVHANDLERS_DECLARE(Perfmon)
EVHANDLERS_DECLARE(Snmptrap)
EVHANDLERS_DECLARE(SyslogLogger)
EVHANDLERS_DECLARE(Bp)
EVHANDLERS_DECLARE(Stream)
EVHANDLERS_DECLARE(Test)
#undef EVHANDLERS_DECLARE

#ifdef __cplusplus
}
#endif
