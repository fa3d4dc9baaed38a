// The keepalive daemon's work over the store: it follows what the command
// flagged (changes, deletions, admin states, start flags), probes the hosts
// of started groups when they are due, and writes their states back.
#pragma once

#include "echomonshm.h"
#include "prober.h"

#include <cstdint>

namespace tarn::echomon {

using Millis = int64_t;

// Where the daemon reads the time: a clock that never steps for probe
// scheduling, and the wall clock for the transition times it records.
struct Time {
    Millis (*monotonic)(void *ctx);
    echomon_time_t (*wall)(void *ctx);
    void *ctx;
};

// Where the daemon reports: `level` is the least debug level of the store's
// master record at which a message is shown (0: always).
using Logger = void (*)(int level, const char *message);

class Monitor {
public:
    Monitor(Prober &prober, Time time, Logger log);

    // One pass over the store under its write lock: deletions, changes and
    // admin states, replies taken since the last pass, due probes, group
    // states. While a command holds the lock the pass does nothing. Answers false when the daemon has nothing left to watch (no
    // group exists and the master record counts none) or the store is gone;
    // `on_idle` then runs while the lock is still held, so no command sees
    // the daemon between its decision to end and its end.
    bool pass();
    void set_on_idle(void (*on_idle)(void *ctx), void *ctx)
    {
        on_idle_ = on_idle;
        idle_ctx_ = ctx;
    }

    // Takes the replies waiting at the prober.
    void take_replies();

    // Milliseconds until the next probe is due (at most `limit`).
    Millis next_due(Millis limit) const;

    int debug_level() const { return debug_; }

private:
    struct HostRun {
        bool active = false;       // probed by a started group
        bool outstanding = false;  // a probe waits for its reply
        bool replied = false;      // its reply came since the last pass
        uint16_t seq = 0;
        Millis due = 0;
        uint32_t dst = 0;      // where replies must come from
        uint32_t ifindex = 0;  // and the interface they must come in on
    };

    void say(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    void follow_flags(echomon_group_t *groups, echomon_host_t *hosts);
    void run_group(echomon_group_t &g, echomon_host_t *hosts, Millis now, echomon_time_t wall);
    void probe(echomon_host_t &h, HostRun &run, Millis now, echomon_time_t wall);
    void deactivate(echomon_host_t &h);

    Prober &prober_;
    Time time_;
    Logger log_;
    int debug_ = 0;
    HostRun runs_[ECHOMON_MAX_HOSTS + 1];
    bool started_[ECHOMON_MAX_GROUPS + 1] = {};
    void (*on_idle_)(void *) = nullptr;
    void *idle_ctx_ = nullptr;
    // The records of one pass, and as they were read.
    echomon_group_t groups_[ECHOMON_MAX_GROUPS + 1], groups_read_[ECHOMON_MAX_GROUPS + 1];
    echomon_host_t hosts_[ECHOMON_MAX_HOSTS + 1], hosts_read_[ECHOMON_MAX_HOSTS + 1];
};

}  // namespace tarn::echomon
