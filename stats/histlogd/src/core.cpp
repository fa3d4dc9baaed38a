// What histlogd's pieces share: the signal flags, the log, the clocks, the
// interval rule and the schedule.

#include <cstdarg>
#include <cstdio>
#include <sys/time.h>

#include "histlogd.h"
#include "tarn/linelog.h"
#include "tarn/wallclock.h"

namespace histlogd {

// Set by signal handlers and polled by ordinary code, hence volatile sig_atomic_t.
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_sampler_done = 0;
volatile sig_atomic_t g_sampler_exit = 0;

void hlog(const State &s, const char *fmt, ...)
{
    if (!(s.flags & kLogOn))
        return;
    va_list ap;
    va_start(ap, fmt);
    tarn::linelog(s.log_name, s.flags & kLogStderr, fmt, ap);
    va_end(ap);
}

void hlog_always(const State &s, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    tarn::linelog(s.log_name, s.flags & kLogStderr, fmt, ap);
    va_end(ap);
}

Time clock_now(const State &s)
{
    Time t;
    if (libsmtnce_get_time(&t.sec, &t.ms) == 0)
        return t;
    // Fallback when the boot clock cannot be read: wall time less the start time, so it counts
    // from the daemon's start and moves if the wall clock is set.
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    const int64_t us = int64_t{tv.tv_sec} * 1000000 + tv.tv_usec - s.started_us;
    t.sec = static_cast<uint32_t>(us / 1000000);
    t.ms = static_cast<uint32_t>(us % 1000000 / 1000);
    return t;
}

void wall_now(uint32_t &sec, uint32_t &usec)
{
    const tarn::WallTime w = tarn::wall_now();
    sec = static_cast<uint32_t>(w.sec);
    usec = static_cast<uint32_t>(w.usec);
}

// An interval of 300 gives weekly 6 and monthly 24; 1800 gives weekly -1 (no ring of its own) and
// monthly 4. i must not be 0, as it divides.
void interval_rule(State &s, uint32_t i)
{
    s.exp.interval = i;
    const uint32_t w = s.defaults[kLLWeekly], m = s.defaults[kLLMonthly];
    s.exp.weekly = i >= w ? -1 : static_cast<int32_t>(w / i);
    s.exp.monthly = i >= m ? -1 : static_cast<int32_t>(m / i);
    s.wait_ms = i < 2 ? i * 1000 : 1000;
    s.window_ms = s.wait_ms;
    s.weekly_count = s.monthly_count = 0;
}

// With interval 300 and base 1, seqno 1 and 2 both give t0 + 300 and seqno 3 gives t0 + 600. seqno
// must not be below base, since the difference is unsigned.
void next_due(State &s, uint32_t interval)
{
    const uint64_t steps = uint64_t{s.sched.seqno} - s.sched.base;
    const uint64_t add = steps * interval == 0 ? interval : steps * interval;
    const int64_t next = s.sched.t0.total_ms() + static_cast<int64_t>(add) * 1000;
    s.sched.next.sec = static_cast<uint32_t>(next / 1000);
    s.sched.next.ms = static_cast<uint32_t>(next % 1000);
}

}  // namespace histlogd
