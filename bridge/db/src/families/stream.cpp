// The stream family (see stream.h).
#include "families/stream.h"

#include <cstddef>
#include <cstring>

#include "blocks/listing.h"
#include "blocks/np.h"
#include "blocks/rate_share.h"

// The stream information record handed to callers (284 bytes).
static_assert(sizeof(tarnfdb_streaminfo_class_t) == 20);
// These offsets pin the record's layout as callers read it, so a field added or resized in the
// header stops the build here instead of shifting the data under them.
static_assert(offsetof(tarnfdb_streaminfo_t, np_info) == 36);
static_assert(offsetof(tarnfdb_streaminfo_t, nactive) == 44);
static_assert(offsetof(tarnfdb_streaminfo_t, units_sum) == 48);
static_assert(offsetof(tarnfdb_streaminfo_t, length_sum) == 52);
static_assert(offsetof(tarnfdb_streaminfo_t, cls) == 56);
// The eight class entries of 20 bytes each start at 56, and 56 + 8 * 20 = 216 puts the TOS map
// directly behind them with no padding.
static_assert(offsetof(tarnfdb_streaminfo_t, tosmap) == 216);
static_assert(offsetof(tarnfdb_streaminfo_t, tos_value) == 220);
static_assert(offsetof(tarnfdb_streaminfo_t, tos_mask) == 252);
// The value and mask arrays hold eight 32-bit words each: 220 + 32 = 252 for the masks, and 252 +
// 32 = 284 for the end.
static_assert(sizeof(tarnfdb_streaminfo_t) == 284);

namespace tarn::db {

namespace {

// ---- NP steps -------------------------------------------------------------

} // namespace

int create_stream_to_NP(Db &db, int si)
{
    return np_exchange(db.np, npc_mk_create_stream(si), kNpSetting);
}

int delete_stream_to_NP(Db &db, int si)
{
    return np_exchange(db.np, npc_mk_delete_stream(si), kNpSetting);
}

int set_shaping_in_stream_to_NP(Db &db, const StreamRec &s)
{
    return np_exchange(db.np,
                       npc_mk_set_stream_shaping(s.streamno, s.minrate, s.minburst, s.maxrate,
                                                 s.maxburst),
                       kNpSetting);
}

// The record keeps the four RED bytes as min threshold, max threshold, min drop, max drop, while
// the command takes each threshold followed by its drop value. That is why indexes 1 and 2 are
// swapped here; set_red_in_stream writes the same storage order, so the two must change together.
int set_red_in_stream_to_NP(Db &db, const StreamRec &s, int cls, int color)
{
    const uint8_t *r = s.cls[cls].red[color];
    return np_exchange(db.np, npc_mk_set_red(s.streamno, cls, color, r[0], r[2], r[1], r[3]),
                       kNpSetting);
}

// Sends what the record holds, not the caller's arguments, so set_qostype_in_stream has to store
// the values first. The other steps that take a StreamRec work the same way.
int set_qostype_in_stream_to_NP(Db &db, const StreamRec &s)
{
    return np_exchange(db.np, npc_mk_set_qostype(s.streamno, s.qos_type, s.deposit, s.resolution),
                       kNpSetting);
}

int set_stream_priority_to_NP(Db &db, const StreamRec &s)
{
    return np_exchange(db.np, npc_mk_set_stream_priority(s.streamno, s.priority), kNpSetting);
}

int set_stream_tosmap_to_NP(Db &db, const StreamRec &s)
{
    return np_exchange(db.np,
                       npc_mk_set_stream_tosmap(s.streamno, s.tosmap, s.tos_value, s.tos_mask),
                       kNpSetting);
}

// Splits the entries into runs, each sent as one command that starts at entries[first] and carries
// count entries. The array must stay valid until this returns, because the commands are built from
// it piece by piece.
int set_actual_rate_in_stream_to_NP(Db &db, const npc_actual_rate_t *entries, uint32_t n)
{
    return send_in_chunks(n, [&](uint32_t first, uint32_t count) {
        return np_exchange(db.np, npc_mk_set_stream_actual_rate(int(count), entries + first),
                           kNpSetting);
    });
}

namespace {

// Asks the NP and lets the reader callback decode the reply into out. Callers pass a zeroed
// structure and look at it only after a result of 0.
int get_stream_info_from_NP(Db &db, int si, npc_stream_info_t &out)
{
    return np_exchange(db.np, npc_mk_get_stream_info(si), kNpOnce,
                       [&](const npc_cmd_t *c) { return npc_rd_get_stream_info(c, &out); });
}

// ---- helpers ----------------------------------------------------------------

bool bound(const StreamRec &s) { return s.portno != 0 || s.sno_port != 0; }

// Copies what the database itself knows and leaves the NP fields, the sums and the RED bytes
// alone. Both the single query and the listing build on it, so a field added here shows up in both
// answers.
void fill_common(const StreamRec &s, tarnfdb_streaminfo_t &info)
{
    info.streamno = s.streamno;
    info.portno = s.portno;
    info.sno_port = s.sno_port;
    info.priority = s.priority;
    info.qos_type = s.qos_type;
    info.minrate = s.minrate;
    info.minburst = s.minburst;
    info.maxrate = s.maxrate;
    info.maxburst = s.maxburst;
    info.tosmap = s.tosmap;
    memcpy(info.tos_value, s.tos_value, sizeof info.tos_value);
    memcpy(info.tos_mask, s.tos_mask, sizeof info.tos_mask);
}

// Copies the flags of all eight classes, active or not; the callers then test NPC_CLS_ACTIVE to
// decide which classes get further data.
void fill_np(const npc_stream_info_t &np, tarnfdb_streaminfo_t &info)
{
    info.np_info[0] = np.info[0];
    info.np_info[1] = np.info[1];
    info.nactive = np.active;
    for (int c = 0; c < 8; ++c)
        info.cls[c].np_flags = np.cls_flags[c];
}

// The stream listing: every stream in stream-list order, one NP question
// each; an NP failure ends the listing with -1.
struct StreamSource {
    using Cursor = tarnfdb_cursor_t;
    using Item = StreamRec *;
    static constexpr bool kEmptyFails = true;
    Db &db;
    // Set by fill when the NP gives no answer. end then reports the listing as finished, and
    // get_all_streaminfo turns the flag into -1 whatever list_into returned.
    bool failed = false;

    uint32_t total() { return db.hdr().nstream; }
    Item first() { return StreamT::List::at(db.cfg, db.hdr().stream_head); }
    // Continues after the stream whose number the cursor holds. If that stream has been deleted
    // between two calls there is no place to continue from, and the answer is false.
    bool resume(const Cursor &c, Item &it)
    {
        StreamRec *last = lookup_stream(db.cfg, c.key);
        if (!last)
            return false;
        it = StreamT::List::at(db.cfg, last->next);
        return true;
    }
    bool end(const Item &it) { return failed || !it; }
    Item next(const Item &it) { return StreamT::List::at(db.cfg, it->next); }
    bool listed(const Item &) { return true; }
    void fill(const Item &s, void *element)
    {
        npc_stream_info_t np{};
        // The NP is asked before the element is touched, so a failed question leaves the caller's
        // buffer for this entry unwritten.
        if (get_stream_info_from_NP(db, s->streamno, np) != 0) {
            failed = true;
            return;
        }
        // Every field but the NP values and RED bytes, which stay as the
        // caller left them.
        auto &info = *static_cast<tarnfdb_streaminfo_t *>(element);
        fill_common(*s, info);
        fill_np(np, info);
        // The element is not cleared beforehand, so the sums must be set to zero before the loop
        // adds to them.
        info.units_sum = info.length_sum = 0;
        for (int c = 0; c < 8; ++c) {
            if (!(np.cls_flags[c] & NPC_CLS_ACTIVE))
                continue;
            // Queues are numbered eight to a stream, so class 3 of stream 5 is queue 5 * 8 + 3 =
            // 43. An active class without a queue record adds nothing to the sums.
            if (const QueueRec *q = lookup_queue(db.cfg, int64_t(s->streamno) * 8 + c)) {
                info.units_sum += q->units;
                info.length_sum += q->length;
            }
        }
    }
    void remember(const Item &s, Cursor &c) { c.key = s->streamno; }
};

} // namespace

// ---- operations -------------------------------------------------------------

StreamRec *stream_holding(Db &db, const QueueRec &q)
{
    for (StreamRec *s = StreamT::List::at(db.cfg, db.hdr().stream_head); s;
         s = StreamT::List::at(db.cfg, s->next))
        if (ClassQueueList::find(db.cfg, s->cls[q.cls & 7].queue_head,
                                 [&](const QueueRec &r) { return &r == &q; }))
            return s;
    return nullptr;
}

// Checks the number and the pool first, then prepares a record, tells the NP, and links the record
// last. A stream is therefore visible to lookups only once the NP has accepted it.
Err create_stream(Db &db, int si)
{
    if (!StreamT::slot(db.hdr(), si))
        return TARNFDB_E_STREAM_FULL;
    if (lookup_stream(db.cfg, si))
        return TARNFDB_E_STREAM_EXISTS;
    // The floor itself is refused: with 255 units in the pool creation fails, with 256 it goes
    // ahead.
    if (db.hdr().queue_pool <= kStreamPoolFloor)
        return TARNFDB_E_NO_BUFFERS;
    StreamRec *s = alloc_stream(db.cfg);
    if (!s)
        return TARNFDB_E_STREAM_FULL;
    memset(s, 0, sizeof *s);
    // reset has to follow the memset, which would wipe out whatever it sets.
    StreamT::reset(*s);
    s->streamno = uint16_t(si);
    s->priority = 7;
    for (StreamClass &c : s->cls)
        for (auto &red : c.red)
            red[0] = 100;
    // The record is on no list and in no index yet, so undoing a refused creation takes no more
    // than freeing it.
    if (create_stream_to_NP(db, si) != 0) {
        free_stream(db.cfg, s);
        return TARNFDB_E_STREAM_FULL;
    }
    enQ_stream(db.cfg, s);
    index_stream(db.cfg, s);
    touch(db.hdr().nstream)++;
    return kOk;
}

// Refuses a bound stream, so rem_stream_from_port has to come first. The NP's answer is ignored
// and the database side is taken down regardless.
Err delete_stream(Db &db, int si)
{
    StreamRec *s = lookup_stream(db.cfg, si);
    if (!s)
        return TARNFDB_E_NO_STREAM;
    if (bound(*s))
        return TARNFDB_E_STREAM_BOUND;
    (void)delete_stream_to_NP(db, si);
    for (StreamClass &c : s->cls) {
        // The head is read again on each pass and unlink moves it on, so the loop ends when the
        // class list is empty. The queue records are not freed; they lose their membership and
        // live on without a stream.
        while (QueueRec *q = ClassQueueList::at(db.cfg, c.queue_head)) {
            ClassQueueList::unlink(db.cfg, c.queue_head, q);
            clear_membership(*q);
        }
    }
    // Index and list must let go of the record before it is freed, or they would lead to a slot
    // that can be handed out again.
    unindex_stream(db.cfg, s);
    deQ_stream(db.cfg, s);
    free_stream(db.cfg, s);
    touch(db.hdr().nstream)--;
    return kOk;
}

namespace {

// The port and the stream a binding names: 102, then 106.
Err port_and_stream(Db &db, int port, int si, PortRec *&p, StreamRec *&s)
{
    p = lookup_port(db.cfg, port);
    if (!p)
        return TARNFDB_E_NO_PORT;
    s = lookup_stream(db.cfg, si);
    if (!s)
        return TARNFDB_E_NO_STREAM;
    return kOk;
}

} // namespace

Err add_stream_to_port(Db &db, int si, int port, int sno_port)
{
    PortRec *p;
    StreamRec *s;
    if (Err e = port_and_stream(db, port, si, p, s); e.failed())
        return e;
    // Either half of the binding being nonzero counts as bound, so a stream has to be removed from
    // its port before it can be added to another.
    if (bound(*s))
        return TARNFDB_E_STREAM_BOUND;
    touch(s->portno) = uint16_t(port);
    touch(s->sno_port) = uint8_t(sno_port);
    enQ_stream_to_port(db.cfg, p, s);
    return kOk;
}

Err rem_stream_from_port(Db &db, int si, int port)
{
    PortRec *p;
    StreamRec *s;
    if (Err e = port_and_stream(db, port, si, p, s); e.failed())
        return e;
    // An unbound stream has port number 0 and so fails this test too, with the same error as one
    // bound elsewhere.
    if (s->portno != port)
        return TARNFDB_E_STREAM_OTHER_PORT;
    // The stream leaves the port's list while its binding is still in place; the fields are
    // cleared afterwards.
    deQ_stream_from_port(db.cfg, p, s);
    touch(s->portno) = 0;
    touch(s->sno_port) = 0;
    touch(s->priority) = 0; // the byte after the binding goes with it
    return kOk;
}

Err set_shaping_in_stream(Db &db, int si, uint32_t minrate, uint32_t minburst, uint32_t maxrate,
                          uint32_t maxburst)
{
    StreamRec *s = lookup_stream(db.cfg, si);
    if (!s)
        return TARNFDB_E_NO_STREAM;
    touch(s->minrate) = minrate;
    touch(s->minburst) = minburst;
    touch(s->maxrate) = maxrate;
    touch(s->maxburst) = maxburst;
    // The spread is kept beside the rates because stream_shaping_rate_update feeds it to the rate
    // sharing: a minimum of 100 and a maximum of 300 give 200. Code that changes either rate must
    // refresh it.
    touch(s->excess) = maxrate - minrate;
    (void)set_shaping_in_stream_to_NP(db, *s);
    return kOk;
}

Err set_red_in_stream(Db &db, int si, int cls, int color, int min_thresh, int min_drop,
                      int max_thresh, int max_drop)
{
    StreamRec *s = lookup_stream(db.cfg, si);
    if (!s)
        return TARNFDB_E_NO_STREAM;
    // A class or colour outside the record would write past it.
    if (cls < 0 || cls > 7 || color < 0 || color > 2)
        return TARNFDB_E_CLASS_RANGE;
    uint8_t *r = touch(s->cls[cls].red[color]);
    r[0] = uint8_t(min_thresh);
    r[1] = uint8_t(max_thresh);
    r[2] = uint8_t(min_drop);
    r[3] = uint8_t(max_drop);
    (void)set_red_in_stream_to_NP(db, *s, cls, color);
    return kOk;
}

Err set_qostype_in_stream(Db &db, int si, int qos_type, uint32_t deposit, uint32_t resolution)
{
    StreamRec *s = lookup_stream(db.cfg, si);
    if (!s)
        return TARNFDB_E_NO_STREAM;
    touch(s->qos_type) = uint8_t(qos_type);
    // Deposit and resolution are kept for QoS type 1 alone. For another type both are stored as 0,
    // and the NP receives those zeros rather than the caller's values.
    touch(s->deposit) = qos_type == 1 ? deposit : 0;
    touch(s->resolution) = qos_type == 1 ? uint16_t(resolution) : 0;
    (void)set_qostype_in_stream_to_NP(db, *s);
    return kOk;
}

Err set_stream_priority(Db &db, int si, int priority)
{
    StreamRec *s = lookup_stream(db.cfg, si);
    if (!s)
        return TARNFDB_E_NO_STREAM;
    touch(s->priority) = uint8_t(priority);
    (void)set_stream_priority_to_NP(db, *s);
    return kOk;
}

Err set_stream_tosmap(Db &db, int si, uint32_t given, const uint32_t values[8],
                      const uint32_t masks[8])
{
    StreamRec *s = lookup_stream(db.cfg, si);
    if (!s)
        return TARNFDB_E_NO_STREAM;
    touch(s->tosmap) = given;
    // The sizes come from the record's arrays because values and masks are plain pointers inside
    // this function; sizeof on them would give the size of a pointer. Callers must supply eight
    // words in each.
    memcpy(touch(s->tos_value), values, sizeof s->tos_value);
    memcpy(touch(s->tos_mask), masks, sizeof s->tos_mask);
    (void)set_stream_tosmap_to_NP(db, *s);
    return kOk;
}

Err stream_shaping_rate_update(Db &db, int n)
{
    const PhportRec *ph = lookup_phport(db.cfg, n);
    if (!ph)
        return TARNFDB_E_NO_PHPORT;
    Header &h = db.hdr();
    if (h.nstream == 0)
        return kOk;
    // Runs fn on the streams bound to port n, in stream-list order. It is used twice below and
    // must visit the same streams both times.
    auto port_streams = [&](auto fn) {
        for (StreamRec *s = StreamT::List::at(db.cfg, h.stream_head); s;
             s = StreamT::List::at(db.cfg, s->next))
            if (s->portno == n)
                fn(*s);
    };
    RateShare share(ph->rate);
    // The first pass only collects minimum rates and spreads. A stream's share depends on the
    // totals of all streams on the port, so no rate can be worked out until this pass is complete.
    port_streams([&](const StreamRec &s) { share.add(s.minrate, s.excess); });

    npc_actual_rate_t entries[kStreams];
    uint32_t count = 0;
    port_streams([&](StreamRec &s) {
        const ActualRate a = share.of(s.minrate, s.maxrate, s.excess);
        touch(s.actual_rate) = a.rate;
        touch(s.headroom) = a.headroom;
        entries[count++] = npc_actual_rate_t{s.streamno, a.rate, a.headroom};
    });
    // The records already carry the new rates at this point, so an error here means that the NP
    // did not take all of them.
    if (set_actual_rate_in_stream_to_NP(db, entries, count) != 0)
        return TARNFDB_E_GENERAL;
    return kOk;
}

Err get_stream_info(Db &db, int si, tarnfdb_streaminfo_t &info)
{
    StreamRec *s = lookup_stream(db.cfg, si);
    if (!s)
        return TARNFDB_E_NO_STREAM;
    npc_stream_info_t np{};
    // An NP that does not answer is reported like a missing stream. info is still as the caller
    // left it, because it is cleared only after both checks.
    if (get_stream_info_from_NP(db, si, np) != 0)
        return TARNFDB_E_NO_STREAM;
    info = tarnfdb_streaminfo_t{};
    fill_common(*s, info);
    fill_np(np, info);
    for (int c = 0; c < 8; ++c) {
        // Inactive classes keep the zeros from the clearing above, apart from their flags. The two
        // sums stay 0 as well; the listing is what fills them.
        if (!(np.cls_flags[c] & NPC_CLS_ACTIVE))
            continue;
        info.cls[c].np_value = np.cls_value[c];
        memcpy(info.cls[c].red, s->cls[c].red, sizeof info.cls[c].red);
    }
    return kOk;
}

int get_all_streaminfo(Db &db, tarnfdb_cursor_t &cur, tarnfdb_ropebuf_t &rb)
{
    StreamSource src{db};
    const int rc = list_into(src, cur, rb);
    return src.failed ? -1 : rc;
}

// Asks the NP without looking in the database first, so the missing-stream error here means that
// the exchange failed.
Err get_stream_busy_info(Db &db, int si, uint32_t out[3])
{
    const int rc = np_exchange(db.np, npc_mk_get_stream_busy_info(si), kNpOnce,
                               [&](const npc_cmd_t *c) { return npc_rd_get_stream_busy_info(c, out); });
    return rc == 0 ? kOk : Err(TARNFDB_E_NO_STREAM);
}

Err check_queue_in_stream(Db &db, int port, int stream)
{
    if (!lookup_port(db.cfg, port))
        return TARNFDB_E_NO_PORT;
    // Each port owns a block of 256 stream numbers, and both arguments count from 1: port 2,
    // stream 3 is 256 * 1 + 2 = 258, whose queues are 2064 to 2071.
    const int64_t si = 256 * int64_t(port - 1) + (stream - 1);
    // Without the range test, stream 257 of port 1 would become number 256, which is stream 1 of
    // port 2.
    if (stream < 1 || stream > 256 || !lookup_stream(db.cfg, si))
        return TARNFDB_E_NO_STREAM;
    for (int c = 0; c < 8; ++c)
        if (lookup_queue(db.cfg, si * 8 + c))
            return TARNFDB_E_STREAM_HAS_QUEUE;
    return kOk;
}

} // namespace tarn::db
