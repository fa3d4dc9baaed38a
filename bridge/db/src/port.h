// Port operations other families call.
#pragma once

#include "db.h"

namespace tarn::db {

// Clears the run bits of a disabled or blocked port, drops its learned
// entries when learning went off, and tells the NP when the bits changed.
void port_update_npflag(Db &db, PortRec &p);
// Blocks a port whose loop breaker is on and which is not blocked yet.
void block_port_sldbkr(Db &db, PortRec &p);

} // namespace tarn::db
