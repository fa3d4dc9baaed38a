// The stream and queue family: streams 0-1023 with their shaping, actual
// rates, priority, QoS type, RED values and TOS maps; queues 0-8191 with
// their frame buffers and the stream class they serve; the stream
// information and busy queries answered from that state.
//
// Stream commands other than create need a stream the NP holds, queue
// commands other than create a queue it holds; create starts a slot afresh.
// A refused command changes nothing.

#include <initializer_list>

#include "sim.h"

// Keeps the tables of streams and queues in st.qos, changes them by commands and prints them. A
// link between the two is stored twice, as the queue index in the stream's class_queue and as the
// stream and class in the queue; detach cuts both ends, and apply_add_queue joins them.
// qos.buffers is kept equal to the units of the queues that exist, so each change of a queue's
// units adjusts it. qos_reset has to run before the first command, because an empty link is -1 and
// not zero.
static_assert(sizeof(npc_actual_rate_t) == 10);
// An entry is packed: the stream's 2 bytes, then rate at 2 and headroom at 6. Natural alignment
// would move rate to 4 and grow the entry to 12 bytes, which would shift each entry after the
// first in a command's list.
static_assert(offsetof(npc_actual_rate_t, rate) == 2);
static_assert(offsetof(npc_actual_rate_t, headroom) == 6);
static_assert(sizeof(npsim_red_t) == 4);
static_assert(offsetof(npsim_stream_t, actual_rate) == 20);
static_assert(offsetof(npsim_stream_t, priority) == 36);
static_assert(offsetof(npsim_stream_t, qos_type) == 37);
static_assert(offsetof(npsim_stream_t, tos_given) == 40);
static_assert(offsetof(npsim_stream_t, tos_value) == 44);
static_assert(offsetof(npsim_stream_t, tos_mask) == 76);
// The RED values are 8 classes by 3 colours of 4 bytes, 96 in all, so from 108 they end at 204,
// where class_queue starts with its eight 2-byte indices up to 220.
static_assert(offsetof(npsim_stream_t, red) == 108);
static_assert(offsetof(npsim_stream_t, class_queue) == 204);
static_assert(sizeof(npsim_stream_t) == 220);
static_assert(offsetof(npsim_queue_t, units) == 8);
static_assert(offsetof(npsim_queue_t, stream) == 10);
static_assert(offsetof(npsim_queue_t, cls) == 12);
static_assert(offsetof(npsim_queue_t, ratio) == 15);
static_assert(sizeof(npsim_queue_t) == 20);
static_assert(offsetof(npsim_qos_t, streams) == 16);
// Stream and queue indices are stored in int16_t fields with -1 for none, so every valid index has
// to fit in 15 bits.
static_assert(NPSIM_QUEUES <= 0x7FFF && NPSIM_STREAMS <= 0x7FFF);

namespace npsim {
namespace {

// A value's position is both the number in the command's kind and the index into `rows`, so a new
// command has to be added at the same place in both.
enum Row : uint16_t {
    kCreateStream,
    kDeleteStream,
    kSetStreamShaping,
    kSetStreamActualRate,
    kSetStreamPriority,
    kSetStreamTosmap,
    kSetQostype,
    kSetRed,
    kCreateQueue,
    kDeleteQueue,
    kAddQueue,
    kSetEsparam,
    kSetQmax,
    kGetStreamInfo,
    kGetStreamBusyInfo,
    kRows
};
constexpr uint16_t kind(Row r) { return kind_of(kStream, r); }

// The stream or queue index and up to eight words. The actual-rate entries,
// the TOS map's values and masks and the stream information reply travel
// in the command's extra bytes.
struct Args {
    // For the actual-rate command this is the number of entries, not a stream; the streams are
    // named in the entries themselves.
    int32_t id;
    // The position of each word is a private agreement between a command's npc_mk function and its
    // apply function. Words not given are zero.
    uint32_t w[8];
};

// The maker, the apply function and the trace text all copy this struct whole, so the layout of
// the extra bytes is set here alone.
struct TosExtra {
    uint32_t values[8];
    uint32_t masks[8];
};

// Null covers both an index out of range and a slot not in use; missing_stream tells the two apart
// for the status.
npsim_stream_t *held_stream(npsim_state_t &st, int32_t n)
{
    if (n < 0 || n >= NPSIM_STREAMS)
        return nullptr;
    npsim_stream_t &s = st.qos.streams[n];
    return s.exists ? &s : nullptr;
}

npsim_queue_t *held_queue(npsim_state_t &st, int32_t n)
{
    if (n < 0 || n >= NPSIM_QUEUES)
        return nullptr;
    npsim_queue_t &q = st.qos.queues[n];
    return q.exists ? &q : nullptr;
}

// Meant for an index the lookup has just turned down: it tests the range only, so 1024 gives
// NPC_ERR_ARG and an uncreated stream 5 gives NPC_ERR_NOSTREAM, but a stream in use would give
// that as well.
int32_t missing_stream(int32_t n) { return n < 0 || n >= NPSIM_STREAMS ? NPC_ERR_ARG : NPC_ERR_NOSTREAM; }
int32_t missing_queue(int32_t n) { return n < 0 || n >= NPSIM_QUEUES ? NPC_ERR_ARG : NPC_ERR_NOQUEUE; }

// Runs `fn(stream, args)` on the stream a command names, or answers that
// the NP holds no such stream; the same for queues.
template <class Fn>
int32_t with_stream(npsim_state_t &st, npc_cmd &c, Fn fn)
{
    auto a = cmd_args<Args>(c);
    npsim_stream_t *s = held_stream(st, a.id);
    return s ? fn(*s, a) : missing_stream(a.id);
}

template <class Fn>
int32_t with_queue(npsim_state_t &st, npc_cmd &c, Fn fn)
{
    auto a = cmd_args<Args>(c);
    npsim_queue_t *q = held_queue(st, a.id);
    return q ? fn(*q, a) : missing_queue(a.id);
}

npsim_stream_t blank_stream()
{
    // Zero is a real queue index, so the class slots need -1 to mean that no queue serves them.
    // The rest is zero, which also marks the slot as not existing.
    npsim_stream_t s{};
    for (int16_t &q : s.class_queue)
        q = -1;
    return s;
}

npsim_queue_t blank_queue()
{
    npsim_queue_t q{};
    // As with the class slots, 0 would name stream 0, so -1 stands for a queue that serves no
    // stream.
    q.stream = -1;
    return q;
}

// Takes a queue out of the stream class it serves.
void detach(npsim_state_t &st, int32_t qi)
{
    npsim_queue_t &q = st.qos.queues[qi];
    if (q.stream >= 0) {
        int16_t &slot = st.qos.streams[q.stream].class_queue[q.cls & 7];
        // The slot is cleared only while it still names this queue, so a class that has passed to
        // another queue keeps it.
        if (slot == qi)
            slot = -1;
    }
    // These resets also run for a queue that serves nothing, so callers need not test first. The
    // units, the length and the queue's existence stay as they are.
    q.stream = -1;
    q.cls = 0;
    q.qos_type = 0;
    q.pri = 0;
    q.ratio = 0;
}

// ---- streams --------------------------------------------------------------

int32_t apply_create_stream(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<Args>(c);
    if (a.id < 0 || a.id >= NPSIM_STREAMS)
        return NPC_ERR_ARG;
    npsim_stream_t &s = st.qos.streams[a.id];
    // Creating over a stream in use must release its queues before the slot is wiped, or they
    // would go on naming a class that no longer names them. Each index is copied into `q`, so
    // detach may set the slot to -1 during the walk.
    for (int32_t q : s.class_queue)
        if (q >= 0)
            detach(st, q);
    s = blank_stream();
    s.exists = 1;
    s.priority = 7;
    // A fresh stream's RED entries have a minimum threshold of 100 and zeros elsewhere.
    // dump_stream compares with these same values to leave untouched entries out, so the two
    // places must change together.
    for (auto &cls : s.red)
        for (npsim_red_t &r : cls)
            r.min_thresh = 100;
    return 0;
}

int32_t apply_delete_stream(npsim_state_t &st, npc_cmd &c)
{
    return with_stream(st, c, [&](npsim_stream_t &s, const Args &) -> int32_t {
        // The queues outlive their stream: they lose the link but keep their units, so qos.buffers
        // does not change here.
        for (int32_t q : s.class_queue)
            if (q >= 0)
                detach(st, q);
        s = blank_stream();
        return 0;
    });
}

int32_t apply_shaping(npsim_state_t &st, npc_cmd &c)
{
    return with_stream(st, c, [&](npsim_stream_t &s, const Args &a) -> int32_t {
        // Each rate is followed by its burst in the words, whereas the dump prints both rates
        // before both bursts.
        s.minrate = a.w[0];
        s.minburst = a.w[1];
        s.maxrate = a.w[2];
        s.maxburst = a.w[3];
        return 0;
    });
}

npc_actual_rate_t rate_entry(const npc_cmd &c, uint32_t i)
{
    npc_actual_rate_t e;
    // Entries sit at steps of 10 bytes, so entry 1 starts at byte 10 and its fields need not be
    // aligned; copying avoids reading them through a typed pointer. `i` must be below the
    // command's entry count.
    memcpy(&e, cmd_extra(c) + i * sizeof e, sizeof e);
    return e;
}

// Every entry is checked before any is applied.
int32_t apply_actual_rate(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<Args>(c);
    // `id` holds the count here. It is bounded before any entry is read, as the extra bytes hold
    // only as many entries as the maker was given.
    if (a.id < 1 || a.id > NPC_ACTUAL_RATE_MAX)
        return NPC_ERR_ARG;
    uint32_t n = static_cast<uint32_t>(a.id);
    // The first pass only looks. One entry naming a stream not held refuses the whole list, before
    // either the streams or the totals have changed.
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t s = rate_entry(c, i).stream;
        if (!held_stream(st, s))
            return missing_stream(s);
    }
    // The second pass can index the table directly because the first proved that each stream
    // exists. If a stream is listed twice, the later entry wins.
    for (uint32_t i = 0; i < n; ++i) {
        npc_actual_rate_t e = rate_entry(c, i);
        npsim_stream_t &s = st.qos.streams[e.stream];
        s.actual_rate = e.rate;
        s.headroom = e.headroom;
    }
    // Both totals count accepted commands only: a list of 3 entries adds 1 to rate_commands and 3
    // to rate_entries.
    st.qos.rate_commands++;
    st.qos.rate_entries += n;
    return 0;
}

void format_actual_rate(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<Args>(c);
    t.add(" %d", a.id);
    // The count is tested again because the trace text does not depend on apply_actual_rate having
    // accepted it; a bad count is printed but no entry is read.
    if (a.id < 1 || a.id > NPC_ACTUAL_RATE_MAX)
        return;
    // The first and the last entry: the whole list does not fit a line.
    uint32_t n = static_cast<uint32_t>(a.id);
    auto entry = [&](uint32_t i) {
        npc_actual_rate_t e = rate_entry(c, i);
        t.add(" %u:%u/%u", e.stream, e.rate, e.headroom);
    };
    // One entry prints alone, two print side by side, and from three on the middle is replaced by
    // dots, so 5 entries show entry 0, the dots and entry 4.
    entry(0);
    if (n > 2)
        t.add(" ..");
    if (n > 1)
        entry(n - 1);
}

int32_t apply_priority(npsim_state_t &st, npc_cmd &c)
{
    return with_stream(st, c, [&](npsim_stream_t &s, const Args &a) -> int32_t {
        // The field is one byte wide, so the low 8 bits of the word are what is kept.
        s.priority = static_cast<uint8_t>(a.w[0]);
        return 0;
    });
}

int32_t apply_tosmap(npsim_state_t &st, npc_cmd &c)
{
    return with_stream(st, c, [&](npsim_stream_t &s, const Args &a) -> int32_t {
        TosExtra x;
        memcpy(&x, cmd_extra(c), sizeof x);
        // This word is stored as given and selects nothing here: all eight values and masks are
        // replaced whatever it holds. The dump shows the map only when it is non-zero.
        s.tos_given = a.w[0];
        memcpy(s.tos_value, x.values, sizeof x.values);
        memcpy(s.tos_mask, x.masks, sizeof x.masks);
        return 0;
    });
}

void format_tosmap(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<Args>(c);
    TosExtra x;
    memcpy(&x, cmd_extra(c), sizeof x);
    t.add(" %d 0x%02x", a.id, a.w[0]);
    for (int i = 0; i < 8; ++i)
        t.add(" %x/%x", x.values[i], x.masks[i]);
}

int32_t apply_qostype(npsim_state_t &st, npc_cmd &c)
{
    return with_stream(st, c, [&](npsim_stream_t &s, const Args &a) -> int32_t {
        // The types are 0 for none, 1 for wfq and 2 for pq. The test comes before the first store,
        // so a refused type leaves the old deposit and resolution too.
        if (a.w[0] > 2)
            return NPC_ERR_ARG;
        s.qos_type = static_cast<uint8_t>(a.w[0]);
        s.deposit = a.w[1];
        s.resolution = a.w[2];
        return 0;
    });
}

int32_t apply_red(npsim_state_t &st, npc_cmd &c)
{
    return with_stream(st, c, [&](npsim_stream_t &s, const Args &a) -> int32_t {
        // Class 0-7 and colour 0-2 index the table below. The words are unsigned, so a negative
        // argument arrives as a huge number and the upper bound alone refuses it.
        if (a.w[0] > 7 || a.w[1] > 2)
            return NPC_ERR_ARG;
        npsim_red_t &r = s.red[a.w[0]][a.w[1]];
        r.min_thresh = static_cast<uint8_t>(a.w[2]);
        r.min_drop = static_cast<uint8_t>(a.w[3]);
        r.max_thresh = static_cast<uint8_t>(a.w[4]);
        r.max_drop = static_cast<uint8_t>(a.w[5]);
        return 0;
    });
}

// ---- queues -----------------------------------------------------------------

int32_t apply_create_queue(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<Args>(c);
    // The units are kept in 16 bits but added to a 32-bit total; a larger number would be cut in
    // the queue and the two would no longer agree.
    if (a.id < 0 || a.id >= NPSIM_QUEUES || a.w[0] > 0xFFFF)
        return NPC_ERR_ARG;
    npsim_queue_t &q = st.qos.queues[a.id];
    // Creating over a queue in use gives back its old units first: going from 100 units to 40
    // takes 100 off the total and then adds 40. This must happen before blank_queue wipes the old
    // figure and the link to the stream.
    if (q.exists) {
        detach(st, a.id);
        st.qos.buffers -= q.units;
    }
    q = blank_queue();
    q.exists = 1;
    q.units = static_cast<uint16_t>(a.w[0]);
    q.length = a.w[1];
    st.qos.buffers += q.units;
    return 0;
}

int32_t apply_delete_queue(npsim_state_t &st, npc_cmd &c)
{
    return with_queue(st, c, [&](npsim_queue_t &q, const Args &a) -> int32_t {
        // The order matters: detach finds the class slot through the queue's own stream and class,
        // and the total needs its units, all of which the blanking removes.
        detach(st, a.id);
        st.qos.buffers -= q.units;
        q = blank_queue();
        return 0;
    });
}

// QoS type 0 takes the queue out of its stream; another type puts it in the
// class of the stream named, in place of the queue that served it.
int32_t apply_add_queue(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<Args>(c);
    npsim_queue_t *q = held_queue(st, a.id);
    if (!q)
        return missing_queue(a.id);
    uint32_t type = a.w[2];
    // Decided before the stream and class are looked at, so taking a queue out works whatever
    // those words hold.
    if (type == 0) {
        detach(st, a.id);
        return 0;
    }
    int32_t si = static_cast<int32_t>(a.w[0]);
    npsim_stream_t *s = held_stream(st, si);
    if (!s)
        return missing_stream(si);
    // The last of the checks: nothing has been detached so far, so a refused command leaves the
    // queue where it served.
    if (a.w[1] > 7 || type > 2)
        return NPC_ERR_ARG;
    // The queue leaves its old class before the new slot is read. If it already served this very
    // class, the slot is now -1 and the next test does not detach it a second time.
    detach(st, a.id);
    int16_t &slot = s->class_queue[a.w[1]];
    // The queue being replaced stays in existence with its units, only unattached. If queue 12
    // takes class 3 of stream 5 from queue 9, queue 9 ends with stream -1 and class_queue[3]
    // becomes 12.
    if (slot >= 0)
        detach(st, slot);
    slot = static_cast<int16_t>(a.id);
    // The other end of the link, written after the detach calls because detach clears these same
    // fields. Both ends must agree for a later detach to find the slot.
    q->stream = static_cast<int16_t>(si);
    q->cls = static_cast<uint8_t>(a.w[1]);
    q->qos_type = static_cast<uint8_t>(type);
    q->pri = static_cast<uint8_t>(a.w[3]);
    q->ratio = static_cast<uint8_t>(a.w[4]);
    return 0;
}

int32_t apply_esparam(npsim_state_t &st, npc_cmd &c)
{
    return with_queue(st, c, [&](npsim_queue_t &q, const Args &a) -> int32_t {
        // Priority and ratio are words 1 and 2; word 0 is the stream number, which serves the
        // trace only. The queue index alone picks what is changed, attached or not.
        q.pri = static_cast<uint8_t>(a.w[1]);
        q.ratio = static_cast<uint8_t>(a.w[2]);
        return 0;
    });
}

int32_t apply_qmax(npsim_state_t &st, npc_cmd &c)
{
    return with_queue(st, c, [&](npsim_queue_t &q, const Args &a) -> int32_t {
        // The units are word 2 and the length word 3, after the stream and class numbers. The
        // 16-bit limit is the same as at creation and is tested before the total moves.
        if (a.w[2] > 0xFFFF)
            return NPC_ERR_ARG;
        // The old units must be read before the next line replaces them: with a total of 500,
        // going from 100 units to 40 gives 440.
        st.qos.buffers = st.qos.buffers - q.units + a.w[2];
        q.units = static_cast<uint16_t>(a.w[2]);
        q.length = a.w[3];
        return 0;
    });
}

// ---- queries ----------------------------------------------------------------

int32_t apply_stream_info(npsim_state_t &st, npc_cmd &c)
{
    return with_stream(st, c, [&](npsim_stream_t &s, const Args &) -> int32_t {
        // Starts zeroed, so a class without a queue reports zero flags and a zero value.
        npc_stream_info_t info{};
        // The rate and headroom reported are those of the last actual-rate entry for this stream,
        // not its configured shaping.
        info.info[0] = s.actual_rate;
        info.info[1] = s.headroom;
        for (int k = 0; k < 8; ++k) {
            if (s.class_queue[k] < 0)
                continue;
            const npsim_queue_t &q = st.qos.queues[s.class_queue[k]];
            info.active++;
            // Any attached queue marks its class active; only type 2 adds the PQ flag, so a wfq
            // queue shows as active alone.
            info.cls_flags[k] = NPC_CLS_ACTIVE | (q.qos_type == 2 ? NPC_CLS_PQ : 0);
            info.cls_value[k] = q.length;
        }
        // The room was reserved by npc_mk_get_stream_info with the size of the same struct.
        memcpy(cmd_extra(c), &info, sizeof info);
        return 0;
    });
}

int32_t apply_busy_info(npsim_state_t &st, npc_cmd &c)
{
    return with_stream(st, c, [&](npsim_stream_t &s, const Args &) -> int32_t {
        for (int16_t qi : s.class_queue) {
            if (qi < 0)
                continue;
            // The results build up in the reply words themselves, so these must be zero when the
            // command is applied. Two queues of 40 and 60 units answer 2, 100 and 0.
            c.reply[0]++;
            c.reply[1] += st.qos.queues[qi].units;
        }
        c.reply[2] = 0;
        return 0;
    });
}

// ---- trace text ---------------------------------------------------------------

// The index and the first `N` words.
template <int N>
void format_words(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<Args>(c);
    t.add(" %d", a.id);
    // `N` may be at most 8, the size of the word array, and should equal the number of words the
    // maker passes. The words print unsigned, so an argument of -1 shows as 4294967295.
    for (int i = 0; i < N; ++i)
        t.add(" %u", a.w[i]);
}

// The rows stand in the order of Row. The number given to format_words follows the word list in
// the matching npc_mk function, so a word added there needs a change here to appear in the trace.
const KindRow rows[kRows] = {
    {"create_stream", apply_create_stream, format_words<0>},
    {"delete_stream", apply_delete_stream, format_words<0>},
    {"set_stream_shaping", apply_shaping, format_words<4>},
    {"set_stream_actual_rate", apply_actual_rate, format_actual_rate},
    {"set_stream_priority", apply_priority, format_words<1>},
    {"set_stream_tosmap", apply_tosmap, format_tosmap},
    {"set_qostype", apply_qostype, format_words<3>},
    {"set_red", apply_red, format_words<6>},
    {"create_queue", apply_create_queue, format_words<2>},
    {"delete_queue", apply_delete_queue, format_words<0>},
    {"add_queue", apply_add_queue, format_words<5>},
    {"set_esparam", apply_esparam, format_words<3>},
    {"set_qmax", apply_qmax, format_words<4>},
    {"get_stream_info", apply_stream_info, format_words<0>},
    {"get_stream_busy_info", apply_busy_info, format_words<0>},
};

npc_cmd *make(Row r, int32_t id, std::initializer_list<uint32_t> words, size_t extra = 0)
{
    Args a{id, {}};
    size_t i = 0;
    // The list is copied without a bound check, so a caller may pass at most eight words.
    for (uint32_t w : words)
        a.w[i++] = w;
    // The extra bytes are only reserved here; a maker that asks for them fills them itself, after
    // testing for null.
    npc_cmd *c = cmd_new(kind(r), extra);
    if (c)
        memcpy(c->args, &a, sizeof a);
    return c;
}

// Negative numbers become very large ones, which lets the apply functions refuse them with a
// single upper bound: a class of -1 turns into 4294967295, which is above 7.
uint32_t u(int v) { return static_cast<uint32_t>(v); }

bool answered(const npc_cmd_t *cmd, Row r)
{
    // The validity test must stay first, as the other two read the command.
    return cmd_valid(cmd) && cmd->kind == kind(r) && cmd->status == 0;
}

}  // namespace

const FamilyTable stream_family = {rows, kRows};

void qos_reset(npsim_qos_t &qos)
{
    // Filling with zeros would not do: every class would then name queue 0 and every queue stream
    // 0. The buffer and rate totals are not touched here.
    for (npsim_stream_t &s : qos.streams)
        s = blank_stream();
    for (npsim_queue_t &q : qos.queues)
        q = blank_queue();
}

}  // namespace npsim

using namespace npsim;

npc_cmd_t *npc_mk_create_stream(int stream) { return make(kCreateStream, stream, {}); }
npc_cmd_t *npc_mk_delete_stream(int stream) { return make(kDeleteStream, stream, {}); }

npc_cmd_t *npc_mk_set_stream_shaping(int stream, uint32_t minrate, uint32_t minburst, uint32_t maxrate,
                                     uint32_t maxburst)
{
    return make(kSetStreamShaping, stream, {minrate, minburst, maxrate, maxburst});
}

npc_cmd_t *npc_mk_set_stream_actual_rate(int count, const npc_actual_rate_t *entries)
{
    // A bad count or a null list gives no command at all, while most makers leave range checks to
    // the apply step. Here the count sizes the copy, so it has to be right before the command
    // exists.
    if (count < 1 || count > NPC_ACTUAL_RATE_MAX || !entries)
        return nullptr;
    size_t bytes = static_cast<size_t>(count) * sizeof(npc_actual_rate_t);
    npc_cmd *c = make(kSetStreamActualRate, count, {}, bytes);
    if (c)
        memcpy(cmd_extra(*c), entries, bytes);
    return c;
}

npc_cmd_t *npc_mk_set_stream_priority(int stream, int priority)
{
    return make(kSetStreamPriority, stream, {u(priority)});
}

npc_cmd_t *npc_mk_set_stream_tosmap(int stream, uint32_t given, const uint32_t values[8], const uint32_t masks[8])
{
    // Null values or masks travel as eight zeros, so apply_tosmap finds a full struct in either
    // case.
    TosExtra x{};
    if (values)
        memcpy(x.values, values, sizeof x.values);
    if (masks)
        memcpy(x.masks, masks, sizeof x.masks);
    npc_cmd *c = make(kSetStreamTosmap, stream, {given}, sizeof x);
    if (c)
        memcpy(cmd_extra(*c), &x, sizeof x);
    return c;
}

npc_cmd_t *npc_mk_set_qostype(int stream, int qos_type, uint32_t deposit, uint32_t resolution)
{
    return make(kSetQostype, stream, {u(qos_type), deposit, resolution});
}

npc_cmd_t *npc_mk_set_red(int stream, int cls, int color, int min_thresh, int min_drop, int max_thresh,
                          int max_drop)
{
    return make(kSetRed, stream, {u(cls), u(color), u(min_thresh), u(min_drop), u(max_thresh), u(max_drop)});
}

npc_cmd_t *npc_mk_create_queue(int queue, uint32_t units, uint32_t length)
{
    return make(kCreateQueue, queue, {units, length});
}

npc_cmd_t *npc_mk_delete_queue(int queue) { return make(kDeleteQueue, queue, {}); }

npc_cmd_t *npc_mk_add_queue(int queue, int stream, int cls, int qos_type, int pri, int ratio)
{
    // The class and the type are words 1 and 2 in apply_add_queue, with the stream ahead of them;
    // the queue itself goes in `id`.
    return make(kAddQueue, queue, {u(stream), u(cls), u(qos_type), u(pri), u(ratio)});
}

npc_cmd_t *npc_mk_set_esparam(int queue, int stream, int pri, int ratio)
{
    return make(kSetEsparam, queue, {u(stream), u(pri), u(ratio)});
}

npc_cmd_t *npc_mk_set_qmax(int queue, int stream, int cls, uint32_t units, uint32_t length)
{
    return make(kSetQmax, queue, {u(stream), u(cls), units, length});
}

npc_cmd_t *npc_mk_get_stream_info(int stream)
{
    return make(kGetStreamInfo, stream, {}, sizeof(npc_stream_info_t));
}

// The three answers fit in the command's reply words, so no extra bytes are asked for.
npc_cmd_t *npc_mk_get_stream_busy_info(int stream) { return make(kGetStreamBusyInfo, stream, {}); }

int npc_rd_get_stream_info(const npc_cmd_t *cmd, npc_stream_info_t *out)
{
    if (!out || !answered(cmd, kGetStreamInfo))
        return -1;
    // The answer is copied out, so it stays usable after the command is gone. On failure `out` is
    // left untouched.
    memcpy(out, cmd_extra(*cmd), sizeof *out);
    return 0;
}

int npc_rd_get_stream_busy_info(const npc_cmd_t *cmd, uint32_t out[3])
{
    if (!out || !answered(cmd, kGetStreamBusyInfo))
        return -1;
    memcpy(out, cmd->reply, 3 * sizeof(uint32_t));
    return 0;
}

namespace npsim {
namespace {

const char *qos_name(uint8_t t)
{
    switch (t) {
    case 0: return "none";
    case 1: return "wfq";
    case 2: return "pq";
    }
    return "?";
}

// Indexed by the second index of the RED table, so colour 0 in a set_red command is green.
const char *const kColours[3] = {"green", "yellow", "red"};

void dump_stream(FILE *out, int n, const npsim_stream_t &s)
{
    // The stream's number is also shown as a port and a number within it, both from 1, at 256
    // streams a port: 300 prints as 2/45.
    fprintf(out, "  %6d  %4d/%-3d  %9u  %9u  %8u  %8u  %9u  %9u  %3u  %-4s", n, n / 256 + 1, n % 256 + 1, s.minrate,
            s.maxrate, s.minburst, s.maxburst, s.actual_rate, s.headroom, s.priority, qos_name(s.qos_type));
    // Deposit and resolution are stored for any type but printed for wfq only.
    if (s.qos_type == 1)
        fprintf(out, " (deposit %u resolution %u)", s.deposit, s.resolution);
    fputc('\n', out);
    for (int c = 0; c < 8; ++c) {
        for (int k = 0; k < 3; ++k) {
            const npsim_red_t &r = s.red[c][k];
            if (r.min_thresh != 100 || r.max_thresh || r.min_drop || r.max_drop)
                fprintf(out, "          red class %d %s: thresh %u-%u drop %u-%u\n", c, kColours[k], r.min_thresh,
                        r.max_thresh, r.min_drop, r.max_drop);
        }
    }
    if (s.tos_given) {
        fprintf(out, "          tosmap 0x%02x:", s.tos_given);
        for (int i = 0; i < 8; ++i)
            fprintf(out, " %x/%x", s.tos_value[i], s.tos_mask[i]);
        fputc('\n', out);
    }
}

}  // namespace

void qos_dump(FILE *out, const npsim_state_t &st)
{
    const npsim_qos_t &qos = st.qos;
    int streams = 0, queues = 0;
    for (const npsim_stream_t &s : qos.streams)
        streams += s.exists ? 1 : 0;
    for (const npsim_queue_t &q : qos.queues)
        queues += q.exists ? 1 : 0;
    // An NP without streams and queues shows nothing of them.
    if (!streams && !queues && !qos.rate_commands)
        return;
    // An accepted actual-rate command is enough to get here, so its totals still show after the
    // last stream has been deleted.
    fprintf(out, "\nstreams: %d (actual rates: %u commands, %u entries)\n", streams, qos.rate_commands,
            qos.rate_entries);
    if (streams)
        fprintf(out, "  %6s  %-8s  %9s  %9s  %8s  %8s  %9s  %9s  %3s  %s\n", "stream", "port/no", "minrate", "maxrate",
                "minburst", "maxburst", "actual", "headroom", "pri", "qos");
    for (int n = 0; n < NPSIM_STREAMS; ++n)
        if (qos.streams[n].exists)
            dump_stream(out, n, qos.streams[n]);
    fprintf(out, "\nqueues: %d holding %u frame buffers\n", queues, qos.buffers);
    if (queues)
        fprintf(out, "  %5s  %-12s  %5s  %8s  %-4s  %3s  %5s\n", "queue", "stream/class", "units", "length", "qos", "pri",
                "ratio");
    for (int n = 0; n < NPSIM_QUEUES; ++n) {
        const npsim_queue_t &q = qos.queues[n];
        if (!q.exists)
            continue;
        fprintf(out, "  %5d  ", n);
        // Both forms fill 12 columns, 6 + 1 + 5 for the pair, which keeps the columns after them
        // in line with the heading.
        if (q.stream >= 0)
            fprintf(out, "%6d/%-5u", q.stream, q.cls);
        else
            fprintf(out, "%-12s", "-");
        fprintf(out, "  %5u  %8u  %-4s  %3u  %5u\n", q.units, q.length, qos_name(q.qos_type), q.pri, q.ratio);
    }
}

}  // namespace npsim
