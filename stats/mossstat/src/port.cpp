// The target port: a bridge port's counters and its eight classify classes.

#include <cstring>

#include "ms.h"

namespace ms {
namespace {

// Reads a bridge port's counters from the NP and either prints them or copies them into a caller's
// structure. ms_port parses the words and picks the full or the octet-only form. The full form
// takes class octets and rates from the maintenance queries, the octet-only form prints the
// reply's 32-bit counts. Replies are read through np.cmd(), so they are used while np is alive.
// kExcludeClass in the shared ms_flags drops the class section from both forms.
unsigned long ul(uint32_t v) { return static_cast<unsigned long>(v); }

// One class of the C-callable interface.
int fill_class(int port, int cls, const npc_class_statis_t &c, mossstat_classify_t *out)
{
    mainte_query_t q;
    ms_key(q, "classify", "inoctets", c.inOctets, "%d/%d", port, cls);
    if (libsmtnce_get_mainteVal(&q) < 0)
        return MOSSSTAT_E_MAINTE;
    // Both halves are taken from the query, not from c.inOctets, so that they belong to one value.
    // They are read before the rate query, which reuses q and answers in the same q.u.
    out->inOctets = q.u.value.low;
    out->inFrames = c.inFrames;
    out->inDiscards = c.inDiscards;
    out->inOctetsHigh = q.u.value.high;
    std::strcpy(q.statistic, "inrate");
    if (libsmtnce_get_throughput(&q) < 0)
        return MOSSSTAT_E_MAINTE;
    out->rateS = ms_rate_word(q.u.rate_short);
    out->rateL = ms_rate_word(q.rate_long);
    return 0;
}

}  // namespace

int ms_port(int argc, Args argv, Doc &d, int print)
{
    if (argc < 1)
        return MOSSSTAT_E_PARAM;
    int port = 0;
    if (!ms_read_int(argv[0], &port))
        return MOSSSTAT_E_PARAM;
    // The order of the options matters: "exclude_class octet_only" applies both, but after
    // "octet_only" no further word is looked at.
    int next = 1;
    if (argc > next && std::strcmp(argv[next], "exclude_class") == 0) {
        ms_flags |= kExcludeClass;
        ++next;
    }
    if (argc > next && std::strcmp(argv[next], "octet_only") == 0)
        return ms_port_get_octet_only(port, d, print);
    return ms_port_get_statis(port, d, print, nullptr);
}

int ms_port_get_statis(int port, Doc &d, int print, const Fill *fill)
{
    // Without printing a Fill is required: sel 1 asks for the whole port, sel 2 for one class. Bad
    // selectors are turned away before the NP is asked. When printing, fill is not used and may be
    // null.
    if (!print && (!fill || fill->sel < 1 || fill->sel > 2))
        return MOSSSTAT_E_PARAM;
    if (!print && fill->sel == 2 && (fill->cls < 0 || fill->cls > 7))
        return MOSSSTAT_E_PARAM;
    NpCall np;
    if (int e = np.open())
        return e;
    // A null cmd() means that no command could be made; otherwise the exchange itself failed.
    if (np.send(npc_mk_get_port_statis(port)) != 0)
        return np.cmd() ? MOSSSTAT_E_IO : MOSSSTAT_E_NORES;
    const npc_port_statis_t *p = nullptr;
    const npc_class_statis_t *c = nullptr;
    if (npc_rd_get_port_statis(np.cmd(), &p, &c) != 0 || !p || !c)
        return MOSSSTAT_E_IO;
    if (!print) {
        if (fill->sel == 1) {
            // The raw copy needs both structures to list the same fields in the same order; the
            // assertion checks their size only.
            static_assert(sizeof(mossstat_bport_t) == sizeof(npc_port_statis_t));
            std::memcpy(fill->out, p, sizeof *p);
            return 0;
        }
        return fill_class(port, fill->cls, c[fill->cls], static_cast<mossstat_classify_t *>(fill->out));
    }
    d.begin(1, "data");
    d.begin(2, "port");
    d.value(3, "number", Type::int_, "%d", port);
    d.begin(3, "receive");
    d.value(4, "inDisable", Type::counter, "%lu", ul(p->inDisable));
    d.value(4, "inNoforward", Type::counter, "%lu", ul(p->inNoforward));
    d.value(4, "inAFType", Type::counter, "%lu", ul(p->inAFType));
    d.value(4, "inDiscards", Type::counter, "%lu", ul(p->inDiscards));
    d.begin(4, "otherVLAN");
    d.value(5, "inOctets", Type::counter, "%lu", ul(p->otherVlanInOctets));
    d.value(5, "inFrames", Type::counter, "%lu", ul(p->otherVlanInFrames));
    d.value(5, "inDiscards", Type::counter, "%lu", ul(p->otherVlanInDiscards));
    d.end();
    if (!(ms_flags & kExcludeClass)) {
        d.begin(4, "classes");
        for (int cls = 0; cls < 8; ++cls) {
            d.begin(5, "class");
            d.value(6, "number", Type::int_, "%d", cls);
            mainte_query_t q;
            ms_key(q, "classify", "inoctets", c[cls].inOctets, "%d/%d", port, cls);
            // One class without an answer fails the whole call, so no document is reported as good
            // with a class missing.
            if (!ms_print_value(d, 6, "inOctets", "inOctetsHL", q) ||
                !ms_print_rates(d, 5, "inRateS", "inRateL", q, "inrate", "%1.0f"))
                return MOSSSTAT_E_IO;
            d.value(6, "inFrames", Type::counter, "%lu", ul(c[cls].inFrames));
            d.value(6, "inDiscards", Type::counter, "%lu", ul(c[cls].inDiscards));
            d.end();
        }
        d.end();
    }
    d.end();
    d.begin(3, "transmit");
    d.value(4, "outDisable", Type::counter, "%lu", ul(p->outDisable));
    d.value(4, "outNoforward", Type::counter, "%lu", ul(p->outNoforward));
    d.begin(4, "otherVLAN");
    d.value(5, "outDiscards", Type::counter, "%lu", ul(p->otherVlanOutDiscards));
    d.end();
    d.end();
    d.end();
    d.end();
    return 0;
}

int ms_port_get_octet_only(int port, Doc &d, int print)
{
    NpCall np;
    if (int e = np.open())
        return e;
    if (np.send(npc_mk_get_port_statis_octet(port)) != 0)
        return np.cmd() ? MOSSSTAT_E_IO : MOSSSTAT_E_NORES;
    const uint32_t *octets = nullptr;
    if (npc_rd_get_port_statis_octet(np.cmd(), &octets) != 0 || !octets)
        return MOSSSTAT_E_IO;
    // Tested after the exchange, so a call without printing still reports whether the NP answered.
    if (!print)
        return 0;
    // Classes of 4294967295 and 1 octets, for example, add up to 0.
    uint32_t sum = 0;  // wraps at 32 bits
    for (int cls = 0; cls < 8; ++cls)
        sum += octets[cls];
    d.begin(1, "data");
    d.begin(2, "port");
    d.value(3, "number", Type::int_, "%d", port);
    d.begin(3, "receive");
    d.value(4, "inOctets", Type::counter, "%lu", ul(sum));
    // The sum above covers all eight classes even when they are not listed.
    if (!(ms_flags & kExcludeClass)) {
        d.begin(4, "classes");
        for (int cls = 0; cls < 8; ++cls) {
            d.begin(5, "class");
            d.value(6, "number", Type::int_, "%d", cls);
            d.value(6, "inOctets", Type::counter, "%lu", ul(octets[cls]));
            d.end();
        }
        d.end();
    }
    d.end();
    d.end();
    d.end();
    return 0;
}

}  // namespace ms
