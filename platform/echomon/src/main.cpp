// echomon: the stand-in keepalive daemon.
//
//   echomon [-b]
//
// Works from the keepalive store that echomonctl edits: probes the hosts of
// every started group with ICMP echo requests out of each host's interface,
// and writes host and group states, counters and transition times back. With
// -b it detaches; either way it writes /var/run/echomon.pid. It ends on
// SIGTERM, and by itself once no group is left.
#include "monitor.h"
#include "prober.h"

#include "tarn/daemon.h"

#include <cstdio>
#include <poll.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

using namespace tarn::echomon;
namespace dm = tarn::daemon;

namespace {

constexpr const char *kPidPath = "/var/run/echomon.pid";
// How often the store is looked at for the command's changes.
constexpr Millis kPollMillis = 200;

struct State {
    dm::Loop *loop;
    dm::PidFile *pid;
    Monitor *monitor;
};

Millis loop_now(void *ctx)
{
    return static_cast<dm::Loop *>(ctx)->now();
}

echomon_time_t wall_now(void *)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return {static_cast<uint32_t>(tv.tv_sec), static_cast<uint32_t>(tv.tv_usec)};
}

void log_line(int level, const char *message)
{
    dm::log(level >= 3 ? LOG_DEBUG : level >= 1 ? LOG_INFO : LOG_NOTICE, "%s", message);
}

void work(State &s)
{
    if (!s.monitor->pass())
        s.loop->stop(0);
}

void on_tick(dm::Loop &loop, void *ctx)
{
    State &s = *static_cast<State *>(ctx);
    work(s);
    if (!loop.stopping())
        loop.add_timer(s.monitor->next_due(kPollMillis), on_tick, ctx);
}

void on_replies(dm::Loop &, int, short, void *ctx)
{
    State &s = *static_cast<State *>(ctx);
    s.monitor->take_replies();
    work(s);
}

// Nothing is left to watch: the pid file goes while the store is still
// locked, so a command that then creates a group starts a new daemon.
void on_idle(void *ctx)
{
    State &s = *static_cast<State *>(ctx);
    dm::log(LOG_NOTICE, "no keepalive group left, ending");
    s.pid->remove();
}

}  // namespace

int main(int argc, char **argv)
{
    bool background = false;
    const dm::Option options[] = {dm::flag('b', background)};
    if (dm::parse_options(argc, argv, options) != argc) {
        std::fputs("usage: echomon [-b]\n", stderr);
        return 2;
    }
    dm::open_log("echomon", LOG_DAEMON);
    if (echomonshm_whole_open(1) == 0) {
        dm::log(LOG_ERR, "no keepalive store");
        return 1;
    }
    IcmpProber prober;
    if (!prober.ok()) {
        dm::log(LOG_ERR, "cannot open the ICMP socket: %m");
        return 1;
    }

    dm::PidFile pid;
    dm::Loop loop;
    loop.stop_on(SIGTERM);
    loop.stop_on(SIGINT);
    Monitor monitor(prober, Time{loop_now, wall_now, &loop}, log_line);
    State state{&loop, &pid, &monitor};
    monitor.set_on_idle(on_idle, &state);
    loop.watch(prober.reply_fd(), POLLIN, on_replies, &state);
    loop.add_timer(0, on_tick, &state);
    if (background ? !dm::detach(pid, kPidPath) : !pid.write(kPidPath, getpid()))
        return 1;
    int status = loop.run();
    echomonshm_close();
    return status;
}
