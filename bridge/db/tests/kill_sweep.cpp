/*
 * Runs a change once to count its kill points, then again from the same image for each sampled
 * point, killed there, and judges what is left. An image holds both database segments and the NP
 * state, so each run starts alike. A sweep that gets to its end leaves the finished change
 * standing, so the next one can build on it.
 */
#include "kill_sweep.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace tarn::db;

namespace tarn::test {

KillSweep::Image KillSweep::take()
{
    // Sizes follow the capacities in the header, so an image fits only a database of the same
    // capacities.
    const Header &h = db().hdr();
    const size_t cfg = config_bytes(h.cap_port, h.cap_vlan, h.cap_fil);
    const size_t fdb = size_t(h.cap_fil) * sizeof(FilRec);
    const auto *n = reinterpret_cast<const uint8_t *>(npsim_state());
    return {{db().cfg, db().cfg + cfg}, {db().fdb, db().fdb + fdb}, {n, n + npsim_state()->size}};
}

// Back to an image; the segments are copied only when they differ.
void KillSweep::put(const Image &im)
{
    if (!holds(im)) {
        memcpy(db().cfg, im.cfg.data(), im.cfg.size());
        memcpy(db().fdb, im.fdb.data(), im.fdb.size());
    }
    // holds() does not look at the NP, so its state is copied back even when the segments already
    // match.
    memcpy(const_cast<npsim_state_t *>(npsim_state()), im.np.data(), im.np.size());
}

bool KillSweep::holds(const Image &im)
{
    return memcmp(db().cfg, im.cfg.data(), im.cfg.size()) == 0 &&
           memcmp(db().fdb, im.fdb.data(), im.fdb.size()) == 0;
}

bool KillSweep::sampled(uint32_t k, uint32_t n)
{
    // With n = 30 this takes 1, 2, 11, 22, 29 and 30.
    return getenv("TARN_KILL_ALL") != nullptr || k <= 2 || k + 2 > n || k % 11 == 0;
}

void KillSweep::sweep(const char *what, const Runner &run)
{
    SCOPED_TRACE(what);
    const Image before = take();
    uint32_t n = 0;
    const int done = run(0, &n);
    ASSERT_EQ(done, 0) << "the change itself failed";
    const Image after = take();
    ops_++;
    for (uint32_t k = 1; k <= n; k++) {
        if (!sampled(k, n))
            continue;
        put(before);
        // No count is asked for: a killed run does not live to report one.
        const int st = run(k, nullptr);
        ASSERT_EQ(st, SIGKILL) << "not killed at " << k;
        kills_++;
        // The next process in takes the configuration section only (a
        // summary); it must undo a holder of both sections too.
        alarm(20); // a section still held would hang here
        unsigned summary[4];
        const bool entered = tarnfdb_get_summary(summary) == 0;
        alarm(0);
        // Compared only after the summary call, since entering the section is what undoes a
        // half-done change.
        const bool whole = holds(before) || holds(after);
        const std::string verdict = integrity();
        if (!entered || !verdict.empty() || !whole) {
            failures_++;
            ADD_FAILURE() << "killed at " << k << " of " << n << ": "
                          << (!entered ? "no summary"
                              : !whole ? "neither before nor after"
                                       : verdict);
        }
    }
    put(after);
}

void KillSweep::TearDown()
{
    // Must be set before the base TearDown reads it; the integrity check there still runs.
    np_may_differ = true;
    printf("kill sweep: %u operations, %u kill points, %u failures\n", ops_, kills_, failures_);
    DbTest::TearDown();
}

} // namespace tarn::test
