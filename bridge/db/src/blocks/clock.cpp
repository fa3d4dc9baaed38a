// The clock seam (see clock.h).
#include <ctime>
#include <unistd.h>

#include "blocks/clock.h"

namespace tarn::db {
namespace {
// Each pointer is tested on its own at every call, so a null one falls back to the real sleep or
// time while the other stays replaced.
void (*g_sleep)(unsigned) = nullptr;
uint32_t (*g_now)(void) = nullptr;
} // namespace

void pause_seconds(unsigned s)
{
    if (g_sleep)
        g_sleep(s);
    else
        sleep(s);
}

uint32_t wall_seconds()
{
    return g_now ? g_now() : static_cast<uint32_t>(time(nullptr));
}

void set_clock(void (*sleep_fn)(unsigned), uint32_t (*now_fn)(void))
{
    g_sleep = sleep_fn;
    g_now = now_fn;
}

} // namespace tarn::db
