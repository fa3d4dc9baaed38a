// Port operations other families call.
#pragma once

#include "db.h"

namespace tarn::db {

// Clears the run bits of a disabled or blocked port, drops its learned
// entries when learning went off, and tells the NP when the bits changed.
void port_update_npflag(Db &db, PortRec &p);
// Blocks a port whose loop breaker is on and which is not blocked yet.
void block_port_sldbkr(Db &db, PortRec &p);

// Runs `fn(Db&, PortRec&) -> code` on an existing port, on a descriptor
// opened for the call; 102 when there is no such port.
template <class Fn>
uint32_t port_op(int port, Sections s, bool with_np, Fn fn)
{
    return with_own_descriptor(s, with_np, [&](Db &db) {
        PortRec *p = lookup_port(db.cfg, port);
        return p ? uint32_t(fn(db, *p)) : uint32_t(TARNFDB_E_NO_PORT);
    });
}

// The same on a descriptor the caller holds.
template <class Fn>
uint32_t port_op2(tarnfdb_desc *d, int port, Sections s, Fn fn)
{
    return with_descriptor(d, s, [&](Db &db) {
        PortRec *p = lookup_port(db.cfg, port);
        return p ? uint32_t(fn(db, *p)) : uint32_t(TARNFDB_E_NO_PORT);
    });
}

} // namespace tarn::db
