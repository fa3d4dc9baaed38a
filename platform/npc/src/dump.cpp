// The NP state in readable form: clock and counters, faults, ports,
// physical ports and FDB entries (sorted by FID and MAC). The state is copied
// under the lock and printed from the copy, so a slow reader never holds the
// NP up.

#include <cstdlib>

#include "sim.h"

namespace npsim {
namespace {

const char *type_name(uint8_t t)
{
    switch (t) {
    case 0: return "none";
    case 1: return "ether";
    case 2: return "vif";
    }
    return "other";
}

// Bit 1 of the value means full duplex and bit 0 means 1000, so 0 is also what a port that is down
// shows.
const char *mac_if_name(int32_t m)
{
    switch (m) {
    case 0: return "down or 10/100 half";
    case 1: return "1000 half";
    case 2: return "10/100 full";
    case 3: return "1000 full";
    }
    return "?";
}

// Compares the whole slot byte by byte, so one non-zero field is enough to get a port listed, even
// a port that doesn't exist.
bool blank_port(const npsim_port_t &p)
{
    static const npsim_port_t zero{};
    return memcmp(&p, &zero, sizeof p) == 0;
}

// qsort passes no context to its comparator, so fdb_order reaches the entries through this
// pointer. It must be set before the sort.
const npsim_state_t *g_sorting;  // the copy being sorted

// The sorted items are entry indexes, not entries. FIDs compare as numbers, then MACs byte by byte
// from the first. apply_add keeps one entry per (FID, MAC), so ties don't arise and the order is
// repeatable.
int fdb_order(const void *a, const void *b)
{
    const npsim_fdb_entry_t &x = g_sorting->fdb.entries[*static_cast<const int32_t *>(a)];
    const npsim_fdb_entry_t &y = g_sorting->fdb.entries[*static_cast<const int32_t *>(b)];
    if (x.fid != y.fid)
        return x.fid < y.fid ? -1 : 1;
    return memcmp(x.mac, y.mac, 6);
}

void print_port(FILE *out, int n, const npsim_port_t &p)
{
    // `exists` is tested before `enabled`, so a slot with leftover settings but no port prints as
    // absent.
    fprintf(out, "  %4d  0x%04x  %-5s  %3u  %6u  0x%04x  %4u  0x%04x  %s\n", n, p.p_flag, type_name(p.p_type), p.pri,
            p.phport, p.tagtype, p.pvid, p.fid, !p.exists ? "absent" : p.enabled ? "enabled" : "disabled");
    // Optional settings get a line only when something in them is non-zero, which keeps an
    // ordinary port to one row.
    for (int c = 0; c < 8; ++c) {
        const npsim_policing_t &pol = p.policing[c];
        if (pol.rate || pol.burst || pol.color)
            fprintf(out, "        policing class %d: rate %u burst %u color %d\n", c, pol.rate, pol.burst, pol.color);
    }
    if (p.cos_mask) {
        fprintf(out, "        cosmap mask 0x%02x:", p.cos_mask);
        for (uint32_t v : p.cosmap)
            fprintf(out, " %u", v);
        fputc('\n', out);
    }
    if (p.def_spno || p.def_pri || p.def_color)
        fprintf(out, "        default class: stream %u pri %u color %u\n", p.def_spno, p.def_pri, p.def_color);
    if (p.bw_calc_mode)
        fprintf(out, "        bandwidth calc mode %u\n", p.bw_calc_mode);
    // Bit 0 is the admin state and bit 1 the link, so 1 prints as admin up, link down. With both
    // clear and no other bit set there is no line.
    if (p.hif_state)
        fprintf(out, "        host interface: admin %s, link %s\n", p.hif_state & 0x1 ? "up" : "down",
                p.hif_state & 0x2 ? "up" : "down");
}

void print(FILE *out, const npsim_state_t &st)
{
    fprintf(out, "NP clock: %u ms\n", st.clock_ms);
    fprintf(out, "npc_init calls: %u", st.init_attempts);
    // Below 0 means every later npc_init fails, above 0 counts the failures still to come, and 0
    // adds nothing. The line is ended by the newline that opens the next print.
    if (st.init_fault < 0)
        fprintf(out, " (all further calls fail)");
    else if (st.init_fault > 0)
        fprintf(out, " (the next %d fail)", st.init_fault);
    fprintf(out, "\ncommands sent: %u\n", st.sends);

    fprintf(out, "faults:");
    bool any = false;
    for (const npsim_fault_t &f : st.faults) {
        // A `remaining` of 0 marks a free slot, not a fault.
        if (f.remaining == 0)
            continue;
        any = true;
        // The precision stops the print at the end of the name field, even without a terminator.
        fprintf(out, "\n  %.*s: ", static_cast<int>(sizeof f.name), f.name);
        if (f.remaining < 0)
            fprintf(out, "every send");
        else
            fprintf(out, "next %d send%s", f.remaining, f.remaining == 1 ? "" : "s");
        fprintf(out, ", %s", f.mode == NPSIM_FAULT_CALL ? "call fails" : "bad status");
    }
    fprintf(out, "%s\n", any ? "" : " none");

    // Counts only ports that exist, while the table lists every slot that isn't blank, so it can
    // have more rows than this number.
    int held = 0;
    for (const npsim_port_t &p : st.ports)
        held += p.exists ? 1 : 0;
    fprintf(out, "\nports: %d\n", held);
    fprintf(out, "  port  flags   type   pri  phport  tagtype  pvid  fid     state\n");
    for (int n = 0; n < NPSIM_PORTS; ++n) {
        if (!blank_port(st.ports[n]))
            print_port(out, n, st.ports[n]);
    }

    fprintf(out, "\nphysical ports:\n");
    fprintf(out, "  phport  shaping rate  burst  pause  mac if\n");
    for (int n = 1; n <= NPSIM_PHPORTS; ++n) {
        const npsim_phport_t &p = st.phports[n];
        fprintf(out, "  %6d  %12u  %5u  %5d  %d %s\n", n, p.shaping_rate, p.shaping_burst, p.recept_pause,
                p.mac_if_mode, mac_if_name(p.mac_if_mode));
    }

    fprintf(out, "\nFDB: %u of %d entries\n", st.fdb.count, NPSIM_FDB_CAPACITY);
    fprintf(out, "  fid     mac                flag  npport  npport2  entry       last hit\n");
    // Static, so an array of one index per FDB entry takes no stack. Contents left from an earlier
    // call don't matter, as n starts at 0 and only the first n items are used.
    static int32_t order[NPSIM_FDB_CAPACITY];
    size_t n = 0;
    // Walks the entry table rather than the hash chains, so the listing shows entries in use even
    // if a chain doesn't reach them.
    for (int32_t i = 0; i < NPSIM_FDB_CAPACITY; ++i) {
        if (st.fdb.entries[i].in_use)
            order[n++] = i;
    }
    g_sorting = &st;
    qsort(order, n, sizeof order[0], fdb_order);
    for (size_t k = 0; k < n; ++k) {
        const npsim_fdb_entry_t &e = st.fdb.entries[order[k]];
        char mac[18];
        Text t(mac, sizeof mac);
        t.mac(e.mac);
        fprintf(out, "  0x%04x  %s  0x%02x  %6u  %7u  %10u  %9u\n", e.fid, mac, e.flag, e.npport, e.npport2, e.entry,
                e.last_hit);
    }
    print_vlans(out, st);
    qos_dump(out, st);
    print_classify(out, st);
    print_l3if(out, st);
    print_debug(out, st);
}

}  // namespace
}  // namespace npsim

using namespace npsim;

int npsim_dump(FILE *out)
{
    // The copy lives on the heap and every exit path frees it; free accepts the null of a failed
    // malloc.
    auto *copy = static_cast<npsim_state_t *>(malloc(sizeof(npsim_state_t)));
    if (!copy || !out) {
        free(copy);
        return -1;
    }
    {
        // The inner block ends the Lock's lifetime before printing starts. Only the memcpy runs
        // under it.
        Lock lock;
        if (!lock.ok()) {
            free(copy);
            return -1;
        }
        memcpy(copy, &lock.state(), sizeof *copy);
    }
    print(out, *copy);
    free(copy);
    // A failed flush is reported as -1 even though the state was copied and printed.
    return fflush(out) == 0 ? 0 : -1;
}
