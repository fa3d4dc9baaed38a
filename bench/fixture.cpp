/*
 * Turns port lists into tarnconfig command lines, runs them with failures reported through the
 * benchmark state, and pins process starts to one CPU. load and unload build one sentence per port
 * and hand the batch to run_checked, which stops at the first failure, so earlier sentences stay
 * applied. split_cpus has to run before a OneCpu is constructed, because it fills the CPU set and
 * start CPU that OneCpu reads; until then a OneCpu changes nothing.
 */
#include "fixture.h"

#include <cstdio>
#include <fstream>
#include <sched.h>

namespace bench {

std::vector<int> replay_ports()
{
    std::vector<int> ports;
    for (int p = 5; p <= 10; ++p)
        ports.push_back(p);
    for (int p = 101; p <= 164; ++p)
        ports.push_back(p);
    return ports;
}

std::vector<PortSpec> full_ports()
{
    std::vector<PortSpec> ports;
    for (int p = 1; p <= 4; ++p)
        ports.push_back({p, p, "ether"});
    // Every vif port shares npport 1, while an Ethernet port uses its own number: port 3 gives {3,
    // 3, "ether"}, port 101 gives {101, 1, "vif"}.
    for (int p : replay_ports())
        ports.push_back({p, 1, "vif"});
    return ports;
}

Command tarnconfig(std::vector<std::string> words)
{
    words.insert(words.begin(), bin_dir() + "/tarnconfig");
    return Command(std::move(words));
}

Command create_port(const PortSpec &p)
{
    return tarnconfig({"create", "port", std::to_string(p.port), "npport", std::to_string(p.npport),
                       "portType", p.type});
}

Command delete_port(int port)
{
    return tarnconfig({"delete", "port", std::to_string(port)});
}

const std::string &true_path()
{
    static const std::string path = "/bin/true";
    return path;
}

const std::string &floor_path()
{
    static const std::string path = bin_dir() + "/bench_floor";
    return path;
}

bool run_checked(benchmark::State &state, const std::vector<Command> &sentences)
{
    std::string out;
    for (const Command &c : sentences) {
        int status = run_capture(c, out);
        // A zero exit status alone is not enough; the answer must also contain the OK result.
        if (status != 0 || out.find("<result>OK</result>") == std::string::npos) {
            std::string sentence;
            // Word 0 is the full program path, so the message starts at word 1 and puts the short
            // name in front.
            for (size_t i = 1; i < c.words.size(); ++i)
                sentence += " " + c.words[i];
            state.SkipWithError(("tarnconfig" + sentence + ": status " + std::to_string(status) +
                                 ", answer: " + out).c_str());
            return false;
        }
    }
    return true;
}

bool run_all(benchmark::State &state, const std::vector<Command> &commands)
{
    for (const Command &c : commands)
        if (run(c) != 0) {
            state.SkipWithError((c.words[0] + " failed").c_str());
            return false;
        }
    return true;
}

bool load(benchmark::State &state, const std::vector<PortSpec> &ports)
{
    std::vector<Command> sentences;
    for (const PortSpec &p : ports)
        sentences.push_back(create_port(p));
    return run_checked(state, sentences);
}

bool unload(benchmark::State &state, const std::vector<PortSpec> &ports)
{
    std::vector<Command> sentences;
    for (const PortSpec &p : ports)
        sentences.push_back(delete_port(p.port));
    return run_checked(state, sentences);
}

namespace {

constexpr const char *kEventDaemonPidFile = "/var/run/eventpostd.pid";

cpu_set_t g_all;       /* the CPUs this program was given */
int g_start_cpu = -1;  /* where process starts are timed, -1 unpinned */

} // namespace

void split_cpus()
{
    if (sched_getaffinity(0, sizeof g_all, &g_all) != 0 || CPU_COUNT(&g_all) < 2)
        return;
    int cpus[2], n = 0;
    // Takes the two lowest allowed CPUs: a set of 2, 3 and 6 gives 2 for process starts and 3 for
    // the daemon.
    for (int c = 0; c < CPU_SETSIZE && n < 2; ++c)
        if (CPU_ISSET(c, &g_all))
            cpus[n++] = c;
    pid_t daemon = 0;
    std::ifstream(kEventDaemonPidFile) >> daemon;
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(cpus[1], &own);
    // A missing or unreadable pid file leaves 0, which sched_setaffinity would take as the calling
    // thread, so it is rejected before the call.
    if (daemon <= 0 || sched_setaffinity(daemon, sizeof own, &own) != 0) {
        fprintf(stderr, "bench: the event daemon could not be given a CPU; process starts run unpinned\n");
        return;
    }
    // Set only once the daemon has moved, so a failure above leaves -1 and starts stay unpinned.
    g_start_cpu = cpus[0];
    printf("Process starts are timed on CPU %d, the event daemon runs on CPU %d.\n", cpus[0], cpus[1]);
}

OneCpu::OneCpu()
{
    if (g_start_cpu < 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(g_start_cpu, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
}

OneCpu::~OneCpu()
{
    // Restores the full set saved by split_cpus, and only if the constructor's pinning succeeded.
    if (pinned_)
        sched_setaffinity(0, sizeof g_all, &g_all);
}

void set_ops(benchmark::State &state, size_t ops)
{
    state.counters["ops"] = static_cast<double>(ops);
}

} // namespace bench
