/*
 * NP statistics as the front end reads them: `mossstat stream 3/1` with all
 * eight classes in use and their sixteen counters registered in a full
 * maintenance store, and `mossstat ether all` likewise, each run followed
 * by /bin/true with the same words (the time is mossstat's, the counter
 * "baseline" holds /bin/true's); and one `tcl_mossstat stream 3/1` call in
 * an interpreter that has loaded tclmossstat, against the same /bin/true
 * start.
 */
#include "benchmarks.h"
#include "fixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "npsim.h"
#include "store.h"
#ifdef TARN_BENCH_TCL
#include <tcl.h>
#endif

namespace bench {

namespace {

/* Every slot of every type registered, the counters asked for in the last
 * slots of their tables. */
struct FullStore {
    perfmond::Store store;
    bool ok = false;

    // Registers all `slots` counters of type m. `mine` is laid out backwards from the end: mine[0]
    // lands in the last slot, mine[1] in the one before it, while the slots in front get
    // "filler0", "filler1" and so on. A search from the start of the table has to pass all the
    // fillers first.
    void fill(int m, unsigned slots, const char *group, const char *const *stats,
              std::vector<std::string> mine)
    {
        for (unsigned i = 0; i < slots; ++i) {
            smtnce_counter_t &c = store.table(m)[i];
            memset(&c, 0, sizeof c);
            c.flags = SMTNCE_DEF_INUSE;
            snprintf(c.group, sizeof c.group, "%s", group);
            const unsigned from_end = slots - 1 - i;
            const bool own = from_end < mine.size();
            // Own slots pick their statistic by distance from the end, so equal neighbours in
            // `mine` get different ones. With {"1","1","2","2"} the last slot is stats[0] of index
            // 1, the one before it stats[1] of index 1, the next stats[0] of index 2.
            snprintf(c.statistic, sizeof c.statistic, "%s", stats[own ? from_end % 2 : i % 2]);
            if (own)
                snprintf(c.index, sizeof c.index, "%s", mine[from_end].c_str());
            else
                snprintf(c.index, sizeof c.index, "filler%u", i);
        }
    }

    FullStore()
    {
        perfmond::CreateError err{};
        ok = store.create(err);
        if (!ok)
            return;
        std::vector<std::string> classes, ethers12, ethers34;
        for (int c = 0; c < 8; ++c)
            classes.push_back("3/1/" + std::to_string(c));
        // Each port goes in twice, because fill() uses up one entry for its in counter and one for
        // its out counter.
        for (int e = 1; e <= 4; ++e)
            for (int k = 0; k < 2; ++k)
                (e <= 2 ? ethers12 : ethers34).push_back(std::to_string(e));
        // fill() picks by parity and expects two names; the class tables hold one direction only,
        // so both are the same.
        static const char *const kOut[] = {"outoctets", "outoctets"};
        static const char *const kOutRate[] = {"outrate", "outrate"};
        static const char *const kInOut[] = {"inoctets", "outoctets"};
        static const char *const kInOutRate[] = {"inrate", "outrate"};
        for (int m = 1; m <= SMTNCE_MTYPES; ++m) {
            const unsigned slots = store.desc(m)->slots;
            switch (m) {
            case SMTNCE_OV2CLASS: fill(m, slots, "class", kOut, classes); break;
            case SMTNCE_RATE2CLASS: fill(m, slots, "class", kOutRate, classes); break;
            case SMTNCE_OV1: fill(m, slots, "ether", kInOut, ethers12); break;
            case SMTNCE_RATE1: fill(m, slots, "ether", kInOutRate, ethers12); break;
            case SMTNCE_OV2FE: fill(m, slots, "ether", kInOut, ethers34); break;
            case SMTNCE_RATE2FE: fill(m, slots, "ether", kInOutRate, ethers34); break;
            // With an empty `mine` every slot becomes a filler.
            default: fill(m, slots, m == SMTNCE_OV2PVLAN || m == SMTNCE_RATE2PVLAN ? "portvlan" : "classify",
                          m > SMTNCE_RATE_OFFSET ? kInOutRate : kInOut, {});
            }
        }
        // Stream 3/1 (identifier 512): every class in use.
        uint32_t words[80] = {};
        // Ten words a class: class 2 occupies words[20] to words[29], with 1 in words[20] and
        // 3999999999 in words[21].
        for (int c = 0; c < 8; ++c) {
            words[10 * c] = 1;
            for (int w = 1; w < 10; ++w)
                words[10 * c + w] = 4000000000u - static_cast<uint32_t>(w);
        }
        const int32_t key = 512;
        // Reached only once the store exists, so `ok` ends up true only if both steps succeeded.
        ok = npsim_counter_set(NPSIM_CNT_STREAM, &key, words, 80) == 0;
    }
    ~FullStore() { store.remove([](const char *, int, void *) {}, nullptr); }
};

void command(benchmark::State &state, std::vector<std::string> words)
{
    // Declared before the store, hence released after the store has been removed.
    OneCpu pin;
    FullStore s;
    if (!s.ok) {
        state.SkipWithError("cannot create the maintenance store");
        return;
    }
    words.insert(words.begin(), bin_dir() + "/mossstat");
    const Command c(words);
    const Command baseline = c.as(true_path());
    std::string out;
    // This untimed run is the one that checks the answer's text: the timed runs write to
    // /dev/null, which leaves only their exit status to look at.
    if (run_capture(c, out) != 0 || out.find("<result>OK</result>") == std::string::npos) {
        state.SkipWithError(("mossstat does not answer OK: " + out).c_str());
        return;
    }
    double baseline_seconds = 0;
    for (auto _ : state) {
        int status, baseline_status;
        const double own = run_timed(c, status);
        baseline_seconds += run_timed(baseline, baseline_status);
        if (status != 0 || baseline_status != 0)
            state.SkipWithError("a run failed");
        // Only mossstat's own time is handed over; the baseline run of the same iteration goes
        // into the sum.
        state.SetIterationTime(own);
    }
    set_ops(state, 1);
    // kAvgIterations divides the sum by the iterations: 0.8 s over 1000 of them is reported as
    // 0.0008 s. RatioReporter files it under the benchmark's name with "@baseline" added.
    state.counters["baseline"] = benchmark::Counter(baseline_seconds, benchmark::Counter::kAvgIterations);
}

void stream(benchmark::State &state) { command(state, {"stream", "3/1"}); }
void ether_all(benchmark::State &state) { command(state, {"ether", "all"}); }

#ifdef TARN_BENCH_TCL
/* One call in a loaded interpreter; the baseline is a /bin/true start. */
void tcl_stream(benchmark::State &state)
{
    OneCpu pin;
    FullStore s;
    Tcl_Interp *interp = Tcl_CreateInterp();
    const std::string load = "load " + bin_dir() + "/../lib/tcl/tclmossstat/libtclmossstat.so Tclmossstat";
    // Evaluated left to right: nothing is loaded without a store, and the interpreter's first call
    // happens here, outside the timing.
    if (!s.ok || Tcl_Eval(interp, load.c_str()) != TCL_OK ||
        Tcl_Eval(interp, "tcl_mossstat stream 3/1") != TCL_OK ||
        !strstr(Tcl_GetStringResult(interp), "<result>OK</result>")) {
        state.SkipWithError(("tcl_mossstat does not answer OK: " + std::string(Tcl_GetStringResult(interp))).c_str());
        // The interpreter belongs to this function, so this exit has to delete it too.
        Tcl_DeleteInterp(interp);
        return;
    }
    const Command baseline({true_path(), "stream", "3/1"});
    double baseline_seconds = 0;
    for (auto _ : state) {
        int status;
        const auto t0 = std::chrono::steady_clock::now();
        Tcl_Eval(interp, "tcl_mossstat stream 3/1");
        const auto t1 = std::chrono::steady_clock::now();
        // Started after t1 is taken, so the process start stays out of the Tcl call's time.
        baseline_seconds += run_timed(baseline, status);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    set_ops(state, 1);
    state.counters["baseline"] = benchmark::Counter(baseline_seconds, benchmark::Counter::kAvgIterations);
    Tcl_DeleteInterp(interp);
}
#endif

} // namespace

// The names are the keys that kRatios in bench/main.cpp looks up; a renamed benchmark shows there
// as "(not measured)". Without UseManualTime the baseline runs would count as part of the measured
// time.
void register_mossstat_benchmarks()
{
    benchmark::RegisterBenchmark("mossstat/stream_3_1", stream)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("mossstat/ether_all", ether_all)->UseManualTime()->Unit(benchmark::kMicrosecond);
#ifdef TARN_BENCH_TCL
    benchmark::RegisterBenchmark("mossstat/tcl_stream_3_1", tcl_stream)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
#endif
}

} // namespace bench
