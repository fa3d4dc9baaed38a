// The target stream: a QoS stream's eight classes with their three colours,
// and the stream's sums over the classes in use.

#include <cstring>

#include "ms.h"
#include "tarn/numread.h"

namespace ms {
namespace {

// Reads the eight classes of one QoS stream from the NP, then prints them with their sums or fills
// a structure for the stream, one class or one colour. ms_stream splits the "port/stream" word and
// picks the full or the octet-only form. The full form leaves out classes not flagged in use and
// gets octets and rates from the maintenance queries, the value always before the rates because
// both answers share q.u. The octet-only form ignores the flag and prints eight 32-bit counts.
unsigned long ul(uint32_t v) { return static_cast<unsigned long>(v); }

// In the order of the reply's color array, which is indexed with the same number.
constexpr const char *kColors[3] = {"GREEN", "YELLOW", "RED"};

// The sums over the classes in use.
struct Sums {
    // Exact up to 2^53 only, which is why the integer sum is kept beside it for the high:low form.
    double octets = 0;       // of the 64-bit values, as a double
    uint64_t octets64 = 0;   // the same, low words added with carry
    double rate_s = 0;
    double rate_l = 0;
    uint32_t frames = 0;
    uint32_t discards = 0;
};

// "2/3" gives port 2 and stream 3. The prefix read must stop exactly at the slash, and the rest
// must then read as a number. *port is already written when the stream part fails.
bool parse(const char *word, int *port, int *stream)
{
    auto a = tarn::read_dec_prefix(word);
    if (!a || word[a->end] != '/')
        return false;
    *port = a->value;
    return ms_read_int(word + a->end + 1, stream);
}

// The class's own discards do not include those of its colours, so all four are added: 1, 3, 5 and
// 7 give 16. The sum wraps at 32 bits.
uint32_t class_discards(const npc_stream_class_statis_t &c)
{
    return c.outDiscards + c.color[0].discards + c.color[1].discards + c.color[2].discards;
}

// One class's 64-bit value and rates, asked as the printing path asks.
struct ClassValue {
    uint64_t octets;
    double rate_s;
    double rate_l;
};

// On false v is not to be used: it may hold the octets without the rates.
bool query_class(int port, int stream, int cls, const npc_stream_class_statis_t &c, ClassValue &v)
{
    mainte_query_t q;
    ms_key(q, "class", "outoctets", c.outOctets, "%d/%d/%d", port, stream, cls);
    if (libsmtnce_get_mainteVal(&q) < 0)
        return false;
    v.octets = (uint64_t{q.u.value.high} << 32) + q.u.value.low;
    std::strcpy(q.statistic, "outrate");
    if (libsmtnce_get_throughput(&q) < 0)
        return false;
    v.rate_s = q.u.rate_short;
    v.rate_l = q.rate_long;
    return true;
}

int fill(int port, int stream, const npc_stream_class_statis_t *c, const Fill &f)
{
    // A colour's counts come straight from the NP's reply, so this selector works without a
    // maintenance query.
    if (f.sel == 3) {
        if (!(c[f.cls].flags & NPC_STREAM_CLASS_IN_USE))
            return MOSSSTAT_E_NOTUSED;
        auto *out = static_cast<mossstat_color_t *>(f.out);
        out->outFrames = c[f.cls].color[f.color].frames;
        out->outDiscards = c[f.cls].color[f.color].discards;
        return 0;
    }
    uint64_t octets = 0;
    uint32_t frames = 0, discards = 0;
    double rs = 0, rl = 0;
    for (int cls = 0; cls < 8; ++cls) {
        // Selector 1 adds up all classes in use; selector 2 runs the same sums over the single
        // class f.cls.
        if (f.sel == 2 && cls != f.cls)
            continue;
        if (!(c[cls].flags & NPC_STREAM_CLASS_IN_USE)) {
            // An unused class is an error only when it was asked for by number. In the stream's
            // sum it is passed over, and a stream with no class in use gives zeros and success.
            if (f.sel == 2)
                return MOSSSTAT_E_NOTUSED;
            continue;
        }
        ClassValue v;
        if (!query_class(port, stream, cls, c[cls], v))
            return MOSSSTAT_E_MAINTE;
        octets += v.octets;
        frames += c[cls].outFrames;
        discards += class_discards(c[cls]);
        rs += v.rate_s;
        rl += v.rate_l;
    }
    // The whole stream and the single class are both written through this type, so the structure
    // behind f.out must have its layout for selectors 1 and 2.
    auto *out = static_cast<mossstat_stream_t *>(f.out);
    // The sum is split after the carry: 4294967295 and 1 make 4294967296, stored as low word 0 and
    // high word 1.
    out->outOctets = static_cast<uint32_t>(octets);
    out->outFrames = frames;
    out->outDiscards = discards;
    out->outOctetsHigh = static_cast<uint32_t>(octets >> 32);
    // Rates are added as doubles and cut once at the end: 0.6 and 0.6 give 1, where cutting each
    // first would give 0.
    out->rateS = ms_rate_word(rs);
    out->rateL = ms_rate_word(rl);
    return 0;
}

}  // namespace

int ms_stream(int argc, Args argv, Doc &d, int print)
{
    int port = 0, stream = 0;
    if (argc < 1 || !parse(argv[0], &port, &stream))
        return MOSSSTAT_E_PARAM;
    int next = 1;
    if (argc > next && std::strcmp(argv[next], "exclude_class") == 0) {
        ms_flags |= kExcludeClass;
        ++next;
    }
    if (argc > next && std::strcmp(argv[next], "octet_only") == 0)
        return ms_stream_get_octet_only(port, stream, d, print);
    return ms_stream_get_statis(port, stream, d, print, nullptr);
}

int ms_stream_get_statis(int port, int stream, Doc &d, int print, const Fill *f)
{
    if (!print) {
        if (!f || f->sel < 1 || f->sel > 3)
            return MOSSSTAT_E_PARAM;
        if (f->sel >= 2 && (f->cls < 0 || f->cls > 7))
            return MOSSSTAT_E_PARAM;
        // A colour out of range answers with a different code from the other selectors, and the
        // tests expect it. The caller's structure stays untouched.
        if (f->sel == 3 && (f->color < 0 || f->color > 2))
            return MOSSSTAT_E_MAINTE;
    }
    NpCall np;
    if (int e = np.open())
        return e;
    // Stream numbers are flattened with 256 to a port, starting at 0: 1/1 becomes 0 and 2/3
    // becomes 258. The octet-only request uses the same formula.
    if (np.send(npc_mk_get_stream_statis(port * 256 + stream - 257)) != 0)
        return np.cmd() ? MOSSSTAT_E_IO : MOSSSTAT_E_NORES;
    const npc_stream_class_statis_t *c = nullptr;
    if (npc_rd_get_stream_statis(np.cmd(), &c) != 0 || !c)
        return MOSSSTAT_E_IO;
    if (!print)
        return fill(port, stream, c, *f);
    d.begin(1, "data");
    d.begin(2, "port");
    d.value(3, "number", Type::int_, "%d", port);
    d.begin(3, "stream");
    d.value(4, "number", Type::int_, "%d", stream);
    d.begin(4, "transmit");
    Sums sum;
    if (!(ms_flags & kExcludeClass)) {
        d.begin(5, "classes");
        for (int cls = 0; cls < 8; ++cls) {
            const npc_stream_class_statis_t &k = c[cls];
            // Skipping leaves gaps in the printed class numbers, so a reader must go by "number"
            // and not by position.
            if (!(k.flags & NPC_STREAM_CLASS_IN_USE))
                continue;
            d.begin(6, "class");
            d.value(7, "number", Type::int_, "%d", cls);
            d.begin(7, "colors");
            for (int col = 0; col < 3; ++col) {
                d.begin(8, "color");
                d.text(9, "name", kColors[col]);
                d.value(9, "outFrames", Type::counter, "%lu", ul(k.color[col].frames));
                d.value(9, "outDiscards", Type::counter, "%lu", ul(k.color[col].discards));
                d.end();
            }
            d.end();
            d.begin(7, "clstats");
            mainte_query_t q;
            ms_key(q, "class", "outoctets", k.outOctets, "%d/%d/%d", port, stream, cls);
            if (!ms_print_value(d, 8, "outOctets", "outOctetsHL", q))
                return MOSSSTAT_E_IO;
            // Saved here because the rate query below writes its answer into the same q.u.
            const uint32_t high = q.u.value.high;
            const uint32_t low = q.u.value.low;
            if (!ms_print_rates(d, 8, "outRateS", "outRateL", q, "outrate", "%1.0f"))
                return MOSSSTAT_E_IO;
            const uint32_t discards = class_discards(k);
            d.value(8, "outFrames", Type::counter, "%lu", ul(k.outFrames));
            d.value(8, "outDiscards", Type::counter, "%lu", ul(discards));
            d.end();
            d.end();
            sum.octets += static_cast<double>(high) * 4294967296.0 + low;
            sum.octets64 += (uint64_t{high} << 32) + low;
            // The unrounded rates are added, so the total can differ from the printed ones: two
            // classes at 0.4 each print 0, their sum prints 1.
            sum.rate_s += q.u.rate_short;
            sum.rate_l += q.rate_long;
            sum.frames += k.outFrames;
            sum.discards += discards;
        }
        d.end();
    }
    d.begin(5, "ststats");
    d.value(6, "outOctets", Type::counter64, "%.0f", sum.octets);
    d.value(6, "outOctetsHL", Type::counterHL, "%lu:%lu", ul(static_cast<uint32_t>(sum.octets64 >> 32)),
            ul(static_cast<uint32_t>(sum.octets64)));
    d.value(6, "outRateS", Type::rate, "%.0f", sum.rate_s);
    d.value(6, "outRateL", Type::rate, "%.0f", sum.rate_l);
    d.value(6, "outFrames", Type::counter, "%lu", ul(sum.frames));
    d.value(6, "outDiscards", Type::counter, "%lu", ul(sum.discards));
    d.close_to(0);
    return 0;
}

int ms_stream_get_octet_only(int port, int stream, Doc &d, int print)
{
    NpCall np;
    if (int e = np.open())
        return e;
    if (np.send(npc_mk_get_stream_statis_octet(port * 256 + stream - 257)) != 0)
        return np.cmd() ? MOSSSTAT_E_IO : MOSSSTAT_E_NORES;
    const uint32_t *octets = nullptr;
    if (npc_rd_get_stream_statis_octet(np.cmd(), &octets) != 0 || !octets)
        return MOSSSTAT_E_IO;
    if (!print)
        return 0;
    d.begin(1, "data");
    d.begin(2, "port");
    d.value(3, "number", Type::int_, "%d", port);
    d.begin(3, "stream");
    d.value(4, "number", Type::int_, "%d", stream);
    d.begin(4, "transmit");
    if (!(ms_flags & kExcludeClass)) {
        d.begin(5, "classes");
        for (int cls = 0; cls < 8; ++cls) {
            d.begin(6, "class");
            d.value(7, "number", Type::int_, "%d", cls);
            d.value(7, "outOctets", Type::counter, "%lu", ul(octets[cls]));
            d.end();
        }
        d.end();
    }
    d.close_to(0);
    return 0;
}

}  // namespace ms
