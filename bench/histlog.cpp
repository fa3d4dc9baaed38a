/*
 * Statistics logs, in process: one long-log sample of histlogd over 50
 * counters against the 50 evaluations of Stats_access_main it makes, in the
 * same interpreter; and the CSV export of a full detailed ring (744 clicks,
 * 50 counters) against a plain loop that formats the same values with
 * snprintf and writes them at once.
 */
#include "benchmarks.h"
#include "fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <tcl.h>

#include "histlogd.h"

namespace bench {

namespace {

constexpr uint32_t kCounters = 50;

/* A daemon's state with its segments and an interpreter whose
 * Stats_access_main answers from a cache of readings, as a front end that
 * read the NP's counters in bulk would: the daemon's own work stands out
 * against procedures that do no I/O. */
struct Log {
    histlogd::State *s = nullptr;
    bool ok = false;

    Log()
    {
        s = new histlogd::State();
        memcpy(s->defaults, histlogd::kDefaultValues, sizeof s->defaults);
        Tcl_Interp *interp = Tcl_CreateInterp();
        s->interp = interp;
        Tcl_Eval(interp,
                 "for {set i 1} {$i <= 50} {incr i} {set ::cache(ether,inoctets,$i) [expr {$i * 1000}]}\n"
                 "proc Stats_access_main {g s i} {\n"
                 "    if {![info exists ::cache($g,$s,$i)]} {return \"2 0 0 0 0\"}\n"
                 "    return [format \"0 0 0 %u %u\" 0 $::cache($g,$s,$i)]\n"
                 "}\n"
                 "proc Flush_cache {} {}");
        histlogd::interval_rule(*s, 300);
        s->exp.slots = kCounters;
        s->exp.flags = SLOG_FLAG_CREATED | SLOG_FLAG_LL_RUNNING;
        const uint32_t ll = s->defaults[histlogd::kLLMaxsel], sl = s->defaults[histlogd::kSLMaxsel];
        if (!histlogd::seg_create(*s, SLOG_SEG_CNTL, SLOG_CNTL_SIZE(ll, sl), 0, 0))
            return;
        auto *c = static_cast<slog_cntl_t *>(s->segs[SLOG_SEG_CNTL].addr);
        c->ll_table = sizeof(slog_cntl_t);
        c->sl_table = static_cast<uint32_t>(sizeof(slog_cntl_t) + 92u * ll);
        if (histlogd::create_long(*s) != 0)
            return;
        s->ll_table = static_cast<slog_counter_t *>(calloc(ll, sizeof(slog_counter_t)));
        s->sl_table = static_cast<slog_counter_t *>(calloc(sl, sizeof(slog_counter_t)));
        for (uint32_t i = 0; i < kCounters; ++i) {
            slog_counter_t &d = s->ll_table[i];
            d.flags = SLOG_DEF_INUSE;
            snprintf(d.group, sizeof d.group, "ether");
            snprintf(d.statistic, sizeof d.statistic, "inoctets");
            snprintf(d.index, sizeof d.index, "%u", i + 1);
        }
        ok = true;
    }
    ~Log()
    {
        for (int n = 0; n < SLOG_SEGMENTS; ++n)
            histlogd::seg_remove(*s, n);
        free(s->ll_table);
        free(s->sl_table);
        Tcl_DeleteInterp(static_cast<Tcl_Interp *>(s->interp));
        delete s;
    }
};

void long_sample(benchmark::State &state)
{
    Log log;
    if (!log.ok) {
        state.SkipWithError("cannot create the log segments");
        return;
    }
    for (auto _ : state)
        histlogd::long_sample(*log.s);
    set_ops(state, 1);
}

/* The 50 evaluations alone, words handed over as the daemon hands them. */
void access_only(benchmark::State &state)
{
    Log log;
    if (!log.ok) {
        state.SkipWithError("cannot create the log segments");
        return;
    }
    Tcl_Interp *interp = static_cast<Tcl_Interp *>(log.s->interp);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kCounters; ++i) {
            const slog_counter_t &d = log.s->ll_table[i];
            Tcl_Obj *objv[4] = {Tcl_NewStringObj("Stats_access_main", -1), Tcl_NewStringObj(d.group, -1),
                                Tcl_NewStringObj(d.statistic, -1), Tcl_NewStringObj(d.index, -1)};
            for (Tcl_Obj *o : objv)
                Tcl_IncrRefCount(o);
            Tcl_EvalObjv(interp, 4, objv, TCL_EVAL_GLOBAL);
            for (Tcl_Obj *o : objv)
                Tcl_DecrRefCount(o);
        }
    }
    set_ops(state, 1);
}

/* A full detailed ring: 744 clicks of 50 counters. */
struct FullRing : Log {
    FullRing()
    {
        if (!ok)
            return;
        for (uint32_t k = 1; k <= 744; ++k) {
            for (uint32_t i = 0; i < kCounters; ++i)
                s->ll_table[i].low = k * 1000 + i;
            s->exp.last_sec = 1797588000u + 300 * k;
            histlogd::store_click(*s, SLOG_SEG_LONG, s->ll_table, kCounters, k);
        }
        histlogd::publish(*s);
    }
};

void csv_export(benchmark::State &state)
{
    FullRing ring;
    if (!ring.ok) {
        state.SkipWithError("cannot create the log segments");
        return;
    }
    for (auto _ : state) {
        char *doc = nullptr;
        if (libslog_csv_export(0, "1-50", 31, 3, 0, "bench", "/tmp/bench_histlog.csv", ",", &doc) != 0) {
            state.SkipWithError("the export failed");
            break;
        }
        libslog_free(doc);
    }
    set_ops(state, 1);
}

/* The same rows formatted with snprintf into one buffer, written at once. */
void csv_plain(benchmark::State &state)
{
    static char buf[744 * (32 + 50 * 12)];
    for (auto _ : state) {
        size_t len = 0;
        for (uint32_t k = 744; k >= 1; --k) {
            const time_t t = static_cast<time_t>(1797588000u + 300 * k);
            struct tm tm;
            localtime_r(&t, &tm);
            len += static_cast<size_t>(snprintf(buf + len, sizeof buf - len, "%u,%04d/%02d/%02d %02d:%02d:%02d",
                                                745 - k, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                                tm.tm_hour, tm.tm_min, tm.tm_sec));
            for (uint32_t i = 0; i < kCounters; ++i)
                len += static_cast<size_t>(snprintf(buf + len, sizeof buf - len, ",%.0f", double(k * 1000 + i)));
            buf[len++] = '\n';
        }
        const int fd = open("/tmp/bench_plain.csv", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, buf, len) != static_cast<ssize_t>(len)) {
            state.SkipWithError("cannot write");
            break;
        }
        close(fd);
    }
    set_ops(state, 1);
}

} // namespace

void register_histlog_benchmarks()
{
    configure(benchmark::RegisterBenchmark("histlog/long_sample_50", long_sample));
    configure(benchmark::RegisterBenchmark("histlog/access_50", access_only));
    configure(benchmark::RegisterBenchmark("histlog/csv_export_744x50", csv_export));
    configure(benchmark::RegisterBenchmark("histlog/csv_plain_744x50", csv_plain));
}

} // namespace bench
