/*
 * The boot replay of the QoS maps: the front end runs one
 * `wrenctl -t -s mapqos_cmd` line per map, 65 vifs x 18 priorities = 1170
 * runs, each one process start, one connection to the device and one
 * request, here against the device simulator. Each run is followed by
 * /bin/true with the same words, so that both meet the same load of the
 * machine; the time is wrenctl's, the counter "baseline" holds /bin/true's.
 */
#include "benchmarks.h"
#include "fixture.h"

#include <string>
#include <vector>

namespace bench {

namespace {

constexpr int kVifs = 65;
constexpr int kPriorities = 18;

const std::vector<Command> &lines()
{
    static std::vector<Command> commands;
    if (!commands.empty())
        return commands;
    static const char *const kColours[] = {"green", "yellow", "red"};
    for (int vif = 0; vif < kVifs; ++vif)
        for (int pri = 0; pri < kPriorities; ++pri) {
            const int n = vif * kPriorities + pri;
            const std::string spec = std::to_string(1 + n % 256) + "/" + std::to_string(pri % 8) + "/" +
                                     kColours[n % 3];
            commands.push_back(Command({bin_dir() + "/wrenctl", "-t", "-s", "mapqos_cmd",
                                        std::to_string(pri), spec, "vif" + std::to_string(vif)}));
        }
    return commands;
}

void replay(benchmark::State &state)
{
    OneCpu pin;
    const std::vector<Command> &commands = lines();
    // Every line answers OK; checked once, outside the timing.
    std::string out;
    if (run_capture(commands.back(), out) != 0 || out.find("<result>OK</result>") == std::string::npos) {
        state.SkipWithError(("wrenctl does not answer OK (is devsimd up?): " + out).c_str());
        return;
    }
    std::vector<Command> baseline;
    for (const Command &c : commands)
        baseline.push_back(c.as(true_path()));
    double baseline_seconds = 0;
    for (auto _ : state) {
        double own = 0;
        for (size_t i = 0; i < commands.size() && !state.error_occurred(); i++) {
            int status, baseline_status;
            own += run_timed(commands[i], status);
            baseline_seconds += run_timed(baseline[i], baseline_status);
            if (status != 0 || baseline_status != 0)
                state.SkipWithError("a wrenctl line failed");
        }
        state.SetIterationTime(own);
    }
    set_ops(state, commands.size());
    state.counters["baseline"] = benchmark::Counter(baseline_seconds, benchmark::Counter::kAvgIterations);
}

} // namespace

void register_device_benchmarks()
{
    benchmark::RegisterBenchmark("qos_replay/wrenctl", replay)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(1)
        ->Repetitions(3);
}

} // namespace bench
