// The clock seam: every pause and wall-clock read of the library goes
// through here, so that tests can replace them.
#pragma once

#include <cstdint>

namespace tarn::db {

void pause_seconds(unsigned s);
uint32_t wall_seconds();
// Replaces the pause and the clock read within this process; null restores
// the real ones.
void set_clock(void (*sleep_fn)(unsigned), uint32_t (*now_fn)(void));

} // namespace tarn::db
