// The target ether: an Ethernet port's counters, or the octets of a range.

#include <cstring>

#include "ms.h"

namespace ms {
namespace {

struct Word {
    const char *name;
    std::size_t offset;
};
// Name and offset come from the same field, so the element printed is spelled exactly like the
// structure's member.
#define MS_WORD(f) Word{#f, offsetof(npc_ph_statis_t, f)}
// The order here is the order of the elements in the document. The octet counters are left out
// because they go through a maintenance query first.
constexpr Word kReceive[] = {MS_WORD(inFrames),    MS_WORD(inMCastFrames), MS_WORD(inBCastFrames),
                             MS_WORD(inDiscards),  MS_WORD(inAlignment),   MS_WORD(inLengthErr),
                             MS_WORD(inFCSErr),    MS_WORD(inOversize),    MS_WORD(inUndersize),
                             MS_WORD(inFragment),  MS_WORD(inJabber)};
constexpr Word kTransmit[] = {MS_WORD(outFrames),          MS_WORD(outMCastFrames),
                              MS_WORD(outBCastFrames),     MS_WORD(outDiscards),
                              MS_WORD(outErrors),          MS_WORD(outCollisionFrames),
                              MS_WORD(outExcessiveCollisions), MS_WORD(outLateCollisions)};
#undef MS_WORD

uint32_t word_at(const npc_ph_statis_t &s, std::size_t offset)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const char *>(&s) + offset, sizeof v);
    return v;
}

// One port's element; false when a maintenance query failed (the port's
// open elements are closed then).
bool print_port(int ether, const npc_ph_statis_t &s, Doc &d)
{
    // Taken before "ether" is opened, so a failure closes this port's elements but leaves the
    // caller's "data" open for the next port.
    const int depth = d.depth();
    d.begin(2, "ether");
    d.value(3, "number", Type::int_, "%d", ether);
    d.begin(4, "receive");
    mainte_query_t q;
    ms_key(q, "ether", "inoctets", s.inOctets, "%d", ether);
    // The rates are asked for only when the value query succeeded, and they reuse its key in q
    // with another statistic name.
    if (!ms_print_value(d, 5, "inOctets", "inOctetsHL", q) ||
        !ms_print_rates(d, 5, "inRateS", "inRateL", q, "inrate", "%.0f")) {
        d.close_to(depth);
        return false;
    }
    for (const Word &w : kReceive)
        d.value(5, w.name, Type::counter, "%lu", static_cast<unsigned long>(word_at(s, w.offset)));
    d.end();
    d.begin(4, "transmit");
    ms_key(q, "ether", "outoctets", s.outOctets, "%d", ether);
    if (!ms_print_value(d, 5, "outOctets", "outOctetsHL", q) ||
        !ms_print_rates(d, 5, "outRateS", "outRateL", q, "outrate", "%.0f")) {
        d.close_to(depth);
        return false;
    }
    for (const Word &w : kTransmit)
        d.value(5, w.name, Type::counter, "%lu", static_cast<unsigned long>(word_at(s, w.offset)));
    d.end();
    d.end();
    return true;
}

// The structure of the C-callable interface: the NP's words, then the two
// values and four rates in the order the printing path asks for them.
int fill_port(int ether, const npc_ph_statis_t &s, mossstat_ether_t *out)
{
    // The copy below fills the front of the caller's structure, 21 words or 84 bytes, and must end
    // just where outOctetsHigh begins. A field added to either structure alone stops the build
    // here.
    static_assert(sizeof(npc_ph_statis_t) == offsetof(mossstat_ether_t, outOctetsHigh));
    std::memcpy(out, &s, sizeof s);
    mainte_query_t q;
    ms_key(q, "ether", "inoctets", s.inOctets, "%d", ether);
    if (libsmtnce_get_mainteVal(&q) < 0)
        return MOSSSTAT_E_MAINTE;
    // Saved before q is used again for the throughput query, which puts its own results into q.
    out->inOctetsHigh = q.u.value.high;
    // Only the statistic changes; group and port index stay as ms_key set them.
    std::strcpy(q.statistic, "inrate");
    if (libsmtnce_get_throughput(&q) < 0)
        return MOSSSTAT_E_MAINTE;
    out->inRateS = ms_rate_word(q.u.rate_short);
    out->inRateL = ms_rate_word(q.rate_long);
    ms_key(q, "ether", "outoctets", s.outOctets, "%d", ether);
    if (libsmtnce_get_mainteVal(&q) < 0)
        return MOSSSTAT_E_MAINTE;
    out->outOctetsHigh = q.u.value.high;
    std::strcpy(q.statistic, "outrate");
    if (libsmtnce_get_throughput(&q) < 0)
        return MOSSSTAT_E_MAINTE;
    out->outRateS = ms_rate_word(q.u.rate_short);
    out->outRateL = ms_rate_word(q.rate_long);
    return 0;
}

}  // namespace

// The first word is a port number or "all"; a second word other than "octet_only" is ignored and
// the full statistics follow.
int ms_ether(int argc, Args argv, Doc &d, int print)
{
    if (argc < 1)
        return MOSSSTAT_E_PARAM;
    int first = 0;
    int count = 1;
    if (!ms_read_int(argv[0], &first)) {
        if (std::strcmp(argv[0], "all") != 0)
            return MOSSSTAT_E_PARAM;
        first = 1;
        count = 4;
    }
    // The last port of the range may not pass 4: a single port is refused from 5 on, while "all"
    // gives 1 > 1, which is false, and goes through.
    if (first > 4 - count + 1)
        return MOSSSTAT_E_PARAM;
    if (argc >= 2 && std::strcmp(argv[1], "octet_only") == 0)
        return ms_ether_get_octet_only(first, count, d, print);
    return ms_ether_get_statis(first, count, d, print, nullptr);
}

// With print off the first port fills `out` and the function returns from inside the loop, so
// callers of that kind pass a count of 1.
int ms_ether_get_statis(int first, int count, Doc &d, int print, mossstat_ether_t *out)
{
    if (print)
        d.begin(1, "data");
    // The first failure's code is the answer; the other ports still print.
    int code = 0;
    for (int ether = first; ether < first + count; ++ether) {
        // An NP failure ends the target at once.
        NpCall np;
        // A code kept from an earlier port wins over this one. "data" may still be open on these
        // returns; ms_result closes it.
        if (int e = np.open())
            return code ? code : e;
        // No command in np means that it could not be built, which is told apart from a send that
        // failed.
        if (np.send(npc_mk_get_ph_statis(ether)) != 0)
            return code ? code : np.cmd() ? MOSSSTAT_E_IO : MOSSSTAT_E_NORES;
        const npc_ph_statis_t *s = nullptr;
        if (npc_rd_get_ph_statis(np.cmd(), &s) != 0 || !s)
            return code ? code : MOSSSTAT_E_IO;
        // The fill has to finish inside this pass, because np frees its command when it goes out
        // of scope.
        if (!print)
            return fill_port(ether, *s, out);
        // A failed maintenance query is answered as 5 here, whereas fill_port answers 25. If port
        // 2 of "all" fails so, ports 3 and 4 are still printed and the result is 5.
        if (!print_port(ether, *s, d) && code == 0)
            code = MOSSSTAT_E_IO;
    }
    d.end();
    return code;
}

// One command covers the whole range, unlike the one command per port above, and the octets are
// printed as the NP gives them, without maintenance queries.
int ms_ether_get_octet_only(int first, int count, Doc &d, int print)
{
    NpCall np;
    if (int e = np.open())
        return e;
    if (np.send(npc_mk_get_ph_statis_octet(first, count)) != 0)
        return np.cmd() ? MOSSSTAT_E_IO : MOSSSTAT_E_NORES;
    const npc_octet_pair_t *pairs = nullptr;
    int n = 0;
    if (npc_rd_get_ph_statis_octet(np.cmd(), &pairs, &n) != 0 || !pairs)
        return MOSSSTAT_E_IO;
    if (!print)
        return 0;
    d.begin(1, "data");
    d.begin(2, "ethers");
    // The number of pairs comes from the reply, not from `count`.
    for (int i = 0; i < n; ++i) {
        d.begin(3, "ether");
        // Pairs follow port order from `first`: with first 1, pair 2 is port 3.
        d.value(4, "number", Type::int_, "%d", first + i);
        d.begin(5, "receive");
        d.value(6, "inOctets", Type::counter, "%lu", static_cast<unsigned long>(pairs[i].inOctets));
        d.end();
        d.begin(5, "transmit");
        d.value(6, "outOctets", Type::counter, "%lu", static_cast<unsigned long>(pairs[i].outOctets));
        d.end();
        d.end();
    }
    d.end();
    d.end();
    return 0;
}

}  // namespace ms
