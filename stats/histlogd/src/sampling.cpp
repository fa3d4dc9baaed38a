// Sampling: reading the counters through the configuration, the long log's
// samples on its steady schedule with the weekly and monthly rings, and the
// short-log sampler, a process of its own for one run.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/select.h>
#include <syslog.h>
#include <unistd.h>

#include "histlogd.h"

namespace histlogd {

// Takes samples by reading the defined counters through the script and storing the table in ring
// segments under a running sequence number. The long log is sampled inside the calling process by
// long_sample, which also feeds the coarser rings. The short log runs in a child forked by
// start_sampler, which has its own copy of State, samples until its period ends or SIGTERM
// arrives, and then signals its parent. Both samplers stamp the time first, then read, store,
// raise the sequence number and set the next due time. A counter that fails is stored as zero with
// a failed mark, and the others are still read.
void read_counters(State &s, slog_counter_t *table, uint32_t slots, bool long_log)
{
    for (uint32_t i = 0; i < slots; ++i) {
        slog_counter_t &c = table[i];
        if (!(c.flags & SLOG_DEF_INUSE))
            continue;
        uint32_t high = 0, low = 0;
        char text[128];
        const int status = script_read(s, c, high, low, text, sizeof text);
        if (status == 0) {
            c.low = low;
            c.high = high;
            c.flags = static_cast<uint16_t>(c.flags & ~SLOG_DEF_FAILED);
            hlog(s, "COMMAND_RESULT_[%.*s][%s]OK\n", SLOG_NAME_GROUP, c.group, text);
        } else {
            c.low = c.high = 0;
            c.flags = static_cast<uint16_t>(c.flags | SLOG_DEF_FAILED);
            syslog(LOG_LOCAL5 | LOG_NOTICE, long_log ? "longlog cid[%d] sampling failed[%d]."
                                                      : "shortlog cid[%d] sampling failed[%d].",
                   static_cast<int>(i + 1), status);
        }
    }
}

namespace {

// A coarser ring takes every factor-th sample (every sample with -1).
void coarse(State &s, int n, int32_t factor, int &count)
{
    if (factor > 0) {
        // With a factor of 3, samples 1, 4 and 7 are stored: the count goes 0, 1, 2 and back to 0.
        // Because the test is >=, a factor lowered in mid-cycle ends that cycle at the next
        // sample.
        if (count == 0)
            store_click(s, n, s.ll_table, s.defaults[kLLMaxsel], s.sched.seqno);
        if (++count >= factor)
            count = 0;
    } else {
        store_click(s, n, s.ll_table, s.defaults[kLLMaxsel], s.sched.seqno);
    }
}

void stamp(State &s)
{
    wall_now(s.exp.last_sec, s.exp.last_usec);
    // Number 1 marks the first sample after a reset, which fixes the start time and the schedule's
    // origin t0.
    if (s.sched.seqno == 1) {
        s.exp.start_sec = s.exp.last_sec;
        s.exp.start_usec = s.exp.last_usec;
        s.sched.t0 = clock_now(s);
    }
}

}  // namespace

void long_sample(State &s)
{
    stamp(s);
    // A failure here is only logged; the sample is still taken, and publish follows once the rings
    // are filled.
    if (!publish_desc_nowait(s))
        hlog(s, "CHILD:ERROR:exec_LongLogging semLock(%d)\n", errno);
    read_counters(s, s.ll_table, s.defaults[kLLMaxsel], true);
    store_click(s, SLOG_SEG_LONG, s.ll_table, s.defaults[kLLMaxsel], s.sched.seqno);
    coarse(s, SLOG_SEG_WEEKLY, s.exp.weekly, s.weekly_count);
    coarse(s, SLOG_SEG_MONTHLY, s.exp.monthly, s.monthly_count);
    publish(s);
    // From here on seqno is the number of the sample to come, which cmd_ll_interval relies on.
    s.sched.seqno += 1;
    next_due(s, s.exp.interval);
    script_flush(s);
}

namespace {

void short_sample(State &s)
{
    stamp(s);
    if (s.sched.seqno == 1) {
        // Uses the t0 that stamp has just set. From 100.250 s with a period of 60, end is 160250
        // ms, stored as 160 s and 250 ms.
        const int64_t end = s.sched.t0.total_ms() + int64_t{s.defaults[kSLPeriod]} * 1000;
        s.period_end.sec = static_cast<uint32_t>(end / 1000);
        s.period_end.ms = static_cast<uint32_t>(end % 1000);
    }
    if (!publish_desc_nowait(s))
        hlog(s, "CHILD:ERROR:exec_ShortLogging semLock(%d)\n", errno);
    read_counters(s, s.sl_table, s.defaults[kSLMaxsel], false);
    store_click(s, SLOG_SEG_SHORT, s.sl_table, s.defaults[kSLMaxsel], s.sched.seqno);
    s.sched.seqno += 1;
    next_due(s, s.exp.interval);
    script_flush(s);
}

// Only sets a flag for the loop in run_sampler. The signal interrupts a running select; one that
// lands just before it is noticed after at most a second.
void on_sampler_term(int)
{
    g_sampler_exit = 1;
}

[[noreturn]] void run_sampler(State &s, const sigset_t &mask)
{
    s.in_sampler = true;
    struct sigaction sa = {};
    sa.sa_handler = on_sampler_term;
    sigaction(SIGTERM, &sa, nullptr);
    // Must come before the mask is restored, or it would wipe out a pending SIGTERM delivered at
    // that moment.
    g_sampler_exit = 0;
    // A SIGTERM sent before the handler was in place is taken now.
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    s.sampler_pid = getpid();
    s.parent_pid = getppid();
    if (s.listen_fd >= 0)
        close(s.listen_fd);
    s.listen_fd = -1;
    // The child's copy would keep the client's connection open after the main process closes its
    // own.
    if (s.conn_fd >= 0)
        close(s.conn_fd);
    s.conn_fd = -1;
    empty_log(s, SLOG_SEG_SHORT);
    memset(&s.exp, 0, sizeof s.exp);
    s.exp.flags = SLOG_FLAG_SL_RUNNING | SLOG_FLAG_SAMPLER;
    s.exp.interval = s.defaults[kSLInterval];
    s.exp.slots = s.defaults[kSLMaxsel];
    s.exp.weekly = s.exp.monthly = -1;
    s.sched = Schedule{};
    short_sample(s);
    for (;;) {
        const Time now = clock_now(s);
        // Tested before the due time, so a sample due exactly at the end of the period is not
        // taken.
        if (now.total_ms() >= s.period_end.total_ms()) {
            hlog(s, "CHILD:finish\n");
            break;
        }
        if (g_sampler_exit) {
            hlog(s, "CHILD:main exit\n");
            break;
        }
        int64_t wait = s.sched.next.total_ms() - now.total_ms();
        if (wait <= 0) {
            short_sample(s);
            continue;
        }
        // A run's clock may be moved by a test: look again within a second.
        if (wait > 1000)
            wait = 1000;
        struct timeval tv = {static_cast<time_t>(wait / 1000), static_cast<suseconds_t>(wait % 1000 * 1000)};
        if (select(0, nullptr, nullptr, nullptr, &tv) < 0 && errno != EINTR)
            hlog(s, "CHILD:select out(%d).\n", errno);
    }
    hlog(s, "CHILD:close\n");
    s.exp.flags &= ~SLOG_FLAG_SL_RUNNING;
    publish(s);
    free(s.ll_table);
    free(s.sl_table);
    s.ll_table = s.sl_table = nullptr;
    // Sent after the publish, so the cleared running flag is already passed on when the parent
    // hears of the end.
    if (kill(s.parent_pid, SIGUSR1) != 0)
        hlog(s, "CHILD:ERROR:signal SIGUSR1(ppid=%d)\n", static_cast<int>(s.parent_pid));
    // _exit skips the exit handlers and stdio buffers inherited from the main process.
    _exit(0);
}

}  // namespace

int start_sampler(State &s)
{
    // SIGTERM stays blocked across the fork until the sampler has its own
    // handler: the main process's would only set the main's stop flag.
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &old);
    const pid_t pid = fork();
    if (pid == 0)
        run_sampler(s, old);
    // Comes before the test for failure, so SIGTERM is unblocked in the main process even when
    // fork fails.
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) {
        hlog(s, "ERROR(%d):fork.\n", errno);
        return SLOG_ERR_SHM;
    }
    s.sampler_pid = pid;
    s.exp.flags |= SLOG_FLAG_SL_RUNNING;
    publish(s);
    return 0;
}

}  // namespace histlogd
