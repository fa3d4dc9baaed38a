// Replay of the streams with their shaping, priority, TOS map, queues and
// drop profiles. As for ports, a line is written only where a setting
// differs from what the stream or queue had when it was created.
#include <algorithm>

#include "families/replay.h"
#include "tarnfdb.h"

namespace tarn::db {

namespace {

constexpr uint8_t kQosWfq = 1, kQosPq = 2;
constexpr uint8_t kDefaultPriority = 7;
constexpr uint32_t kDefaultQueueLength = 16384; // bytes
// The drop profile of a new stream class: tail drop.
constexpr uint8_t kTailDrop[4] = {100, 0, 0, 0};

// The stream and queue words of a line: "p/s", "p/s/c".
struct StreamName {
    int port, stream;
};

// A stream of no QoS type is one whose type could not be set after it was
// made; the command knows no word for that, so it is written as the type a
// stream is most often made with, which gives the rebuilt stream a type.
const char *qos_word(uint8_t type) { return type == kQosPq ? "pq" : "wfq"; }

void replay_shaping(const StreamRec &s, StreamName n, ReplayOut &out)
{
    if (s.minrate == 0 && s.maxrate == 0)
        return;
    out.begin();
    out.add("set stream %d/%d shaping on rate %u", n.port, n.stream, s.minrate / 1000);
    if (s.maxrate != s.minrate)
        out.add("-%u", s.maxrate / 1000);
    if (s.minburst != kDefaultBurst || s.maxburst != kDefaultBurst) {
        out.add(" burst %u", s.minburst);
        if (s.maxburst != s.minburst)
            out.add("-%u", s.maxburst);
        out.add(" byte");
    }
    out.finish();
}

void replay_tosmap(const StreamRec &s, StreamName n, ReplayOut &out)
{
    if (s.tosmap == 0)
        return;
    out.begin();
    out.add("set stream %d/%d tosmap ", n.port, n.stream);
    for (unsigned i = 0; i < 8; ++i) {
        if (i)
            out.add(",");
        if (!(s.tosmap & (1u << i)))
            continue;
        out.add("%x", s.tos_value[i]);
        if (s.tos_mask[i] != 255)
            out.add("/%x", s.tos_mask[i]);
    }
    out.finish();
}

void replay_queue(const StreamRec &s, StreamName n, int c, const QueueRec &q, ReplayOut &out)
{
    out.line("create queue %d/%d/%d", n.port, n.stream, c);
    if (s.qos_type == kQosPq && q.pri != c)
        out.line("set queue %d/%d/%d pri %d", n.port, n.stream, c, q.pri);
    if (s.qos_type == kQosWfq && (q.ratio != 1 || q.pri != c)) {
        out.begin();
        out.add("set queue %d/%d/%d pri %d", n.port, n.stream, c, q.pri);
        if (q.ratio != 1)
            out.add(" ratio %d", q.ratio);
        out.finish();
    }
    if (q.length != kDefaultQueueLength)
        out.line("set queue %d/%d/%d queue_length %ld", n.port, n.stream, c, long(q.length));
}

void replay_red(const StreamRec &s, StreamName n, ReplayOut &out)
{
    for (int c = 0; c < 8; ++c)
        for (unsigned color = 0; color < 3; ++color) {
            const uint8_t *r = s.cls[c].red[color]; // min/max thresh, min/max drop
            if (std::equal(r, r + 4, kTailDrop))
                continue;
            out.begin();
            out.add("set queue %d/%d/%d color %s drop_type wred thresh %d", n.port, n.stream, c,
                    replay_color(color), r[0]);
            if (r[1] != r[0])
                out.add("-%d", r[1]);
            out.add(" drop %d", r[2]);
            if (r[3] != r[2])
                out.add("-%d", r[3]);
            out.finish();
        }
}

void replay_stream(Db &db, const StreamRec &s, ReplayOut &out)
{
    const StreamName n{s.portno, s.sno_port + 1};
    out.line("create stream %d/%d qostype %s", n.port, n.stream, qos_word(s.qos_type));
    replay_shaping(s, n, out);
    if (s.priority != kDefaultPriority)
        out.line("set stream %d/%d priority %d ", n.port, n.stream, s.priority);
    replay_tosmap(s, n, out);
    for (int c = 0; c < 8; ++c)
        if (const QueueRec *q = ClassQueueList::at(db.cfg, s.cls[c].queue_head))
            replay_queue(s, n, c, *q, out);
    replay_red(s, n, out);
}

} // namespace

// A stream no port holds cannot be named by the command (its words are
// port/stream), so only bound streams are written.
void reconfig_stream(Db &db, ReplayOut &out)
{
    for (const StreamRec *s = StreamT::List::at(db.cfg, db.hdr().stream_head); s;
         s = StreamT::List::at(db.cfg, s->next))
        if (s->portno != 0)
            replay_stream(db, *s, out);
}

} // namespace tarn::db
