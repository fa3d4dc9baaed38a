// One sampling of a maintenance type: the value types read their counters
// from the NP in bulk, the rate types copy their value type's samples, and
// both write the sample of each registered counter into the ring.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "daemon.h"
#include "layout.h"
#include "tarn/numread.h"
#include "tarnfdb_sentence.h"

namespace perfmond {
namespace {

// The NP's view of a value type: the kind of its items and what they read.
struct KindOf {
    int kind;
    int type;
};
constexpr KindOf kKinds[SMTNCE_OV2CLASS + 1] = {
    {0, 0},
    {MS_GSP_ETHER, MS_GSP_INOUT},     // OV1
    {MS_GSP_ETHER, MS_GSP_INOUT},     // OV2FE
    {MS_GSP_PORTVLAN, MS_GSP_INOUT},  // OV2PVLAN
    {MS_GSP_CLASSIFY, MS_GSP_IN},     // OV2CLASSIFY
    {MS_GSP_CLASS, MS_GSP_OUT},       // OV2CLASS
};
constexpr const char *kKindNames[] = {"", "ether", "portvlan", "classify", "class"};

// VLAN names resolved once a pass: the names of one type's table at most,
// found again by a hash of the name.
class VlanNames {
public:
    void reset()
    {
        n_ = 0;
        memset(at_, 0xFF, sizeof at_);
    }
    // The VLAN number of `name`, -1 when the database holds none.
    int vid(Daemon &d, std::string_view name)
    {
        unsigned h = hash(name);
        for (; at_[h] >= 0; h = (h + 1) & (kSize - 1)) {
            const int i = at_[h];
            if (len_[i] == name.size() && memcmp(names_[i], name.data(), name.size()) == 0)
                return vids_[i];
        }
        char text[SMTNCE_INDEX_LEN];
        const size_t len = name.size() < sizeof text - 1 ? name.size() : sizeof text - 1;
        memcpy(text, name.data(), len);
        text[len] = 0;
        const int v = libmossstat_vlan_get_vid(d.vlan_desc, text);
        if (n_ < kMax) {
            memcpy(names_[n_], text, len + 1);
            len_[n_] = static_cast<uint8_t>(len);
            vids_[n_] = v;
            at_[h] = static_cast<int16_t>(n_++);
        }
        return v;
    }

private:
    static constexpr unsigned kMax = 512;
    static constexpr unsigned kSize = 2 * kMax;  // never more than half full
    static unsigned hash(std::string_view name)
    {
        uint32_t h = 2166136261u;
        for (char c : name)
            h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
        return h & (kSize - 1);
    }
    char names_[kMax][SMTNCE_INDEX_LEN];
    uint8_t len_[kMax];
    int vids_[kMax];
    int16_t at_[kSize];
    unsigned n_ = 0;
};

// The VLAN name of a "portvlan" index text ("%d:%s"), empty when there is
// none.
std::string_view vlan_name(const char *index)
{
    std::string_view text(index, strnlen(index, SMTNCE_INDEX_LEN));
    auto port = tarn::read_dec_prefix(text);
    if (!port || port->end >= text.size() || text[port->end] != ':')
        return {};
    std::string_view rest = text.substr(port->end + 1);
    size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != '\n')
        ++end;
    return rest.substr(0, end);
}

// The items of one pack already made, found by their four bytes: the
// in and out counters of a port (and VLAN) share one item.
class ItemIndex {
public:
    void reset() { memset(at_, 0xFF, sizeof at_); }
    // The item with these bytes whose `in` (or out) side is still free, or
    // -1; `hole` receives where a new one goes.
    int find(const Daemon &d, uint32_t key, bool in, unsigned &hole) const
    {
        for (unsigned h = hash(key);; h = (h + 1) % kSize) {
            const int i = at_[h];
            if (i < 0) {
                hole = h;
                return -1;
            }
            uint32_t k;
            memcpy(&k, d.items[i].b, 4);
            if (k == key && (in ? d.in_slot[i] : d.out_slot[i]) < 0)
                return i;
        }
    }
    void put(unsigned hole, int item) { at_[hole] = static_cast<int16_t>(item); }

private:
    static constexpr unsigned kSize = 2 * kPackItems;  // never more than half full
    static unsigned hash(uint32_t key) { return (key * 2654435761u) >> 16 & (kSize - 1); }
    int16_t at_[kSize];
};

// The item of a counter from its index text; false when the text does not
// read as the kind's form (or names no VLAN the database holds: `no_vlan`).
bool item_of(Daemon &d, int kind, const char *index, VlanNames &vlans, ms_gsp_item_t &it,
             bool &no_vlan)
{
    std::string_view text(index, strnlen(index, SMTNCE_INDEX_LEN));
    auto first = tarn::read_dec_prefix(text);
    if (!first)
        return false;
    const auto a = static_cast<uint8_t>(first->value);
    std::string_view rest = text.substr(first->end);
    // The next number after the separator `sep`.
    auto next = [&rest](char sep, int32_t &v) {
        if (rest.empty() || rest[0] != sep)
            return false;
        rest.remove_prefix(1);
        auto n = tarn::read_dec_prefix(rest);
        if (!n)
            return false;
        v = n->value;
        rest.remove_prefix(n->end);
        return true;
    };
    int32_t b = 0, c = 0;
    switch (kind) {
    case MS_GSP_ETHER:
        it = ms_gsp_item(0, 0, 0);
        it.b[0] = a;
        return true;
    case MS_GSP_PORTVLAN: {
        const std::string_view name = vlan_name(index);
        if (name.empty())
            return false;
        const int vid = vlans.vid(d, name);
        no_vlan = vid < 0;
        it = ms_gsp_item(static_cast<uint16_t>(vid < 0 ? 0 : vid), a, 0);
        return true;
    }
    case MS_GSP_CLASSIFY:
        if (!next('/', b))
            return false;
        it = ms_gsp_item(0, 0, 0);
        it.b[0] = a;
        it.b[1] = static_cast<uint8_t>(b);
        return true;
    case MS_GSP_CLASS:
        if (!next('/', b) || !next('/', c))
            return false;
        it = ms_gsp_item(static_cast<uint16_t>(b), a, static_cast<uint8_t>(c));
        return true;
    }
    return false;
}

// Sends the collected items and stores the readings in the counters,
// stamped with the type's sampling time (read just before its reads).
void bulk_read(Daemon &d, TypeRecord &t, const KindOf &k, unsigned n)
{
    const Time now = t.last;
    ms_gsp_request_t req = {static_cast<uint16_t>(n), static_cast<uint16_t>(k.type), d.items};
    ms_gsp_reply_t rep = {0, 0, d.values, d.failures};
    const int r = libmossstat_gsp_octets_multi(static_cast<uint16_t>(k.kind), &req, &rep);
    if (r != 0) {
        plog(d, "LIB-ACCESS error(%d:%d)\n", k.kind, r);
        return;
    }
    if (rep.count == 0) {
        plog(d, "LIB-ACCESS RSP error(%d:%d)\n", k.kind, rep.status);
        return;
    }
    for (unsigned i = 0; i < rep.count && i < n; ++i) {
        uint32_t in = 0, out = 0;
        if (k.type == MS_GSP_INOUT) {
            in = d.values[2 * i];
            out = d.values[2 * i + 1];
        } else {
            in = out = d.values[i];
        }
        const int16_t sides[2] = {d.in_slot[i], d.out_slot[i]};
        const uint32_t vals[2] = {in, out};
        for (int s = 0; s < 2; ++s) {
            if (sides[s] < 0)
                continue;
            smtnce_counter_t &c = t.counters[sides[s]];
            if (d.failures[i]) {
                c.flags |= SMTNCE_DEF_FAILED;
                continue;
            }
            c.low = vals[s];
            c.high = 0;
            c.flags &= static_cast<uint16_t>(~SMTNCE_DEF_FAILED);
            c.sec = now.sec;
            c.ms = now.ms;
        }
    }
}

void read_values(Daemon &d, int m)
{
    TypeRecord &t = d.types[m - 1];
    const KindOf &k = kKinds[m];
    static VlanNames vlans;  // one type's names, resolved afresh each pass
    vlans.reset();
    if (k.kind == MS_GSP_PORTVLAN && d.vlan_desc == LIBMOSSSTAT_NO_DESC)
        d.vlan_desc = libmossstat_vlan_open_desc();
    plog(d, "MAIN:READ-NP:[%s] kind(%d) type(%d)\n", kKindNames[k.kind], k.kind, k.type);
    const bool pairs = k.type == MS_GSP_INOUT;
    if (k.kind == MS_GSP_PORTVLAN) {
        // Every name once, all in one visit to the bridge database.
        tarnfdb_begin_sentence();
        for (unsigned slot = 0; slot < t.slots; ++slot) {
            const smtnce_counter_t &c = t.counters[slot];
            const std::string_view name = c.flags & SMTNCE_DEF_INUSE ? vlan_name(c.index) : std::string_view();
            if (!name.empty())
                vlans.vid(d, name);
        }
        tarnfdb_end_sentence();
    }
    static ItemIndex index;
    index.reset();
    unsigned n = 0;
    for (unsigned slot = 0; slot < t.slots; ++slot) {
        smtnce_counter_t &c = t.counters[slot];
        if (!(c.flags & SMTNCE_DEF_INUSE))
            continue;
        ms_gsp_item_t it;
        bool no_vlan = false;
        if (!item_of(d, k.kind, c.index, vlans, it, no_vlan))
            continue;
        if (no_vlan) {
            // A VLAN the database does not hold has no counters to read.
            c.flags |= SMTNCE_DEF_FAILED;
            continue;
        }
        const bool in = k.kind == MS_GSP_CLASSIFY ||
                        (pairs && strncmp(c.statistic, "inoctets", SMTNCE_STAT_LEN) == 0);
        int i = -1;
        unsigned hole = 0;
        if (pairs) {
            uint32_t key;
            memcpy(&key, it.b, 4);
            i = index.find(d, key, in, hole);
        }
        if (i < 0) {
            i = static_cast<int>(n);
            d.items[n] = it;
            d.in_slot[n] = -1;
            d.out_slot[n] = -1;
            ++n;
            if (pairs)
                index.put(hole, i);
        }
        (in ? d.in_slot[i] : d.out_slot[i]) = static_cast<int16_t>(slot);
        if (n == kPackItems) {
            bulk_read(d, t, k, n);
            n = 0;
            index.reset();
        }
    }
    if (n)
        bulk_read(d, t, k, n);
}

// A rate type takes its value type's samples.
void copy_values(Daemon &d, int m)
{
    TypeRecord &t = d.types[m - 1];
    const int vm = m - SMTNCE_RATE_OFFSET;
    const TypeRecord &v = d.types[vm - 1];
    Locked lock(d.store.samples(vm));
    if (!lock.held())
        return;
    for (unsigned slot = 0; slot < t.slots && slot < v.slots; ++slot) {
        smtnce_counter_t &c = t.counters[slot];
        const smtnce_counter_t &vc = v.counters[slot];
        if (!(c.flags & SMTNCE_DEF_INUSE) || !(vc.flags & SMTNCE_DEF_INUSE))
            continue;
        if (vc.flags & SMTNCE_DEF_FAILED) {
            c.flags |= SMTNCE_DEF_FAILED;
            continue;
        }
        const smtnce_sample_t *s = d.store.sample(vm, 0, slot);
        c.sec = s->sec;
        c.ms = s->ms;
        c.low = s->low;
        c.high = s->high;
        c.flags &= static_cast<uint16_t>(~SMTNCE_DEF_FAILED);
    }
}

// Writes the samples of one click.
void write_click(Daemon &d, int m, uint32_t seqno)
{
    TypeRecord &t = d.types[m - 1];
    Locked lock(d.store.samples(m));
    if (!lock.held()) {
        plog(d, "ERROR:SampleDB Lock (%d).\n", errno);
        return;
    }
    smtnce_samplehdr_t *h = d.store.header(m);
    const unsigned pos = h->current < t.clicks ? h->current : 0;
    d.store.ring(m, pos)->seqno = seqno;
    const int bits = m == SMTNCE_OV1 ? 31 : 32;
    constexpr uint16_t kMarks = SMTNCE_SAMPLE_FAILED | SMTNCE_SAMPLE_WRAP_MAYBE_MISSED | SMTNCE_SAMPLE_RESET;
    smtnce_sample_t *block = d.store.sample(m, pos, 0);
    for (unsigned slot = 0; slot < t.slots; ++slot) {
        const smtnce_counter_t &c = t.counters[slot];
        if (!(c.flags & SMTNCE_DEF_INUSE))
            continue;
        smtnce_sample_t *s = block + slot;
        if (c.flags & SMTNCE_DEF_FAILED) {
            s->flags |= SMTNCE_SAMPLE_FAILED;
        } else {
            unsigned marks = 0;
            const uint32_t before = s->sec;
            if (perfmon::is_rate_type(m)) {
                s->low = c.low;
                s->high = c.high;
            } else {
                marks = libsmtnce_octet_mainte_checked(s, c.low, bits, c.sec, c.ms);
            }
            if (marks & SMTNCE_SAMPLE_RESET)
                plog(d, "WARN:counter reset [%s/%s/%s]\n", c.group, c.statistic, c.index);
            if (marks & SMTNCE_SAMPLE_WRAP_MAYBE_MISSED)
                plog(d, "WARN:wrap may be missed [%s/%s/%s] %u s\n", c.group, c.statistic, c.index,
                     c.sec - before);
            s->sec = c.sec;
            s->ms = c.ms;
            s->flags = static_cast<uint16_t>((s->flags & ~kMarks) | SMTNCE_SAMPLE_VALID | marks);
        }
        plog(d, "             :[%d]=val[%lu][%lu]\n", slot, static_cast<unsigned long>(s->high),
             static_cast<unsigned long>(s->low));
    }
    h->current = static_cast<uint16_t>((pos + 1) % t.clicks);
    h->count++;
    plog(d, "             :curEnt[%d]curSeqno[%lu]\n", h->current, static_cast<unsigned long>(seqno));
}

}  // namespace

bool make_types(Daemon &d)
{
    for (int m = 1; m <= SMTNCE_MTYPES; ++m) {
        const perfmon::TypeConfig &c = perfmon::kTypes[m - 1];
        TypeRecord &t = d.types[m - 1];
        t = TypeRecord{};
        t.index = static_cast<uint32_t>(m - 1);
        t.clicks = c.clicks;
        t.slots = c.slots;
        t.interval = c.interval;
        t.sched = 1;
        t.window = c.window;
        t.seqno = 1;
        t.counters = static_cast<smtnce_counter_t *>(calloc(c.slots, sizeof(smtnce_counter_t)));
        if (!t.counters) {
            plog(d, "CHILD:ERROR:alloc(%d).\n", m - 1);
            return false;
        }
    }
    return true;
}

void publish(Daemon &d, bool tables)
{
    SegHandle &dir = d.store.directory();
    Locked lock(dir);
    if (!lock.held())
        return;
    for (int m = 1; m <= SMTNCE_MTYPES; ++m) {
        const TypeRecord &t = d.types[m - 1];
        smtnce_typedesc_t *x = d.store.desc(m);
        x->index = t.index;
        x->clicks = t.clicks;
        x->slots = t.slots;
        x->interval = t.interval;
        x->start_sec = t.start.sec;
        x->start_ms = t.start.ms;
        x->last_sec = t.last.sec;
        x->last_ms = t.last.ms;
        if (tables)
            memcpy(d.store.table(m), t.counters, sizeof(smtnce_counter_t) * t.slots);
    }
}

void sample_type(Daemon &d, int m)
{
    TypeRecord &t = d.types[m - 1];
    const uint32_t s = t.seqno;
    plog(d, "MAIN:EXEC_MAINTENANCE:[%d] seqno[%d]-----\n", m - 1, static_cast<int>(s));
    t.last = clock_now(d);
    if (s == 1)
        t.start = t.last;
    if (perfmon::is_rate_type(m))
        copy_values(d, m);
    else
        read_values(d, m);
    write_click(d, m, s);
    t.seqno = s + 1;
    t.next.sec = t.last.sec + t.interval;
    t.next.ms = t.last.ms;
}

}  // namespace perfmond
