/*
 * Linked into tarnconfig_killable, a build of tarnconfig for the sentence
 * kill test only: before main it fixes the library's clock (so that two runs
 * of a sentence write the same bytes) and arms the kill seam at the point
 * $TARN_KILL_AT names; at a normal exit it writes the number of kill points
 * the sentence passed, as decimal text, to the file $TARN_KILL_REPORT.
 */
#include <cstdio>
#include <cstdlib>

#include "tarnfdb_test.h"

namespace {

void no_pause(unsigned) {}
uint32_t fixed_now() { return 1000000; }

void report()
{
    const char *path = getenv("TARN_KILL_REPORT");
    if (!path || !*path)
        return;
    if (FILE *f = fopen(path, "w")) {
        fprintf(f, "%u\n", static_cast<unsigned>(tarnfdb_test_kill_points()));
        fclose(f);
    }
}

__attribute__((constructor)) void arm()
{
    tarnfdb_test_set_clock(no_pause, fixed_now);
    const char *k = getenv("TARN_KILL_AT");
    tarnfdb_test_set_kill_at(k ? static_cast<uint32_t>(strtoul(k, nullptr, 10)) : 0);
    atexit(report);
}

} // namespace
