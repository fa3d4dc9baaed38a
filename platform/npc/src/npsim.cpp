// The simulated NP's test interface: reset, state, clock, FDB hit times,
// npc_init counters. Trace and fault functions live in trace.cpp and
// fault.cpp, the state printer in dump.cpp.

#include "sim.h"

// Layouts of the shared state (the same on the host and on the appliance).
static_assert(sizeof(npsim_policing_t) == 12);
static_assert(offsetof(npsim_port_t, exists) == 0);
static_assert(offsetof(npsim_port_t, enabled) == 4);
static_assert(offsetof(npsim_port_t, p_flag) == 8);
static_assert(offsetof(npsim_port_t, p_type) == 12);
static_assert(offsetof(npsim_port_t, pri) == 13);
static_assert(offsetof(npsim_port_t, phport) == 14);
static_assert(offsetof(npsim_port_t, tagtype) == 16);
static_assert(offsetof(npsim_port_t, pvid) == 18);
static_assert(offsetof(npsim_port_t, fid) == 20);
static_assert(offsetof(npsim_port_t, policing) == 24);
// Eight policers of 12 bytes follow offset 24, so this is 24 + 96 = 120.
static_assert(offsetof(npsim_port_t, cos_mask) == 120);
static_assert(offsetof(npsim_port_t, cosmap) == 124);
// The CoS map's eight words start at 124 and take 32 bytes, which gives 156.
static_assert(offsetof(npsim_port_t, def_spno) == 156);
static_assert(offsetof(npsim_port_t, def_pri) == 160);
static_assert(offsetof(npsim_port_t, def_color) == 164);
static_assert(offsetof(npsim_port_t, bw_calc_mode) == 168);
static_assert(sizeof(npsim_port_t) == 172);
static_assert(offsetof(npsim_phport_t, mac_if_mode) == 8);
static_assert(offsetof(npsim_phport_t, recept_pause) == 12);
static_assert(sizeof(npsim_phport_t) == 16);
static_assert(offsetof(npsim_fdb_entry_t, flag) == 1);
static_assert(offsetof(npsim_fdb_entry_t, fid) == 2);
static_assert(offsetof(npsim_fdb_entry_t, mac) == 4);
static_assert(offsetof(npsim_fdb_entry_t, npport) == 10);
static_assert(offsetof(npsim_fdb_entry_t, entry) == 12);
static_assert(offsetof(npsim_fdb_entry_t, last_hit) == 16);
static_assert(offsetof(npsim_fdb_entry_t, npport2) == 20);
static_assert(offsetof(npsim_fdb_entry_t, next) == 24);
static_assert(sizeof(npsim_fdb_entry_t) == 28);
static_assert(offsetof(npsim_fdb_t, buckets) == 8);
static_assert(offsetof(npsim_fdb_t, entries) == 8 + 4 * NPSIM_FDB_BUCKETS);
static_assert(offsetof(npsim_trace_entry_t, part) == 4);
static_assert(offsetof(npsim_trace_entry_t, nparts) == 6);
static_assert(offsetof(npsim_trace_entry_t, text) == 12);
static_assert(sizeof(npsim_trace_entry_t) == 192);
static_assert(sizeof(npsim_fault_t) == 32);
static_assert(offsetof(npsim_state_t, clock_ms) == 12);
static_assert(offsetof(npsim_state_t, init_fault) == 20);
static_assert(offsetof(npsim_state_t, trace_total) == 28);
static_assert(offsetof(npsim_state_t, faults) == 32);
static_assert(offsetof(npsim_state_t, fdb) == 32 + 32 * NPSIM_FAULTS);
static_assert(offsetof(npsim_state_t, phports) == offsetof(npsim_state_t, ports) + 172 * NPSIM_PORTS);
static_assert(offsetof(npsim_state_t, trace) % 4 == 0);
// FDB slot numbers have to fit an int, as fdb_lookup returns them that way and uses negative
// values for "not held". Port 74 is the last one that the bridge numbers up to 164 reach.
static_assert(NPSIM_FDB_CAPACITY < 0x7FFFFFFF && NPSIM_PORTS <= 75);

using namespace npsim;

int npsim_reset(void)
{
    Lock lock;
    if (!lock.ok())
        return -1;
    // The clock, the trace count and the init counter go back to zero along with the tables.
    state_reset(lock.state());
    return 0;
}

// The lock is released on return, but the pointer stays on the live state and is no snapshot. A
// caller that needs a steady view has to see that no command runs meanwhile.
const npsim_state_t *npsim_state(void)
{
    Lock lock;  // initialises a blank segment
    return lock.ok() ? &lock.state() : nullptr;
}

uint32_t npsim_init_attempts(void)
{
    Lock lock;
    // Zero stands both for no attempts and for a segment or lock that could not be had.
    return lock.ok() ? lock.state().init_attempts : 0;
}

uint32_t npsim_clock(void)
{
    Lock lock;
    return lock.ok() ? lock.state().clock_ms : 0;
}

uint32_t npsim_clock_advance(uint32_t ms)
{
    Lock lock;
    if (!lock.ok())
        return 0;
    // Answers the new time. The clock is 32 bits wide and wraps: 0xFFFFFFFF advanced by 2 gives 1.
    return lock.state().clock_ms += ms;
}

// The time is stored as given, before or after the clock, so an entry can be made to look old
// without moving the clock for everything else. -1 covers a missing entry, a null address and a
// failed lock alike.
int npsim_fdb_set_hit(uint16_t fid, const uint8_t mac[6], uint32_t time_ms)
{
    Lock lock;
    if (!lock.ok() || !mac)
        return -1;
    npsim_fdb_t &fdb = lock.state().fdb;
    int i = fdb_lookup(fdb, fid, mac);
    if (i < 0)
        return -1;
    fdb.entries[i].last_hit = time_ms;
    return 0;
}

int npsim_port_hif_state(uint16_t npport, uint8_t state)
{
    Lock lock;
    if (!lock.ok() || npport >= NPSIM_PORTS)
        return -1;
    npsim_port_t &p = lock.state().ports[npport];
    // A port in range that the NP does not hold answers 1, apart from the -1 for a bad number or a
    // failed lock.
    if (!p.exists)
        return 1;
    p.hif_state = state;
    return 0;
}

// The result points into the shared FDB and is used after the lock is gone, so later commands can
// change what it shows.
const npsim_fdb_entry_t *npsim_fdb_find(uint16_t fid, const uint8_t mac[6])
{
    Lock lock;
    if (!lock.ok() || !mac)
        return nullptr;
    const npsim_fdb_t &fdb = lock.state().fdb;
    int i = fdb_lookup(fdb, fid, mac);
    return i < 0 ? nullptr : &fdb.entries[i];
}
