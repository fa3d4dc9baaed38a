/*
 * tarn_bench: what the appliance lives on, as ratios against baselines
 * measured in the same run. Google Benchmark's table comes first, then the
 * ratios, each taken per operation (a process start, a library call, a
 * listing) from the median of the repetitions. Nothing here passes or fails
 * on time; the status is non-zero only when a benchmark stopped with an error
 * (a sentence that did not answer OK, a call that failed).
 *
 * It uses the system's SysV keys and paths: run it inside the sandbox after
 * tarninit, as bench/run does. Google Benchmark's options are accepted and
 * override the defaults below.
 */
#include "benchmarks.h"
#include "fixture.h"

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/* Keeps the time per operation of every benchmark while the console shows
 * the usual table. */
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred) {
                ++errors;
                continue;
            }
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            auto ops = r.counters.find("ops");
            if (!(median || single) || ops == r.counters.end() || ops->second.value <= 0)
                continue;
            double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            per_op[r.run_name.function_name] = seconds / ops->second.value;
            /* A baseline measured beside the benchmark, in the same run. */
            if (auto b = r.counters.find("baseline"); b != r.counters.end())
                per_op[r.run_name.function_name + "@baseline"] = b->second.value / ops->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> per_op; /* seconds per operation */
    int errors = 0;                       /* runs that stopped with an error */
};

struct Ratio {
    const char *what;
    const char *measured;
    const char *baseline;
};

constexpr Ratio kRatios[] = {
    {"/bin/true start vs the static floor", "sentence/true", "sentence/floor"},
    {"tarnconfig sentence vs /bin/true (goal: 1.05 or less)", "sentence/tarnconfig", "sentence/true"},
    {"tarnconfig start alone (usage, no database) vs /bin/true", "start/tarnconfig", "sentence/true"},
    {"tarnconfig sentence vs the static floor", "sentence/tarnconfig", "sentence/floor"},
    {"tarnconfig sentence, 74 ports held, vs /bin/true (goal: 1.05 or less)", "sentence/tarnconfig_74_ports", "sentence/true"},
    {"boot replay of 70 ports vs as many /bin/true", "replay70/tarnconfig", "replay70/true"},
    {"in process: create or delete a port vs /bin/true start", "lib/create_delete_port", "sentence/true"},
    {"in process: database calls of a sentence vs /bin/true start", "lib/sentence_calls", "sentence/true"},
    {"in process: listing of 74 ports vs /bin/true start", "lib/get_all_portinfo_74", "sentence/true"},
    {"learn indication vs 2 lock pairs + 1 NP add (goal: 3.00 or less)", "fdb/learn_indication",
     "fdb/two_lock_pairs_and_np_add"},
    {"aging pass over 2048 entries, per entry, vs one NP query", "fdb/aging_pass_2048", "fdb/np_find"},
    {"delete dfdbentry all in all (2048, no pauses), per entry, vs NP query", "fdb/clear_all_2048",
     "fdb/np_find"},
    {"boot replay of a large dump, per sentence, vs /bin/true (goal: 1.10 or less)", "boot_replay/tarnconfig",
     "boot_replay/tarnconfig@baseline"},
    {"the same into a full database vs /bin/true (goal: 1.10 or less)", "boot_replay_full/tarnconfig",
     "boot_replay_full/tarnconfig@baseline"},
    {"QoS map replay, wrenctl -t -s mapqos_cmd x1170, vs /bin/true (goal: 1.20 or less)",
     "qos_replay/wrenctl", "qos_replay/wrenctl@baseline"},
    {"boot replay through tarnconfig -f vs a process per sentence (goal: 0.10 or less)",
     "boot_replay_batch/tarnconfig", "boot_replay/tarnconfig"},
    {"the same into a full database (goal: 0.10 or less)", "boot_replay_batch_full/tarnconfig",
     "boot_replay_full/tarnconfig"},
    {"in process: rate update over 256 streams vs one NP command", "lib/rate_update_256_streams", "np/one_command"},
    {"in process: rate update over 256 streams vs a one-command stream call", "lib/rate_update_256_streams",
     "lib/stream_priority"},
    {"cpe_ifwatchd, per message it need not act on, vs enable_l3if (goal: 4.00 or less)", "l3/quiet_message",
     "l3/quiet_message@baseline"},
    {"tarndump all, empty database, vs /bin/true", "dump/all_empty", "dump/true"},
    {"tarndump all, half-full configuration, vs /bin/true", "dump/all_half", "dump/true"},
    {"tarndump all, full configuration, vs /bin/true", "dump/all_full", "dump/true"},
    {"tarnshow show fdb vlan, empty VLAN, vs /bin/true", "show/fdb_vlan_empty", "show/true"},
    {"tarnshow show fdb vlan, 2048 entries, vs /bin/true (goal: 2.00 or less)", "show/fdb_vlan_2048",
     "show/true"},
    {"tarnshow show port all, no ports, vs /bin/true", "show/port_all_empty", "show/true"},
    {"tarnshow show port all, 74 ports (all there are), vs /bin/true", "show/port_all_74", "show/true"},
    {"portwarden poll cycle, no change, vs one PHY request (goal: 1.50 or less)", "link/poll_cycle_idle",
     "link/phy_request"},
    {"portwarden poll cycle with the 64-entry dependency scan vs one PHY request", "link/poll_cycle_scan64",
     "link/phy_request"},
    {"portwarden poll cycle with a link change and the scan vs one PHY request", "link/poll_cycle_change",
     "link/phy_request"},
    {"perfmond pass over 2128 slots vs its bulk reads (goal: 4.00 or less)", "perfmon/sampling_pass_2128",
     "perfmon/pass_bulk_reads"},
    {"libsmtnce_get_mainteVal vs one semaphore P and V (goal: 8.00 or less)", "perfmon/get_mainteVal",
     "perfmon/sem_pair"},
    {"mossstat stream 3/1, 8 classes, full store, vs /bin/true (goal: 1.50 or less)", "mossstat/stream_3_1",
     "mossstat/stream_3_1@baseline"},
    {"mossstat ether all, full store, vs /bin/true (goal: 1.50 or less)", "mossstat/ether_all",
     "mossstat/ether_all@baseline"},
    {"tcl_mossstat stream 3/1 in a loaded interpreter vs /bin/true start (goal: 0.50 or less)",
     "mossstat/tcl_stream_3_1", "mossstat/tcl_stream_3_1@baseline"},
    {"histlogd long-log sample of 50 counters vs their 50 Stats_access_main (goal: 1.50 or less)",
     "histlog/long_sample_50", "histlog/access_50"},
    {"CSV export of 744 clicks x 50 counters vs snprintf and one write (goal: 3.00 or less)",
     "histlog/csv_export_744x50", "histlog/csv_plain_744x50"},
};

/* What a part of the work costs: (with - without) / whole. */
struct Share {
    const char *what;
    const char *with;
    const char *without;
    const char *whole;
};

constexpr Share kShares[] = {
    {"undo journal's share of a tarnconfig sentence (goal: under 0.05)", "lib/sentence_calls",
     "lib/sentence_calls_unjournaled", "sentence/tarnconfig"},
};

} // namespace

int main(int argc, char **argv)
{
    /* Defaults first, so that options given on the command line win.
     * Interleaving the repetitions of all benchmarks spreads any drift of the
     * machine over the measurements and their baselines alike. */
    std::vector<char *> args{argv[0],
                             const_cast<char *>("--benchmark_repetitions=5"),
                             const_cast<char *>("--benchmark_report_aggregates_only=true"),
                             const_cast<char *>("--benchmark_enable_random_interleaving=true")};
    args.insert(args.end(), argv + 1, argv + argc);
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 2;

    bench::split_cpus();
    bench::register_command_benchmarks();
    bench::register_library_benchmarks();
    bench::register_fdb_benchmarks();
    bench::register_stream_benchmarks();
    bench::register_dump_benchmarks();
    bench::register_show_benchmarks();
    bench::register_boot_replay_benchmarks();
    bench::register_device_benchmarks();
    bench::register_link_benchmarks();
    bench::register_perfmon_benchmarks();
    bench::register_ifwatchd_benchmarks();
    bench::register_perfmon_benchmarks();
    bench::register_mossstat_benchmarks();
    bench::register_histlog_benchmarks();
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    printf("\nRatios, per operation (median of the repetitions):\n");
    for (const Ratio &r : kRatios) {
        auto m = reporter.per_op.find(r.measured), b = reporter.per_op.find(r.baseline);
        if (m == reporter.per_op.end() || b == reporter.per_op.end()) {
            printf("  %-62s   (not measured)\n", r.what);
            continue;
        }
        printf("  %-62s %6.3f\n", r.what, m->second / b->second);
    }
    for (const Share &s : kShares) {
        auto w = reporter.per_op.find(s.with), wo = reporter.per_op.find(s.without),
             all = reporter.per_op.find(s.whole);
        if (w == reporter.per_op.end() || wo == reporter.per_op.end() ||
            all == reporter.per_op.end()) {
            printf("  %-62s   (not measured)\n", s.what);
            continue;
        }
        printf("  %-62s %6.3f\n", s.what, (w->second - wo->second) / all->second);
    }
    return reporter.errors ? 1 : 0;
}
