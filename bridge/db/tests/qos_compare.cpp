// Where the NP's streams and queues differ from the database's.
#include <cstdio>

#include "families/stream.h"
#include "fixture.h"

namespace tarn::test {

// Answers the first difference as text, or an empty string when both sides agree. It walks the
// database's stream and queue lists from the head through next, compares each record with the NP's
// slot of the same number, and ends with totals that catch what only the NP holds.
std::string qos_mismatch(tarn::db::Db &db)
{
    using namespace tarn::db;
    const npsim_qos_t &np = npsim_state()->qos;
    char msg[160];
    // The text is cut if it does not fit msg, and goes back as a string of its own, so nothing
    // points into the buffer.
    auto differ = [&](const char *kind, int n, const char *what, long a, long b) {
        snprintf(msg, sizeof msg, "%s %d: %s is %ld in the database, %ld in the NP", kind, n, what, a,
                 b);
        return std::string(msg);
    };
    uint32_t streams = 0, queues = 0, units = 0;
    for (StreamRec *s = StreamT::List::at(db.cfg, db.hdr().stream_head); s;
         s = StreamT::List::at(db.cfg, s->next), streams++) {
        const npsim_stream_t &n = np.streams[s->streamno];
        // Presence stands first, so a stream the NP lacks is reported as absent and not as a wrong
        // rate. For an unbound stream, portno 0, the priority row sets the NP's value against
        // itself and cannot differ.
        const struct { const char *what; long db, np; } fields[] = {
            {"presence", 1, long(n.exists)},
            {"minrate", long(s->minrate), long(n.minrate)},
            {"minburst", long(s->minburst), long(n.minburst)},
            {"maxrate", long(s->maxrate), long(n.maxrate)},
            {"maxburst", long(s->maxburst), long(n.maxburst)},
            {"actual rate", long(s->actual_rate), long(n.actual_rate)},
            {"headroom", long(s->headroom), long(n.headroom)},
            // Unbinding clears the priority in the database only.
            {"priority", s->portno ? s->priority : n.priority, n.priority},
            {"QoS type", s->qos_type, n.qos_type},
            {"deposit", long(s->deposit), long(n.deposit)},
            {"resolution", s->resolution, long(n.resolution)},
            {"TOS map", long(s->tosmap), long(n.tos_given)},
        };
        for (auto &f : fields)
            if (f.db != f.np)
                return differ("stream", s->streamno, f.what, f.db, f.np);
        for (int c = 0; c < 8; c++) {
            for (int k = 0; k < 3; k++) {
                // The four bytes are min_thresh, max_thresh, min_drop and max_drop. A mismatch
                // reports the position, class times 3 plus colour, so class 3 colour 2 gives 11;
                // the -1 only fills the place of the NP's value.
                const uint8_t *r = s->cls[c].red[k];
                const npsim_red_t &q = n.red[c][k];
                if (r[0] != q.min_thresh || r[1] != q.max_thresh || r[2] != q.min_drop || r[3] != q.max_drop)
                    return differ("stream", s->streamno, "RED", c * 3 + k, -1);
            }
            if (s->tos_value[c] != n.tos_value[c] || s->tos_mask[c] != n.tos_mask[c])
                return differ("stream", s->streamno, "TOS position", c, -1);
        }
    }
    for (QueueRec *q = QueueT::List::at(db.cfg, db.hdr().queue_head); q;
         q = QueueT::List::at(db.cfg, q->next), queues++) {
        const npsim_queue_t &n = np.queues[q->queueno];
        units += q->units;
        // For a queue held by no stream the NP must show -1, whatever the record's stream field
        // says.
        const bool in = stream_holding(db, *q) != nullptr;
        const struct { const char *what; long db, np; } fields[] = {
            {"presence", 1, long(n.exists)},
            {"units", q->units, n.units},
            {"length", long(q->length), long(n.length)},
            {"stream", in ? q->stream : -1, n.stream},
            {"class", q->cls, n.cls},
            {"QoS type", q->qos_type, n.qos_type},
            {"pri", q->pri, n.pri},
            {"ratio", q->ratio, n.ratio},
        };
        for (auto &f : fields)
            if (f.db != f.np)
                return differ("queue", q->queueno, f.what, f.db, f.np);
    }
    // The walks above saw only what the database lists. As each of those was present in the NP, a
    // higher count here means the NP holds a stream or queue the database does not.
    uint32_t held_streams = 0, held_queues = 0;
    for (const npsim_stream_t &s : np.streams)
        held_streams += s.exists;
    for (const npsim_queue_t &q : np.queues)
        held_queues += q.exists;
    if (held_streams != streams)
        return differ("streams", 0, "count", streams, held_streams);
    if (held_queues != queues)
        return differ("queues", 0, "count", queues, held_queues);
    if (np.buffers != units)
        return differ("queues", 0, "frame buffers", units, np.buffers);
    return "";
}

} // namespace tarn::test
