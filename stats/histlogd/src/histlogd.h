// histlogd's state: the export record, the defaults, the counter tables,
// the long log's schedule, the five segments and the socket; and the
// pieces that act on them.
#pragma once

#include <csignal>
#include <cstdint>
#include <sys/types.h>

#include "histlog.h"

namespace histlogd {

// A time on the clock since boot (libsmtnce_get_time).
struct Time {
    uint32_t sec = 0;
    uint32_t ms = 0;
    int64_t total_ms() const { return int64_t{sec} * 1000 + ms; }
};

// The defaults, in the order the configuration may override them.
enum Default {
    kLLMaxsel, kLLInterval, kLLWeekly, kLLMonthly, kLLEntries,
    kSLMaxsel, kSLInterval, kSLPeriod, kSLEntries, kDefaults
};
inline constexpr uint16_t kDefaultValues[kDefaults] = {50, 300, 1800, 7200, 744, 2, 5, 300, 60};

// One segment as the daemon holds it.
struct Seg {
    int number = -1;
    key_t key = 0;
    int shmid = -1;
    int semid = -1;
    void *addr = nullptr;
    uint64_t size = 0;
};

// The sampling schedule: next = t0 + interval x (seqno - base), or
// t0 + interval when that product is 0; it never drifts with the time a
// sampling takes.
struct Schedule {
    uint32_t seqno = 1;  // the next sample, from 1
    uint32_t base = 1;
    Time t0;             // the first sample's time
    Time next;           // 0:0: at once
};

// Flag bits of the log.
constexpr unsigned kLogOn = 1;      // -d
constexpr unsigned kLogStderr = 2;  // -e

// A connection that sends nothing within this time is closed unanswered.
constexpr int64_t kSilentMs = 2000;
// The longest command text the configuration's procedures are called with.
constexpr size_t kMaxCommand = 120;
// The largest segment the daemon makes: a size computed beyond it fails.
constexpr uint64_t kMaxSegment = 0x7FFFFFFF;

struct State {
    char own_name[kMaxCommand + 1];
    const char *log_name;     // null: no log file
    unsigned flags;           // kLog*
    bool foreground;          // -f
    int64_t started_us;       // gettimeofday at start, for the fallback clock

    int listen_fd = -1;
    int conn_fd = -1;         // the accepted connection still to be read
    int64_t conn_since_ms = 0;
    pid_t my_pid = 0, sampler_pid = 0, parent_pid = 0;
    bool in_sampler = false;  // this process is the short-log sampler

    void *interp = nullptr;   // the Tcl interpreter
    char access_path[kMaxCommand + 1];
    Seg segs[SLOG_SEGMENTS];
    slog_desc_t exp;          // the export record
    uint16_t defaults[kDefaults];
    slog_counter_t *ll_table = nullptr, *sl_table = nullptr;
    Schedule sched;
    Time period_end;          // the sampler's end of its run
    uint32_t wait_ms = 1000;  // the main loop's wait
    uint32_t window_ms = 1000;
    int weekly_count = 0, monthly_count = 0;
};

// Signal flags: stop requested (SIGTERM, 0x0002), sampler finished
// (SIGUSR1), and in the sampler its SIGTERM.
extern volatile sig_atomic_t g_stop;
extern volatile sig_atomic_t g_sampler_done;
extern volatile sig_atomic_t g_sampler_exit;

// The log: a line when logging is on (-d), or always.
void hlog(const State &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void hlog_always(const State &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

Time clock_now(const State &s);
// The wall clock (the project's seam) as seconds and microseconds.
void wall_now(uint32_t &sec, uint32_t &usec);

// The interval rule with interval i.
void interval_rule(State &s, uint32_t i);
// The next due time from the schedule.
void next_due(State &s, uint32_t interval);

// Segments (store.cpp).
int seg_lock(const Seg &g, bool wait = true);
void seg_unlock(const Seg &g);
// Creates segment n of `size` bytes (mode 0660, its semaphore free at 1);
// for a log segment lays out `clicks` and `slots`. false with the failing
// step's message logged.
bool seg_create(State &s, int n, uint64_t size, uint32_t clicks, uint32_t slots);
void seg_remove(State &s, int n);
// The three long-log segments with the default sizes: 0 or -4.
int create_long(State &s);
// Empties a log segment (rings and samples; the write count stays): 0 or
// -1 when its semaphore cannot be taken.
int empty_log(State &s, int n);
// Zeroes one slot's samples in every click of log segment n.
void zero_slot(State &s, int n, uint32_t slot);
// Stores a click of `table`'s readings into log segment n.
void store_click(State &s, int n, const slog_counter_t *table, uint32_t slots, uint32_t seqno);
// Publishing: the main process's (descriptor, both tables) or the
// sampler's own.
void publish(State &s);
// Copies the export record into the log's descriptor when segment 0 is
// free at once; false otherwise.
bool publish_desc_nowait(State &s);

// The configuration's procedures (script.cpp).
bool script_start(State &s);
// Evaluates `proc` with the words as literal words: TCL_OK's integer in
// *value; false after logging a Tcl error.
bool script_int(State &s, const char *proc, const char *const words[], int n, long *value);
// Reads one counter: 0 with the words, or the failure status.
int script_read(State &s, const slog_counter_t &c, uint32_t &high, uint32_t &low, char *text, size_t cap);
void script_flush(State &s);
void script_end(State &s);

// Sampling (sampling.cpp).
void read_counters(State &s, slog_counter_t *table, uint32_t slots, bool long_log);
void long_sample(State &s);
// 0x0100: forks the sampler; 0 or -4.
int start_sampler(State &s);

// Requests (requests.cpp).
bool server_open(State &s);
void server_accept(State &s);
void server_read(State &s);
void server_expire(State &s);
void close_listen(State &s);

}  // namespace histlogd
