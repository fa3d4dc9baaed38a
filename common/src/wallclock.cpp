/*
 * Reads the real-time clock as microseconds and, when the file at kSimWallClock opens, adds its
 * offset or, if frozen is non-zero, returns its fixed time instead.
 */
#include "tarn/wallclock.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tarn {

WallTime wall_now()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    int64_t us = int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
    if (FILE *f = fopen(kSimWallClock, "re")) {
        int64_t offset = 0, frozen = 0, fsec = 0, fusec = 0, value;
        char name[32];
        while (fscanf(f, "%31s %" SCNd64, name, &value) == 2) {
            if (strcmp(name, "offset_us") == 0)
                offset = value;
            else if (strcmp(name, "frozen") == 0)
                frozen = value;
            else if (strcmp(name, "frozen_sec") == 0)
                fsec = value;
            else if (strcmp(name, "frozen_usec") == 0)
                fusec = value;
        }
        fclose(f);
        us = frozen ? fsec * 1000000 + fusec : us + offset;
    }
    int64_t sec = us / 1000000, rem = us % 1000000;
    // Division truncates toward zero, so times before the epoch leave a negative remainder: us =
    // -1 gives sec 0, rem -1, corrected to sec -1, rem 999999.
    if (rem < 0) {
        rem += 1000000;
        sec -= 1;
    }
    return WallTime{sec, static_cast<int32_t>(rem)};
}

}  // namespace tarn
