// The stream family: egress streams, their binding to a port, shaping,
// RED values, QoS type, priority, TOS map, the sharing of a phport's rate
// over its port's streams, and the information queries. Uses building
// blocks only; the queue family (queue.h) sits beside it.
#pragma once

#include <cstdint>

#include "blocks/db.h"
#include "blocks/err.h"
#include "npc_stream.h"
#include "tarnfdb.h"

namespace tarn::db {

// Frame-buffer units a stream creation needs the pool to hold more than.
inline constexpr uint32_t kStreamPoolFloor = 255;

Err create_stream(Db &db, int si);
// Only an unbound stream; queues still hanging on its classes are taken off.
Err delete_stream(Db &db, int si);
Err add_stream_to_port(Db &db, int si, int port, int sno_port);
Err rem_stream_from_port(Db &db, int si, int port);
Err set_shaping_in_stream(Db &db, int si, uint32_t minrate, uint32_t minburst, uint32_t maxrate,
                          uint32_t maxburst);
Err set_red_in_stream(Db &db, int si, int cls, int color, int min_thresh, int min_drop,
                      int max_thresh, int max_drop);
Err set_qostype_in_stream(Db &db, int si, int qos_type, uint32_t deposit, uint32_t resolution);
Err set_stream_priority(Db &db, int si, int priority);
Err set_stream_tosmap(Db &db, int si, uint32_t given, const uint32_t values[8],
                      const uint32_t masks[8]);

// Shares phport n's shaping rate over the streams bound to port n and sends
// the actual rates to the NP. 108 for an unknown phport, 1 when a chunk of
// entries failed twice.
Err stream_shaping_rate_update(Db &db, int n);

Err get_stream_info(Db &db, int si, tarnfdb_streaminfo_t &info);
// The listing of every stream with queue sums instead of NP values; 1, 0 or
// -1 as listings answer.
int get_all_streaminfo(Db &db, tarnfdb_cursor_t &cur, tarnfdb_ropebuf_t &rb);
Err get_stream_busy_info(Db &db, int si, uint32_t out[3]);
// 2403 when a queue of one of the stream's eight classes exists.
Err check_queue_in_stream(Db &db, int port, int stream);

// The stream whose class lists hold `q`, or null.
StreamRec *stream_holding(Db &db, const QueueRec &q);

// The NP steps of the operations, each 0 or -1.
int create_stream_to_NP(Db &db, int si);
int delete_stream_to_NP(Db &db, int si);
int set_shaping_in_stream_to_NP(Db &db, const StreamRec &s);
int set_red_in_stream_to_NP(Db &db, const StreamRec &s, int cls, int color);
int set_qostype_in_stream_to_NP(Db &db, const StreamRec &s);
int set_stream_priority_to_NP(Db &db, const StreamRec &s);
int set_stream_tosmap_to_NP(Db &db, const StreamRec &s);
int set_actual_rate_in_stream_to_NP(Db &db, const npc_actual_rate_t *entries, uint32_t n);

} // namespace tarn::db
