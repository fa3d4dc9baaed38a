// Checks of a live database: the integrity walker over both segments.
// They read only, and run inside both critical sections.
#pragma once

#include "blocks/db.h"

namespace tarn::db {

// Checks the invariants listed in tarnfdb_test.h; false with the first
// broken one described in `msg` (zero-terminated when len > 0).
bool check_integrity(Db &db, char *msg, int len);

} // namespace tarn::db
