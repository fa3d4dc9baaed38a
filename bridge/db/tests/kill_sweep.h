// Kill sweeps: a change run to its end once, then from the same starting
// state once per kill point, killed there (SIGKILL). After each kill the
// next process must enter a section at once, the integrity walker must
// accept the database, and the database must be byte for byte as before
// the change or as after it.
//
// A sweep samples the kill points (the first two, the last two and every
// 11th); TARN_KILL_ALL=1 takes every one (scripts/kill-sweep).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fixture.h"

namespace tarn::test {

class KillSweep : public DbTest {
protected:
    // Runs the change, killed at point k (0: never); answers 0 when it ran
    // to its end (and through `points` how many points it passed), the
    // signal that ended it, or -1 for any other end.
    using Runner = std::function<int(uint32_t k, uint32_t *points)>;

    void sweep(const char *what, const Runner &run);
    void TearDown() override;

    // Both segments and the simulated NP, copied.
    struct Image {
        std::vector<uint8_t> cfg, fdb, np;
    };
    Image take();
    void put(const Image &im);
    // Whether the database (both segments) is byte for byte the image's.
    bool holds(const Image &im);
    // Whether sweep() samples kill point k of n.
    static bool sampled(uint32_t k, uint32_t n);
    // What a sweep found, for the summary line.
    void count(bool killed, bool failed)
    {
        kills_ += killed;
        failures_ += failed;
    }

private:
    uint32_t ops_ = 0, kills_ = 0, failures_ = 0;
};

} // namespace tarn::test
