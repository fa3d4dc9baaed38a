/*
 * cpe_ifwatchd's cost per routing netlink message it need not act on: a
 * burst of address changes on a non-vif interface (the loopback), each an
 * address and a route message, with the bracket commands empty procedures.
 * The time is the daemon's own CPU time (/proc/<pid>/schedstat) per message
 * it received, with a system log to send to (logsink, into /dev/null) as on
 * the appliance; the counter "baseline" holds one NP command round trip
 * (npc_call of enable_l3if on the simulated NP) measured in the same run.
 */
#include "benchmarks.h"
#include "fixture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/netlink.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "npc.h"

extern char **environ;

namespace bench {

namespace {

constexpr int kChunk = 100;   // addresses added, then removed, per chunk
constexpr int kChunks = 10;
constexpr int kNpCalls = 2000;

double now_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Nanoseconds the process has run on a CPU.
long long cpu_ns(pid_t pid)
{
    FILE *f = fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
    long long ns = -1;
    if (f) {
        if (fscanf(f, "%lld", &ns) != 1)
            ns = -1;
        fclose(f);
    }
    return ns;
}

// The bytes queued on the routing netlink socket of `pid`, -1 when it has
// none yet.
long queued(pid_t pid)
{
    FILE *f = fopen("/proc/net/netlink", "r");
    if (!f)
        return -1;
    char line[256];
    long rmem = -1;
    while (fgets(line, sizeof line, f)) {
        unsigned long long sk;
        int eth;
        unsigned port, groups;
        long r;
        if (sscanf(line, "%llx %d %u %x %ld", &sk, &eth, &port, &groups, &r) == 5 && eth == 0 &&
            port == static_cast<unsigned>(pid) && groups == 0x555)
            rmem = r;
    }
    fclose(f);
    return rmem;
}

// Waits until the daemon has read everything and stopped running.
void settle(pid_t pid)
{
    for (int i = 0; i < 2000 && queued(pid) != 0; ++i)
        usleep(1000);
    long long last = -1;
    for (int i = 0; i < 200; ++i) {
        usleep(2000);
        const long long ns = cpu_ns(pid);
        if (ns == last)
            return;
        last = ns;
    }
}

int ip_batch(const char *path)
{
    const char *argv[] = {"ip", "-batch", path, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0)
        return -1;
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts the messages of the daemon's groups that the kernel sends.
class Counter {
public:
    Counter()
    {
        fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        int size = 8 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
        sockaddr_nl a = {};
        a.nl_family = AF_NETLINK;
        a.nl_groups = 0x555;
        if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Counter()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    long take()
    {
        alignas(nlmsghdr) static char buf[65536];
        long n = 0;
        for (;;) {
            const ssize_t got = recv(fd_, buf, sizeof buf, 0);
            if (got <= 0)
                return got < 0 && errno == ENOBUFS ? -1 : n;
            int left = static_cast<int>(got);
            for (const nlmsghdr *h = reinterpret_cast<const nlmsghdr *>(buf); NLMSG_OK(h, left);
                 h = NLMSG_NEXT(h, left))
                ++n;
        }
    }

private:
    int fd_ = -1;
};

void quiet_messages(benchmark::State &state)
{
    // The front end's start-up script with empty bracket commands.
    mkdir("/usr/kelp/lib", 0755);
    mkdir("/usr/kelp/lib/tcl", 0755);
    FILE *script = fopen("/usr/kelp/lib/tcl/l3_globalfunc.tcl", "w");
    if (!script) {
        state.SkipWithError("cannot write /usr/kelp/lib/tcl/l3_globalfunc.tcl");
        return;
    }
    fputs("proc l3_begin_critical {} {}\nproc l3_end_critical {} {}\n", script);
    fclose(script);
    for (int add = 0; add < 2; ++add) {
        FILE *f = fopen(add ? "/tmp/bench_l3_add.batch" : "/tmp/bench_l3_del.batch", "w");
        for (int i = 0; i < kChunk; ++i)
            fprintf(f, "addr %s 10.222.%d.%d/32 dev lo\n", add ? "add" : "del", i / 200, i % 200 + 1);
        fclose(f);
    }
    // A system log: without one every text costs a failed connection.
    pid_t sink = -1;
    if (access("/dev/log", F_OK) != 0) {
        if (run(Command({bin_dir() + "/logsink", "-p", "/var/run/bench_logsink.pid", "-o", "/dev/null"})) != 0) {
            state.SkipWithError("logsink does not start");
            return;
        }
        FILE *p = fopen("/var/run/bench_logsink.pid", "r");
        if (p) {
            if (fscanf(p, "%d", &sink) != 1)
                sink = -1;
            fclose(p);
        }
    }
    Counter counter;
    if (!counter.ok()) {
        state.SkipWithError("no routing netlink socket");
        return;
    }
    const std::string daemon = bin_dir() + "/cpe_ifwatchd";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char *argv[] = {daemon.c_str(), nullptr};
    pid_t pid;
    const int e = posix_spawn(&pid, daemon.c_str(), &files, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    if (e != 0) {
        state.SkipWithError("cpe_ifwatchd does not start");
        return;
    }
    for (int i = 0; i < 5000 && queued(pid) < 0; ++i)
        usleep(1000);
    settle(pid);

    // The baseline: enable_l3if round trips on an L3 interface the NP holds.
    npc_handle_t *h = npc_init();
    h->channel = 1;
    h->seq = 0;
    npc_cmd_t *create = npc_mk_create_l3if(1, 11);
    npc_call(h, 0, create, nullptr, 0);
    npc_cmdNFreeB(create);
    double baseline_seconds = 0;
    long messages_total = 0;

    for (auto _ : state) {
        long messages = 0;
        double own = 0;
        for (int c = 0; c < kChunks && !state.error_occurred(); ++c) {
            for (const char *batch : {"/tmp/bench_l3_add.batch", "/tmp/bench_l3_del.batch"}) {
                counter.take();
                const long long before = cpu_ns(pid);
                if (ip_batch(batch) != 0) {
                    state.SkipWithError("ip -batch failed");
                    break;
                }
                settle(pid);
                own += double(cpu_ns(pid) - before) / 1e9;
                const long n = counter.take();
                if (n < 0) {
                    state.SkipWithError("the counting socket overran");
                    break;
                }
                messages += n;
            }
        }
        const double t0 = now_seconds();
        for (int i = 0; i < kNpCalls; ++i) {
            npc_cmd_t *cmd = npc_mk_enable_l3if(1);
            npc_call(h, 0, cmd, nullptr, 0);
            npc_cmdNFreeB(cmd);
        }
        // Scaled to as many round trips as the daemon read messages.
        baseline_seconds += (now_seconds() - t0) / kNpCalls * double(messages);
        messages_total += messages;
        state.SetIterationTime(own);
        state.counters["ops"] = double(messages);
    }
    npc_release(h);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (sink > 0)
        kill(sink, SIGTERM); // it detached from this process and wrote its own pid
    if (messages_total == 0 && !state.error_occurred())
        state.SkipWithError("no messages were counted");
    state.counters["baseline"] = benchmark::Counter(baseline_seconds, benchmark::Counter::kAvgIterations);
}

} // namespace

void register_ifwatchd_benchmarks()
{
    benchmark::RegisterBenchmark("l3/quiet_message", quiet_messages)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(1)
        ->Repetitions(3);
}

} // namespace bench
