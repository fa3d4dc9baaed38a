/*
 * Reads and changes the clock that sntpclockd works with. set, slew and sleep_ms first look for
 * the simulated clock's file; only without it do they use settimeofday, adjtimex or the full
 * length. With it, sim_update reads the state, applies the change and writes it back, so the
 * simulated state lives in the file between calls. now takes its reading from tarn::wall_now
 * instead.
 */
#include "clock.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <sys/timex.h>
#include <unistd.h>

#include "tarn/wallclock.h"

namespace sntp::clock {

namespace {

struct Field {
    const char *name;
    int64_t SimState::*member;
};

// sim_read and sim_write both walk this table, so a SimState member without a row here is lost at
// the next update.
constexpr Field kFields[] = {
    {"offset_us", &SimState::offset_us}, {"frozen", &SimState::frozen},
    {"frozen_sec", &SimState::frozen_sec}, {"frozen_usec", &SimState::frozen_usec},
    {"slew_us", &SimState::slew_us},     {"slews", &SimState::slews},
    {"sets", &SimState::sets},           {"sleep_last", &SimState::sleep_last},
    {"sleeps", &SimState::sleeps},       {"sleep_ms", &SimState::sleep_ms},
};

bool simulated()
{
    return access(kSimClockPath, F_OK) == 0;
}

Time host_now()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return Time{static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec / 1000)};
}

// Reads the file, applies `change` and writes it back.
template <typename F> int sim_update(F change)
{
    SimState s;
    if (!sim_read(kSimClockPath, &s))
        return -1;
    change(s);
    return sim_write(kSimClockPath, s) ? 0 : -1;
}

}  // namespace

bool sim_read(const char *path, SimState *s)
{
    FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return false;
    *s = SimState{};
    char name[32];
    int64_t value;
    // Reading stops at the first pair that does not parse. Unknown names are skipped, a repeated
    // name keeps its last value and a missing one its default.
    while (std::fscanf(f, "%31s %" SCNd64, name, &value) == 2)
        for (const Field &field : kFields)
            if (std::strcmp(field.name, name) == 0)
                s->*field.member = value;
    std::fclose(f);
    return true;
}

bool sim_write(const char *path, const SimState &s)
{
    // A new file renamed over the old one, so a reader never sees half.
    char tmp[256];
    std::snprintf(tmp, sizeof tmp, "%s.%d", path, static_cast<int>(getpid()));
    FILE *f = std::fopen(tmp, "w");
    if (f == nullptr)
        return false;
    for (const Field &field : kFields)
        std::fprintf(f, "%s %" PRId64 "\n", field.name, s.*field.member);
    // fclose flushes, so a failed write can still show here, before the old file is replaced.
    bool ok = std::fclose(f) == 0 && std::rename(tmp, path) == 0;
    if (!ok)
        std::remove(tmp);
    return ok;
}

Time now()
{
    // The same reading every program stamps times with (tarn/wallclock.h).
    const tarn::WallTime w = tarn::wall_now();
    return Time{w.sec, w.usec};
}

int set(Time t)
{
    if (simulated())
        return sim_update([&](SimState &s) {
            if (s.frozen) {
                s.frozen_sec = t.sec;
                s.frozen_usec = t.usec;
            } else {
                // Kept as a difference so the simulated clock runs on: host time 1000 s and t
                // 1005.5 s give 5500000.
                s.offset_us = to_usec(t) - to_usec(host_now());
            }
            ++s.sets;
        });
    struct timeval tv{static_cast<time_t>(t.sec), static_cast<suseconds_t>(t.usec)};
    return settimeofday(&tv, nullptr);
}

int slew(int64_t usec)
{
    if (simulated())
        return sim_update([&](SimState &s) {
            s.slew_us = usec;
            ++s.slews;
        });
    struct timex tx;
    std::memset(&tx, 0, sizeof tx);
    tx.modes = ADJ_OFFSET_SINGLESHOT;
    tx.offset = static_cast<long>(usec);
    return adjtimex(&tx) < 0 ? -1 : 0;
}

int64_t sleep_ms(int64_t seconds)
{
    if (simulated()) {
        // This answer stands when the file cannot be read and the lambda never runs.
        int64_t ms = 100;
        sim_update([&](SimState &s) {
            s.sleep_last = seconds;
            ++s.sleeps;
            ms = s.sleep_ms;
        });
        return ms;
    }
    return seconds * 1000;
}

}  // namespace sntp::clock
