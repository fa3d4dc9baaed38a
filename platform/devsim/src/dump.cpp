// The simulated drivers' state and trace in readable form.

#include <cstring>

#include "state.h"

namespace {

// Indexed by DEVSIM_DEV_*, so the order must follow those numbers.
const char *kDeviceNames[DEVSIM_DEVICES] = {"/dev/wren/0", "/dev/ephy/0", "/dev/mossenv"};

// Only the low two bits count, so a caller may pass a QoS byte shifted right by 3 with the class
// bits still above the colour. For clscol 0x48 (class 2, colour 1) the shift gives 9, and 9 & 3
// picks "green".
const char *colour_name(unsigned colour)
{
    static const char *const names[] = {"default", "green", "yellow", "red"};
    return names[colour & 3];
}

struct Named {
    int index;
    const char *name;
};

// Table order is print order. A statistics word without an entry here is not shown, even when it
// is nonzero.
constexpr Named kStatNames[] = {
    {DEVSIM_ST_FBQ_BUSY, "fbq busy"},       {DEVSIM_ST_IBTX_BUSY, "ib tx busy"},
    {DEVSIM_ST_IBRX_BUSY, "ib rx busy"},    {DEVSIM_ST_OOBTX_BUSY, "oob tx busy"},
    {DEVSIM_ST_OOBRX_BUSY, "oob rx busy"},  {DEVSIM_ST_IBRX_DISC, "ib rx discards"},
    {DEVSIM_ST_IBTX_DISC, "ib tx discards"}, {DEVSIM_ST_FBQ_COUNT, "fbq count"},
    {DEVSIM_ST_IBTX_COUNT, "ib tx count"},  {DEVSIM_ST_IBRX_COUNT, "ib rx count"},
    {DEVSIM_ST_OOBTX_COUNT, "oob tx count"}, {DEVSIM_ST_OOB0RX_COUNT, "oob0 rx count"},
    {DEVSIM_ST_OOB1RX_COUNT, "oob1 rx count"}, {DEVSIM_ST_OOB2RX_COUNT, "oob2 rx count"},
    {DEVSIM_ST_LASTDOWN, "last down"},      {DEVSIM_ST_DOWNCOUNT, "down count"},
    {DEVSIM_ST_DOWNPEAK, "down peak"},
};

// A chosen few of the parameter words; unlike the statistics, these are printed even when zero.
constexpr Named kParamNames[] = {
    {DEVSIM_PA_DEBUG, "debug"},          {DEVSIM_PA_RXCNTMAX, "rxcntmax"},
    {DEVSIM_PA_RXCNTAVE, "rxcntave"},    {DEVSIM_PA_KAINTERVAL, "kainterval"},
    {DEVSIM_PA_UP_WAIT, "up_wait"},      {DEVSIM_PA_DOWN_VAL, "down_val"},
    {DEVSIM_PA_UP_VAL, "up_val"},        {DEVSIM_PA_KASTAMP, "kastamp"},
};

} // namespace

extern "C" int devsim_dump(FILE *out)
{
    // A private copy, so the lock is held for one memcpy and not while writing to `out`, which may
    // block. The state has no pointers, so the byte copy is complete. It takes roughly 35 KB of
    // stack.
    devsim_state_t st;
    {
        devsim::Lock lock;
        if (!lock.state())
            return -1;
        std::memcpy(&st, lock.state(), sizeof st);
    }
    fprintf(out, "vifs:\n");
    for (int i = 0; i < DEVSIM_VIFS; ++i) {
        const devsim_vif_t &v = st.vifs[i];
        if (!v.exists)
            continue;
        if (v.mapped)
            fprintf(out, "  vif %d: blade %u, NP port %u, hash %u", i, v.blade, v.npport,
                    devsim_port_hash(v.blade, v.npport));
        else
            fprintf(out, "  vif %d: not mapped", i);
        fprintf(out, ", rx %u, tx %u\n", v.rx, v.tx);
    }
    fprintf(out, "QoS maps:\n");
    for (int v = 0; v < DEVSIM_QOS_VIFS; ++v)
        for (int p = 0; p < DEVSIM_QOS_PRIS; ++p) {
            const devsim_qos_t &q = st.qos[v][p];
            // A deleted entry is all zero and is skipped. The default entry (class 0, colour 1,
            // stream 0) has clscol 8, so it is still listed.
            if (q.clscol || q.stream)
                fprintf(out, "  vif %d priority %d: stream %u, class %u, colour %s\n", v, p,
                        q.stream, q.clscol >> 5, colour_name(q.clscol >> 3));
        }
    fprintf(out, "bridge ports:\n");
    for (int p = 1; p < DEVSIM_NPPORTS; ++p)
        if (st.bpstate[p])
            fprintf(out, "  NP port %d: admin %s, link %s\n", p,
                    st.bpstate[p] & DEVSIM_BP_ADMIN_UP ? "up" : "down",
                    st.bpstate[p] & DEVSIM_BP_LINK_UP ? "up" : "down");
    fprintf(out, "PHY status words:");
    for (int p = 0; p < DEVSIM_PHYS; ++p)
        fprintf(out, " %d:0x%04x", p + 1, st.phy[p]);
    fprintf(out, "\nCPU info: %u %u\n", st.cpuinfo[0], st.cpuinfo[1]);
    fprintf(out, "statistics:");
    // Becomes a comma after the first nonzero counter, so skipped ones leave no stray separators.
    const char *sep = " ";
    for (const Named &n : kStatNames)
        if (st.stats[n.index]) {
            fprintf(out, "%s%s %u", sep, n.name, st.stats[n.index]);
            sep = ", ";
        }
    fprintf(out, "\nparameters:");
    for (const Named &n : kParamNames)
        fprintf(out, " %s %u", n.name, st.params[n.index]);
    fprintf(out, "\ncharacter devices:\n");
    for (int t = 0; t < DEVSIM_CDEV_TYPES; ++t)
        for (int n = 0; n < DEVSIM_CDEV_NUMS; ++n) {
            const devsim_cdev_t &c = st.cdev[t][n];
            // An idle device with a queue maximum of 64 is left out; a changed maximum or any
            // nonzero counter lists it.
            if (c.rqcntmax != 64 || c.rqdisccnt || c.rqokcnt || c.rqcnt)
                fprintf(out, "  type %d number %d: queue maximum %u, discarded %u, ok %u, queued %u\n",
                        t, n, c.rqcntmax, c.rqdisccnt, c.rqokcnt, c.rqcnt);
        }
    fprintf(out, "faults:\n");
    for (const devsim_fault_t &f : st.faults) {
        // A negative count never runs out; zero marks a free slot and prints nothing.
        if (f.remaining < 0)
            fprintf(out, "  0x%08x: errno %d on every request\n", f.code, f.error);
        else if (f.remaining > 0)
            fprintf(out, "  0x%08x: errno %d on the next %d\n", f.code, f.error, f.remaining);
    }
    fprintf(out, "requests served: %u\n", st.trace_total);
    return 0;
}

extern "C" int devsim_trace_dump(FILE *out)
{
    const uint32_t total = devsim_trace_count();
    // Oldest entry still kept: with 300 requests served, printing starts at 44. The test keeps the
    // unsigned subtraction from wrapping when fewer were served.
    const uint32_t first = total > DEVSIM_TRACE_SLOTS ? total - DEVSIM_TRACE_SLOTS : 0;
    for (uint32_t i = first; i < total; ++i) {
        devsim_trace_entry_t t;
        // The count and each entry are fetched by separate calls, so a request served in between
        // can overwrite an old entry, or a reset can remove it; such an entry is skipped.
        if (devsim_trace_get(i, &t) != 0)
            continue;
        fprintf(out, "%u %s 0x%08x size %u%s:", t.seq,
                t.device < DEVSIM_DEVICES ? kDeviceNames[t.device] : "?", t.code, t.size,
                t.swapped ? " swapped" : "");
        // `size` is the whole block's length, but only its first 16 bytes are kept. They print in
        // the caller's byte order, which is why the line carries the "swapped" mark.
        for (unsigned b = 0; b < t.size && b < DEVSIM_TRACE_BYTES; ++b)
            fprintf(out, " %02x", t.head[b]);
        if (t.result < 0)
            fprintf(out, " -> errno %d\n", t.error);
        else
            fprintf(out, " -> ok\n");
    }
    return 0;
}
