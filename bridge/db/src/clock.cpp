// The clock seam: every pause and wall-clock read of the library goes
// through here, so that tests can replace them.
#include <ctime>
#include <unistd.h>

#include "db.h"
#include "tarnfdb_test.h"

namespace tarn::db {
namespace {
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

} // namespace tarn::db

TARN_EXPORT void tarnfdb_test_set_clock(void (*sleep_fn)(unsigned), uint32_t (*now_fn)(void))
{
    tarn::db::g_sleep = sleep_fn;
    tarn::db::g_now = now_fn;
}
