/* The benchmark families and the settings they share. */
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

/* Wall-clock time (a spawned child's time is not the caller's CPU time), in
 * microseconds. */
inline void configure(benchmark::internal::Benchmark *b)
{
    b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

void register_command_benchmarks(); /* commands.cpp */
void register_library_benchmarks(); /* library.cpp */
void register_fdb_benchmarks();     /* fdb.cpp */
void register_stream_benchmarks();  /* streams.cpp */
void register_dump_benchmarks();    /* dump.cpp */
void register_show_benchmarks();    /* show.cpp */
void register_boot_replay_benchmarks(); /* boot_replay.cpp */
void register_device_benchmarks();      /* devices.cpp */
void register_link_benchmarks();   /* link.cpp */
void register_perfmon_benchmarks();     /* perfmon.cpp */
void register_ifwatchd_benchmarks();    /* ifwatchd.cpp */
void register_perfmon_benchmarks();     /* perfmon.cpp */
void register_mossstat_benchmarks();    /* mossstat.cpp */
void register_histlog_benchmarks();     /* histlog.cpp */

} // namespace bench
