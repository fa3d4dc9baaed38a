// perfmond's state: the ten type records, the segments, the socket and the
// bulk-read buffers, and the pieces that act on them.
#pragma once

#include <csignal>
#include <cstdint>
#include <sys/types.h>
#include <sys/un.h>

#include "mossstatgsp.h"
#include "perfmon.h"
#include "store.h"

namespace perfmond {

// A time on the clock of libsmtnce_get_time.
struct Time {
    uint32_t sec = 0;
    uint32_t ms = 0;
    int64_t total_ms() const { return int64_t{sec} * 1000 + ms; }
};

// One maintenance type as the daemon keeps it; the first seven fields are
// what the directory publishes as its descriptor.
struct TypeRecord {
    uint32_t index;         // mtype - 1
    uint16_t clicks;        // history ring size
    uint16_t slots;         // counter slots
    uint32_t interval;      // seconds between samplings
    Time start;             // the first sampling (set when seqno is 1)
    Time last;              // the latest sampling
    smtnce_counter_t *counters;  // slots entries, the daemon's own
    uint32_t sched;         // 1
    uint32_t window;        // ms: a sampling due within this time runs now
    uint32_t seqno;         // number of the next sampling, from 1
    Time next;              // when the next sampling is due; 0:0 at once
};

// Flag bits of the log.
constexpr unsigned kLogOn = 1;      // -d
constexpr unsigned kLogStderr = 2;  // -e

// A connection that sends nothing within this time is closed unanswered.
constexpr int64_t kSilentMs = 2000;

// The most items of one bulk read.
constexpr unsigned kPackItems = 128;

struct Daemon {
    char own_name[121];     // the command's full path
    const char *log_name;   // null: no log file
    unsigned flags;         // kLog*
    bool foreground;        // -f
    bool timing;            // -s
    Time started;           // gettimeofday at start, for the fallback clock
    int64_t started_us;

    struct sockaddr_un addr;
    int listen_fd;
    int conn_fd;            // the accepted connection still to be read, -1
    int64_t conn_since_ms;  // when it was accepted (monotonic)

    void *interp;           // the Tcl interpreter, null without one
    Store store;
    TypeRecord types[SMTNCE_MTYPES];
    tarnfdb_desc_t *vlan_desc;  // LIBMOSSSTAT_NO_DESC when not open

    // The bulk read: items with the slots of their in and out counters
    // (-1 none), and the reply's buffers.
    ms_gsp_item_t items[kPackItems];
    int16_t in_slot[kPackItems];
    int16_t out_slot[kPackItems];
    uint32_t values[2 * kPackItems];
    uint8_t failures[kPackItems];
};

// The stop flag: set by SIGTERM and by the graceful-stop request.
extern volatile sig_atomic_t g_stop;

// The log (log.cpp): a line when logging is on (-d), or always.
void plog(const Daemon &d, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void plog_always(const Daemon &d, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The clock (libsmtnce_get_time, or the time since start).
Time clock_now(const Daemon &d);

// The ten type records from the fixed configuration, with their counter
// tables; false (logged) when memory runs out.
bool make_types(Daemon &d);

// Sampling (sampling.cpp): one type's sampling with its sequence number.
// The descriptors are published once a pass has sampled its types.
void sample_type(Daemon &d, int m);
// Publishes the ten descriptors into the directory, and with `tables` the
// ten counter tables too.
void publish(Daemon &d, bool tables);

// Requests (requests.cpp). answer_request checks and carries out one
// request of `n` bytes and turns the record into its reply; the result.
int answer_request(Daemon &d, smtnce_request_t &r, ssize_t n);
bool server_open(Daemon &d);
void server_accept(Daemon &d);
void server_read(Daemon &d);
// Closes a pending connection that has been silent too long.
void server_expire(Daemon &d);
void debug_dump(Daemon &d);

// The interpreter (script_*.cpp): creates it and sources the start-up
// script; false after logging why. Flush_cache after each sampling pass.
bool script_start(Daemon &d);
void script_flush(Daemon &d);
void script_end(Daemon &d);

}  // namespace perfmond
