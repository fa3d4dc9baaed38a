// The database-NP comparison of streams and queues (see check.h).
#include <cstdio>

#include "check/check.h"
#include "npsim.h"

namespace tarn::db {
namespace {

// Checks the stream and queue records of the database against the NP state in np_, in both
// directions. streams() and queues() each follow the database lists and look up the NP entry by
// its number, then scan the NP table for entries the database lacks. Differences go to say() and,
// when mend_ is set, most are also passed on to be put right. The two walks share no results, but
// within queues() the bitmap seen_ carries the queues already met from the first pass to the
// second. run() hands back the inherited differences_.
class QosComparison : PartComparison<npsim_qos_t> {
public:
    using PartComparison::PartComparison;

    int run()
    {
        // Streams go first, so mending of a stream is requested before mending of the queues in
        // its classes.
        streams();
        queues();
        return differences_;
    }

private:
    // Both sides are widened to long so that one loop and one format serve fields of different
    // widths.
    struct Field {
        const char *what;
        long db, np;
    };

    // Reports the first field that differs; true when one did.
    template <size_t N>
    bool differ(const char *kind, int n, const Field (&fields)[N])
    {
        for (const Field &f : fields)
            if (f.db != f.np) {
                say("%s %d: %s is %ld in the database, %ld in the NP", kind, n, f.what, f.db, f.np);
                return true;
            }
        return false;
    }

    void streams()
    {
        for (StreamRec *s = StreamT::List::at(db_.cfg, db_.hdr().stream_head); s;
             s = StreamT::List::at(db_.cfg, s->next)) {
            // The number indexes np_.streams below, so a record outside the table is left out of
            // the comparison.
            if (s->streamno >= NPSIM_STREAMS)
                continue;
            const npsim_stream_t &n = np_.streams[s->streamno];
            if (!n.exists) {
                say("stream %d: not held by the NP", s->streamno);
                // False tells the mender that the NP holds no such stream; there is nothing
                // further to compare it with.
                if (mend_)
                    mend_->stream(*s, false);
                continue;
            }
            // For a stream without a port the NP's priority is compared with itself: with portno
            // 0, a database priority of 0 and an NP priority of 5, the pair becomes 5 and 5 and
            // counts as equal.
            const Field fields[] = {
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
            bool differs = differ("stream", s->streamno, fields);
            // Runs only while no difference is known, so a stream gets one message at most, and
            // the scalar fields take precedence over RED and TOS.
            for (int c = 0; c < 8 && !differs; c++) {
                for (int k = 0; k < 3 && !differs; k++) {
                    // The four bytes are, in order, minimum threshold, maximum threshold, minimum
                    // drop and maximum drop.
                    const uint8_t *r = s->cls[c].red[k];
                    const npsim_red_t &q = n.red[c][k];
                    if (r[0] != q.min_thresh || r[1] != q.max_thresh || r[2] != q.min_drop ||
                        r[3] != q.max_drop) {
                        say("stream %d: RED of class %d colour %d differs", s->streamno, c, k);
                        differs = true;
                    }
                }
                if (!differs && (s->tos_value[c] != n.tos_value[c] || s->tos_mask[c] != n.tos_mask[c])) {
                    say("stream %d: TOS position %d differs", s->streamno, c);
                    differs = true;
                }
            }
            // One request per stream, made after all checks; true says the NP already holds the
            // stream.
            if (differs && mend_)
                mend_->stream(*s, true);
        }
        for (int si = 0; si < NPSIM_STREAMS; si++)
            if (np_.streams[si].exists && !lookup_stream(db_.cfg, si)) {
                say("stream %d: held by the NP only", si);
                if (mend_)
                    mend_->np_stream(si);
            }
    }

    // Queues in a stream are met through the stream's classes, the others
    // through the queue list; then those the NP holds alone, and the pool.
    void queues()
    {
        uint32_t units = 0;
        // This pass must precede the queue list, because only here is the owning stream known to
        // pass to queue().
        for (StreamRec *s = StreamT::List::at(db_.cfg, db_.hdr().stream_head); s;
             s = StreamT::List::at(db_.cfg, s->next))
            for (const StreamClass &c : s->cls)
                for (QueueRec *q = ClassQueueList::at(db_.cfg, c.queue_head); q;
                     q = ClassQueueList::at(db_.cfg, q->cls_next))
                    queue(*q, s);
        for (QueueRec *q = QueueT::List::at(db_.cfg, db_.hdr().queue_head); q;
             q = QueueT::List::at(db_.cfg, q->next)) {
            // Counted before the seen_ test, so queues compared in the first pass are included
            // too: 4 units in a class queue and 6 in a free one give 10 to hold against
            // np_.buffers.
            units += q->units;
            // The range test comes first because it guards the index into seen_.
            if (q->queueno < NPSIM_QUEUES && !(seen_[q->queueno / 8] & (1u << (q->queueno % 8))))
                queue(*q, nullptr);
        }
        for (int qi = 0; qi < NPSIM_QUEUES; qi++)
            if (np_.queues[qi].exists && !lookup_queue(db_.cfg, qi)) {
                say("queue %d: held by the NP only", qi);
                if (mend_)
                    mend_->np_queue(qi);
            }
        // A pool mismatch is only reported; no mending is requested for it.
        if (np_.buffers != units)
            say("queues: %u frame buffers in the database, %u in the NP", units, np_.buffers);
    }

    // A null `in` means the queue was met in no stream's class, and the NP is then expected to
    // show stream -1.
    void queue(const QueueRec &q, const StreamRec *in)
    {
        if (q.queueno >= NPSIM_QUEUES)
            return;
        // One bit per queue number: queue 13 sets bit 5 of byte 1.
        seen_[q.queueno / 8] |= uint8_t(1u << (q.queueno % 8));
        const npsim_queue_t &n = np_.queues[q.queueno];
        bool differs;
        if (!n.exists) {
            say("queue %d: not held by the NP", q.queueno);
            differs = true;
        } else {
            const Field fields[] = {
                {"units", q.units, n.units},
                {"length", long(q.length), long(n.length)},
                {"stream", in ? q.stream : -1, n.stream},
                {"class", q.cls, n.cls},
                {"QoS type", q.qos_type, n.qos_type},
                {"pri", q.pri, n.pri},
                {"ratio", q.ratio, n.ratio},
            };
            differs = differ("queue", q.queueno, fields);
        }
        if (differs && mend_)
            mend_->queue(q, in, n.exists != 0);
    }

    uint8_t seen_[NPSIM_QUEUES / 8] = {}; // queues met in a stream's class
};

} // namespace

int compare_qos_np(Db &db, const npsim_qos_t &np, DiffSink sink, NpMend *mend)
{
    // A new object for each call, since seen_ is never cleared and must start out all zero.
    QosComparison c(db, np, sink, mend);
    return c.run();
}

} // namespace tarn::db
