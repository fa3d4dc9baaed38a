// Creating the database: both segments at the capacities given (ports,
// VLANs, forwarding entries), every record on its table's free list, the
// four phports in use, and the semaphores (created with value 1 when
// missing). 0 on success, -1 on failure.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace tarn::db {

int init(const int caps[3]);

} // namespace tarn::db
