/*
 * Keeps the keepalive store's host and group records in step with the echo probes. Each pass
 * copies the records out under the write lock, applies the command's flags, runs every existing
 * group on the copies and writes back those that differ. Replies arrive between passes:
 * take_replies only marks the host's HostRun, and probe turns the mark into an outcome on the next
 * pass. The HostRun entries stay in this process and are reset whenever a host is changed, deleted
 * or no longer probed. next_due tells the caller how long it may wait before the next pass.
 */
#include "monitor.h"

#include "states.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <net/if.h>

namespace tarn::echomon {

namespace {

// The write lock held for one pass, taken only when it is free: a command
// that holds it (while it waits for a script, say) delays the pass to the
// next tick instead of stopping the daemon.
class WriteLock {
public:
    // Returns 0 when the lock was taken and 1 when another holder has it; other values mean
    // failure, so held() and busy() can both be false.
    WriteLock() : rc_(echomonshm_write_trylock()) {}
    ~WriteLock()
    {
        // Releases only what was taken; otherwise a busy pass would release a lock that it does
        // not hold.
        if (rc_ == 0)
            echomonshm_write_lock(2);
    }
    bool held() const { return rc_ == 0; }
    bool busy() const { return rc_ == 1; }

private:
    int rc_;
};

bool valid(const echomon_group_t &g)
{
    return echomon_group_exists(&g) != 0;
}

bool valid(const echomon_host_t &h)
{
    return echomon_host_exists(&h) != 0;
}

}  // namespace

Monitor::Monitor(Prober &prober, Time time, Logger log) : prober_(prober), time_(time), log_(log) {}

// Drops messages above the master record's debug level. Text beyond 255 characters is cut off.
void Monitor::say(int level, const char *format, ...)
{
    if (log_ == nullptr || level > debug_)
        return;
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    log_(level, message);
}

// Closes the host's probing and forgets its run. With active false again, the next run_group that
// finds the host in a running group starts it over from sequence 1.
void Monitor::deactivate(echomon_host_t &h)
{
    prober_.close(h.number);
    runs_[h.number] = HostRun{};
}

void Monitor::follow_flags(echomon_group_t *groups, echomon_host_t *hosts)
{
    for (int no = 1; no <= ECHOMON_MAX_HOSTS; ++no) {
        echomon_host_t &h = hosts[no];
        // Deletion is tested first, so a host flagged both ways is cleared and not restarted.
        // deactivate takes the index from the record's number and so comes before the clearing.
        if (h.change & ECHOMON_DELETE) {
            say(2, "host %d deleted", no);
            deactivate(h);
            echomonshm_host_clear(no, &h);
        } else if (h.valid == 1 && (h.change & ECHOMON_CHANGED)) {
            say(2, "host %d changed", no);
            h.change &= static_cast<uint8_t>(~ECHOMON_CHANGED);
            char name[IFNAMSIZ] = {};
            // The stored name may fill its field without a terminator. The buffer starts zeroed
            // and its last byte is never written, so the name stays terminated.
            std::memcpy(name, h.interface, std::min(sizeof name - 1, sizeof h.interface));
            // Gives 0 for an unknown interface, in which case take_replies does not check where a
            // reply came in.
            h.ifindex = if_nametoindex(name);
            deactivate(h);
            restart_host(h);
        }
    }
    for (int no = 1; no <= ECHOMON_MAX_GROUPS; ++no) {
        echomon_group_t &g = groups[no];
        if (g.change & ECHOMON_DELETE) {
            say(2, "group %d deleted", no);
            echomonshm_group_clear(no, &g);
            // A group created later under this number then begins at ECHOMON_G_INIT again.
            started_[no] = false;
        } else if (g.valid == 1 && (g.change & ECHOMON_CHANGED)) {
            g.change &= static_cast<uint8_t>(~ECHOMON_CHANGED);
        }
    }
}

void Monitor::probe(echomon_host_t &h, HostRun &run, Millis now, echomon_time_t wall)
{
    const uint8_t before = h.state;
    // The reply is used up before the due time is looked at; otherwise an answered probe would
    // count as a miss in a late pass.
    if (run.replied) {
        run.replied = false;
        run.outstanding = false;
        apply_outcome(h, Outcome::reply, wall);
        // A host that changes state is probed at the pace of its new state.
        if (h.state != before)
            run.due = now;
    }
    if (now >= run.due) {
        // The probe period is also the reply timeout: a probe still open when the next one is due
        // is a miss.
        if (run.outstanding) {
            run.outstanding = false;
            apply_outcome(h, Outcome::miss, wall);
        }
        ++run.seq;
        h.lastseqno = run.seq;
        // Replies are compared with what this probe was sent with.
        run.dst = h.dstaddr;
        run.ifindex = h.ifindex;
        if (prober_.send(h, run.seq)) {
            ++h.sendcount;
            run.outstanding = true;
            say(3, "host %d: echo request %u sent", h.number, run.seq);
        } else {
            // outstanding stays false, so a failed send is not counted again as a miss in the next
            // period.
            ++h.sendngcount;
            apply_outcome(h, Outcome::send_failed, wall);
            say(3, "host %d: echo request %u not sent", h.number, run.seq);
        }
        // Read after the outcomes, so a new state sets the pace at once. Counting from now keeps a
        // late pass from sending a burst to catch up.
        run.due = now + static_cast<Millis>(probe_period(h)) * 1000;
    }
    Millis left = run.due > now ? run.due - now : 0;
    // Rounds up to whole seconds: 1 ms left shows as 1, 1000 as 1 and 1001 as 2.
    h.nexttxtime = static_cast<uint16_t>((left + 999) / 1000);
    if (h.state != before)
        say(1, "host %d: %s -> %s", h.number, echomonshm_host_state_name(before), echomonshm_host_state_name(h.state));
}

void Monitor::run_group(echomon_group_t &g, echomon_host_t *hosts, Millis now, echomon_time_t wall)
{
    const int no = g.number;
    const uint8_t before = g.state;
    const bool running = g.adminstate == ECHOMON_ENABLED && g.startflag == 1;
    if (!running) {
        g.state = g.adminstate == ECHOMON_ENABLED ? ECHOMON_G_STARTWAIT : ECHOMON_G_STOP;
        started_[no] = false;
        for (uint8_t hn : g.hostlist) {
            if (hn == ECHOMON_EMPTY || hn > ECHOMON_MAX_HOSTS || !valid(hosts[hn]))
                continue;
            if (runs_[hn].active)
                deactivate(hosts[hn]);
            stop_host(hosts[hn]);
        }
    } else {
        if (!started_[no]) {
            started_[no] = true;
            g.state = ECHOMON_G_INIT;
        }
        const echomon_host_t *members[ECHOMON_GROUP_HOSTS];
        size_t count = 0;
        for (uint8_t hn : g.hostlist) {
            if (hn == ECHOMON_EMPTY || hn > ECHOMON_MAX_HOSTS || !valid(hosts[hn]))
                continue;
            echomon_host_t &h = hosts[hn];
            HostRun &run = runs_[hn];
            // A new or restarted host is due at once and gets its first probe in this same pass.
            if (!run.active) {
                run = HostRun{};
                run.active = true;
                run.due = now;
                restart_host(h);
            }
            probe(h, run, now, wall);
            // Collected after probing, so decide_group judges the states of this pass.
            members[count++] = &h;
        }
        decide_group(g, {members, count}, wall);
    }
    if (g.state != before)
        say(1, "group %d: %s -> %s", no, echomonshm_group_state_name(before), echomonshm_group_state_name(g.state));
}

bool Monitor::pass()
{
    WriteLock lock;
    // Busy is no reason to end: true makes the caller try again later.
    if (lock.busy())
        return true;
    if (!lock.held())
        return false;
    echomon_master_t master;
    if (echomonshm_cmd_master_read(0, &master) < 0)
        return false;
    if (master.debuglevel != debug_) {
        debug_ = master.debuglevel;
        say(0, "debug level %d", debug_);
    }

    echomon_group_t *groups = groups_, *groups_read = groups_read_;
    echomon_host_t *hosts = hosts_, *hosts_read = hosts_read_;
    for (int no = 1; no <= ECHOMON_MAX_GROUPS; ++no)
        if (echomonshm_cmd_group_read(no, &groups[no]) < 0)
            return false;
    for (int no = 1; no <= ECHOMON_MAX_HOSTS; ++no)
        if (echomonshm_cmd_host_read(no, &hosts[no]) < 0)
            return false;
    // Taken before anything is changed, so the comparison at the end finds each record that this
    // pass altered.
    std::memcpy(groups_read_, groups_, sizeof groups_);
    std::memcpy(hosts_read_, hosts_, sizeof hosts_);

    follow_flags(groups, hosts);
    const Millis now = time_.monotonic(time_.ctx);
    const echomon_time_t wall = time_.wall(time_.ctx);
    bool in_group[ECHOMON_MAX_HOSTS + 1] = {};
    bool any_group = false;
    for (int no = 1; no <= ECHOMON_MAX_GROUPS; ++no) {
        echomon_group_t &g = groups[no];
        if (!valid(g))
            continue;
        any_group = true;
        // Counts stopped groups too; run_group has already dealt with their hosts.
        for (uint8_t hn : g.hostlist)
            if (hn != ECHOMON_EMPTY && hn <= ECHOMON_MAX_HOSTS)
                in_group[hn] = true;
        run_group(g, hosts, now, wall);
    }
    // A host that left its group (or whose group went) is no longer probed.
    for (int no = 1; no <= ECHOMON_MAX_HOSTS; ++no)
        if (runs_[no].active && !in_group[no])
            deactivate(hosts[no]);

    for (int no = 1; no <= ECHOMON_MAX_GROUPS; ++no)
        if (std::memcmp(&groups[no], &groups_read[no], sizeof groups[no]) != 0)
            echomonshm_cmd_group_write(no, &groups[no]);
    for (int no = 1; no <= ECHOMON_MAX_HOSTS; ++no)
        if (std::memcmp(&hosts[no], &hosts_read[no], sizeof hosts[no]) != 0)
            echomonshm_cmd_host_write(no, &hosts[no]);
    // A nonzero group count keeps the daemon alive even when no valid group was found.
    if (any_group || master.groupcount != 0)
        return true;
    if (on_idle_ != nullptr)
        on_idle_(idle_ctx_);
    return false;
}

void Monitor::take_replies()
{
    Reply r;
    while (prober_.receive(r)) {
        if (r.host < 1 || r.host > ECHOMON_MAX_HOSTS)
            continue;
        HostRun &run = runs_[r.host];
        // Only the newest probe can be answered. A late reply to an earlier sequence, or one from
        // another address or interface, is logged but changes nothing.
        if (run.active && run.outstanding && r.seq == run.seq && r.from == run.dst &&
            (run.ifindex == 0 || static_cast<uint32_t>(r.ifindex) == run.ifindex))
            run.replied = true;
        say(3, "host %d: echo reply %u", r.host, r.seq);
    }
}

// With a limit of 200, a probe due in 50 ms gives 50 and an overdue one gives 0.
Millis Monitor::next_due(Millis limit) const
{
    const Millis now = time_.monotonic(time_.ctx);
    Millis wait = limit;
    for (const HostRun &run : runs_)
        if (run.active && run.due - now < wait)
            wait = run.due > now ? run.due - now : 0;
    return wait;
}

}  // namespace tarn::echomon
