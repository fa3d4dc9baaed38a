// The queue family: queues, the frame-buffer pool they draw from, and their
// membership in a stream class. Uses building blocks and the stream family.
#pragma once

#include <cstdint>

#include "blocks/db.h"
#include "blocks/err.h"

namespace tarn::db {

Err create_queue(Db &db, int qi, uint32_t units, uint32_t length);
// Gives the units back; a queue still in a stream is taken off its list.
Err delete_queue(Db &db, int qi);
Err add_queue_to_stream(Db &db, int qi, int si, int cls, int qos_type, int pri, int ratio);
Err rem_queue_from_stream(Db &db, int qi, int si, int cls);
Err set_queue_qos(Db &db, int qi, int si, int pri, int ratio);
Err set_queue_size(Db &db, int qi, int si, int cls, uint32_t units, uint32_t length);
// Queue index, units, length, QoS type, then pri and ratio (wfq) or pri (pq).
Err get_queue_info(Db &db, int qi, uint32_t out[6]);

// The NP steps of the operations, each 0 or -1.
int create_queue_to_NP(Db &db, const QueueRec &q);
int delete_queue_to_NP(Db &db, int qi);
int add_queue_to_stream_to_NP(Db &db, const QueueRec &q);
int rem_queue_to_stream_to_NP(Db &db, int qi, int si, int cls);
int set_queue_qos_to_NP(Db &db, const QueueRec &q, int si);
int set_queue_size_to_NP(Db &db, const QueueRec &q, int si, int cls);

} // namespace tarn::db
