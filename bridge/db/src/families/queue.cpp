// The queue family (see queue.h).
#include "families/queue.h"

#include <cstring>

#include "blocks/np.h"
#include "families/stream.h"
#include "tarnfdb.h"

namespace tarn::db {

namespace {

// ---- NP steps -------------------------------------------------------------

} // namespace

// Manages queues, the units they draw from the shared pool in the header, and their place in a
// stream's class. Creation takes units from the pool, deletion gives them back and a resize
// exchanges the old share for the new, so pool and queues must change together. Creation alone
// depends on the NP's answer; the other operations drop it and keep the database's state. Those
// that name a stream and a queue find both through named(), stream first.
int create_queue_to_NP(Db &db, const QueueRec &q)
{
    return np_exchange(db.np, npc_mk_create_queue(q.queueno, q.units, q.length), kNpSetting);
}

int delete_queue_to_NP(Db &db, int qi)
{
    return np_exchange(db.np, npc_mk_delete_queue(qi), kNpSetting);
}

int add_queue_to_stream_to_NP(Db &db, const QueueRec &q)
{
    return np_exchange(db.np,
                       npc_mk_add_queue(q.queueno, q.stream, q.cls, q.qos_type, q.pri, q.ratio),
                       kNpSetting);
}

// Removal goes out as the add command with QoS type, pri and ratio all zero.
int rem_queue_to_stream_to_NP(Db &db, int qi, int si, int cls)
{
    return np_exchange(db.np, npc_mk_add_queue(qi, si, cls, 0, 0, 0), kNpSetting);
}

int set_queue_qos_to_NP(Db &db, const QueueRec &q, int si)
{
    return np_exchange(db.np, npc_mk_set_esparam(q.queueno, si, q.pri, q.ratio), kNpSetting);
}

int set_queue_size_to_NP(Db &db, const QueueRec &q, int si, int cls)
{
    return np_exchange(db.np, npc_mk_set_qmax(q.queueno, si, cls, q.units, q.length), kNpSetting);
}

namespace {

// Takes a queue off the class list it hangs on and clears its membership.
void leave_stream(Db &db, StreamRec &s, QueueRec &q)
{
    // The call is given no class, so the queue must still carry its own; clearing the membership
    // first would lose the list it hangs on.
    deQ_queue_from_stream(db.cfg, &s, &q);
    clear_membership(q);
}

// The stream and queue an operation names: 106, then 107.
Err named(Db &db, int si, int qi, StreamRec *&s, QueueRec *&q)
{
    s = lookup_stream(db.cfg, si);
    if (!s)
        return TARNFDB_E_NO_STREAM;
    q = lookup_queue(db.cfg, qi);
    if (!q)
        return TARNFDB_E_NO_QUEUE;
    return kOk;
}

} // namespace

Err create_queue(Db &db, int qi, uint32_t units, uint32_t length)
{
    Header &h = db.hdr();
    if (!QueueT::slot(h, qi))
        return TARNFDB_E_QUEUE_FULL;
    if (lookup_queue(db.cfg, qi))
        return TARNFDB_E_QUEUE_EXISTS;
    // The record keeps units in 16 bits: 65536 would be stored as 0 while the pool was charged in
    // full, and deletion would give nothing back.
    if (h.queue_pool < units || units > 0xFFFF)
        return TARNFDB_E_NO_BUFFERS;
    QueueRec *q = alloc_queue(db.cfg);
    if (!q)
        return TARNFDB_E_QUEUE_FULL;
    memset(q, 0, sizeof *q);
    QueueT::reset(*q);
    q->queueno = uint16_t(qi);
    q->units = uint16_t(units);
    q->length = length;
    // The NP is asked before the pool, list, index and count change, so on a refusal freeing the
    // record undoes everything.
    if (create_queue_to_NP(db, *q) != 0) {
        free_queue(db.cfg, q);
        return TARNFDB_E_QUEUE_FULL;
    }
    touch(h.queue_pool) -= units;
    enQ_queue(db.cfg, q);
    index_queue(db.cfg, q);
    touch(h.nqueue)++;
    return kOk;
}

Err delete_queue(Db &db, int qi)
{
    QueueRec *q = lookup_queue(db.cfg, qi);
    if (!q)
        return TARNFDB_E_NO_QUEUE;
    // A queue freed while still on a class list would leave that list pointing at a freed record.
    if (StreamRec *s = stream_holding(db, *q))
        leave_stream(db, *s, *q);
    Header &h = db.hdr();
    // Reads the queue's units, so it has to come before free_queue.
    touch(h.queue_pool) += q->units;
    (void)delete_queue_to_NP(db, qi);
    deQ_queue(db.cfg, q);
    unindex_queue(db.cfg, q);
    free_queue(db.cfg, q);
    touch(h.nqueue)--;
    return kOk;
}

Err add_queue_to_stream(Db &db, int qi, int si, int cls, int qos_type, int pri, int ratio)
{
    StreamRec *s;
    QueueRec *q;
    if (Err e = named(db, si, qi, s, q); e.failed())
        return e;
    // A class outside the stream's eight has no list to hang on.
    if (cls < 0 || cls > 7)
        return TARNFDB_E_NO_QUEUE;
    // A queue belongs to one stream at a time; to move it, the caller removes it first.
    if (stream_holding(db, *q))
        return TARNFDB_E_QUEUE_IN_STREAM;
    // The whole record passes through touch() once, so the fields below are assigned plainly.
    touch(*q);
    q->stream = uint16_t(si);
    q->cls = uint8_t(cls);
    q->qos_type = uint8_t(qos_type);
    // What the type does not use is stored as 0. With pri 3 and ratio 40, type 1 keeps 3 and 40,
    // type 2 keeps 3 and 0, and another type keeps 0 and 0.
    q->pri = qos_type == 1 || qos_type == 2 ? uint8_t(pri) : 0;
    q->ratio = qos_type == 1 ? uint8_t(ratio) : 0;
    // Joins the list only after the class is set in the record.
    enQ_queue_to_stream(db.cfg, s, q);
    (void)add_queue_to_stream_to_NP(db, *q);
    return kOk;
}

// The queue leaves the stream that holds it, whatever stream and class the
// caller named; the NP is told with the names given.
Err rem_queue_from_stream(Db &db, int qi, int si, int cls)
{
    StreamRec *s;
    QueueRec *q;
    if (Err e = named(db, si, qi, s, q); e.failed())
        return e;
    StreamRec *holder = stream_holding(db, *q);
    if (!holder)
        return TARNFDB_E_QUEUE_NOT_IN_STREAM;
    leave_stream(db, *holder, *q);
    (void)rem_queue_to_stream_to_NP(db, qi, si, cls);
    return kOk;
}

Err set_queue_qos(Db &db, int qi, int si, int pri, int ratio)
{
    StreamRec *s;
    QueueRec *q;
    if (Err e = named(db, si, qi, s, q); e.failed())
        return e;
    // The type given when the queue joined its stream decides what may change. For a type other
    // than 1 or 2 the arguments are ignored, and the command repeats the stored values.
    if (q->qos_type == 1) {
        touch(q->pri) = uint8_t(pri);
        touch(q->ratio) = uint8_t(ratio);
    } else if (q->qos_type == 2) {
        touch(q->pri) = uint8_t(pri);
    }
    (void)set_queue_qos_to_NP(db, *q, si);
    return kOk;
}

Err set_queue_size(Db &db, int qi, int si, int cls, uint32_t units, uint32_t length)
{
    StreamRec *s;
    QueueRec *q;
    if (Err e = named(db, si, qi, s, q); e.failed())
        return e;
    Header &h = db.hdr();
    // The queue's present units count as available: with 100 in the pool and 50 held, 120 is
    // accepted and the pool drops to 30. The sum is made in 64 bits so that it cannot wrap.
    if (uint64_t(h.queue_pool) + q->units < units || units > 0xFFFF)
        return TARNFDB_E_NO_BUFFERS;
    // Needs the old units, so the pool is settled before the record takes the new number.
    touch(h.queue_pool) = h.queue_pool + q->units - units;
    touch(q->units) = uint16_t(units);
    touch(q->length) = length;
    (void)set_queue_size_to_NP(db, *q, si, cls);
    return kOk;
}

Err get_queue_info(Db &db, int qi, uint32_t out[6])
{
    const QueueRec *q = lookup_queue(db.cfg, qi);
    if (!q)
        return TARNFDB_E_NO_QUEUE;
    out[0] = q->queueno;
    out[1] = q->units;
    out[2] = q->length;
    out[3] = q->qos_type;
    // The type tells the caller how to read the next two values, which are 0 where it does not use
    // them.
    out[4] = q->qos_type == 1 || q->qos_type == 2 ? q->pri : 0;
    out[5] = q->qos_type == 1 ? q->ratio : 0;
    return kOk;
}

} // namespace tarn::db
