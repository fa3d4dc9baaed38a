/*
 * The wall clock every program reads its time of day from: the kernel's,
 * or, while the file /run/sntpclock.sim exists, the simulated clock that
 * tests and the main job keep there (see sntp/src/clock.h for the file's
 * lines; only offset_us, frozen, frozen_sec and frozen_usec matter here).
 * Setting and slewing the clock belong to sntpclockd alone.
 */
#pragma once

#include <cstdint>

namespace tarn {

inline constexpr const char *kSimWallClock = "/run/sntpclock.sim";

struct WallTime {
    int64_t sec;
    int32_t usec;
};

WallTime wall_now();

}  // namespace tarn
