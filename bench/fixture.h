/*
 * What the benchmarks configure: the tarnconfig sentences they run and the
 * sets of ports they load, all through the real program against the database
 * that tarninit created in the sandbox.
 */
#pragma once

#include "spawn.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench {

/* The port of the single-sentence measurements: a vif port, like the ports
 * the front end replays at boot. */
constexpr int kSentencePort = 164;

/* The boot replay: vif ports 5-10 and 101-164 on npport 1, seventy in all. */
std::vector<int> replay_ports();

/* A full configuration: Ethernet ports 1-4 on phports 1-4 and the replay's
 * seventy vif ports, seventy-four in all. */
struct PortSpec {
    int port;
    int npport;
    const char *type;
};
std::vector<PortSpec> full_ports();

Command tarnconfig(std::vector<std::string> words);
Command create_port(const PortSpec &p);
Command delete_port(int port);

/* The paths of the baselines. */
const std::string &true_path();  /* /bin/true */
const std::string &floor_path(); /* the static do-nothing program */

/*
 * Runs tarnconfig sentences, outside any timing, and checks that each one
 * answers OK. On the first that does not, stops the benchmark with an error
 * naming the sentence and its answer and returns false.
 */
bool run_checked(benchmark::State &state, const std::vector<Command> &sentences);

/* Runs every command once, in order; on the first that fails, stops the
 * benchmark with an error naming it and returns false. */
bool run_all(benchmark::State &state, const std::vector<Command> &commands);

/* Loads the ports of `ports` (PortSpec list) or deletes them again. */
bool load(benchmark::State &state, const std::vector<PortSpec> &ports);
bool unload(benchmark::State &state, const std::vector<PortSpec> &ports);

/*
 * Where process starts are timed. On a machine of several CPUs, split_cpus()
 * (once, at the start) gives the event daemon a CPU of its own, and a OneCpu
 * keeps this program, and so every program it starts, on another while it
 * lives. Unpinned, a start is timed with wherever the scheduler places the
 * child and however long an idle CPU takes to wake for it and for the
 * daemon; on a virtual machine that alone moves a ratio by a tenth and more
 * between runs. A baseline and what it is compared with are timed alike.
 */
void split_cpus();

class OneCpu {
public:
    OneCpu();
    ~OneCpu();
    OneCpu(const OneCpu &) = delete;
    OneCpu &operator=(const OneCpu &) = delete;

private:
    bool pinned_ = false;
};

/* Records how many operations one iteration of the benchmark performs; the
 * ratios are taken per operation. */
void set_ops(benchmark::State &state, size_t ops);

} // namespace bench
