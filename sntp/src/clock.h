// The one way sntpclockd reads, sets and slews the clock, and sleeps.
//
// On the appliance these are the kernel's calls. When the file kSimClockPath
// exists, a simulated clock answers instead and the host's clock is never
// touched: tests and the main job create that file. The simulated clock is
// the host's clock plus an offset, or a frozen time; a set moves it, a slew
// is only recorded (its amount and count), and a sleep between polls
// records its length and lasts a short real time. The file is a few "name value" lines that a
// test may write before a run and read afterwards:
//
//   offset_us N     simulated - host time, microseconds
//   frozen 0|1      1: the clock stands at frozen_sec.frozen_usec
//   frozen_sec N
//   frozen_usec N
//   slew_us N       the pending single-shot slew, microseconds
//   slews N         number of slews handed over
//   sets N          number of sets
//   sleep_last N    the length of the last sleep asked for, seconds
//   sleeps N        number of sleeps
//   sleep_ms N      how long a sleep really lasts (default 100 ms)
#pragma once

#include "ntptime.h"
#include "tarn/wallclock.h"

#include <cstdint>

namespace sntp::clock {

inline constexpr const char *kSimClockPath = tarn::kSimWallClock;

struct SimState {
    int64_t offset_us = 0;
    int64_t frozen = 0;
    int64_t frozen_sec = 0;
    int64_t frozen_usec = 0;
    int64_t slew_us = 0;
    int64_t slews = 0;
    int64_t sets = 0;
    int64_t sleep_last = 0;
    int64_t sleeps = 0;
    int64_t sleep_ms = 100;
};

// Reads and writes the simulated clock's file (false when it cannot).
bool sim_read(const char *path, SimState *s);
bool sim_write(const char *path, const SimState &s);

// The current time.
Time now();
// Sets the clock. 0, or -1 with errno set.
int set(Time t);
// Hands the kernel a single-shot offset adjustment (replacing what remains
// of the last one). 0, or -1 with errno set.
int slew(int64_t usec);
// How long, in milliseconds, to wait for a sleep of `seconds` between polls
// (the simulated clock records the seconds and answers its short sleep).
int64_t sleep_ms(int64_t seconds);

}  // namespace sntp::clock
