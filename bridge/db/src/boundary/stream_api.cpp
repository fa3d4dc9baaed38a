// Exported stream and queue operations.
#include "blocks/listing.h"
#include "boundary/boundary.h"
#include "families/queue.h"
#include "families/stream.h"

using namespace tarn::db;

namespace {

// A stream or queue operation on a descriptor opened for the call, inside
// the configuration section.
template <class Body>
int qos_call(uint32_t *err, Body body)
{
    // Np::Needed is fixed here, so the queries that come through this helper, such as
    // get_stream_info(), ask for the NP just as the changes do.
    return answer(or_general(run(Sections::Config, Np::Needed, body)), err);
}

} // namespace

TARN_EXPORT int tarnfdb_create_stream(int si, uint32_t *err)
{
    // Numbers are handed on as given throughout; what is checked at this level is pointers.
    return qos_call(err, [&](Db &db) { return create_stream(db, si); });
}

TARN_EXPORT int tarnfdb_delete_stream(int si, uint32_t *err)
{
    return qos_call(err, [&](Db &db) { return delete_stream(db, si); });
}

TARN_EXPORT int tarnfdb_add_stream_to_port(int si, int port, int sno_port, uint32_t *err)
{
    return qos_call(err, [&](Db &db) { return add_stream_to_port(db, si, port, sno_port); });
}

TARN_EXPORT int tarnfdb_rem_stream_from_port(int si, int port, int sno_port, uint32_t *err)
{
    (void)sno_port;
    // The stream and the port are enough to name the link to undo, so the result does not depend
    // on sno_port.
    return qos_call(err, [&](Db &db) { return rem_stream_from_port(db, si, port); });
}

TARN_EXPORT int tarnfdb_set_shaping_in_stream(int si, uint32_t minrate, uint32_t minburst,
                                              uint32_t maxrate, uint32_t maxburst, uint32_t *err)
{
    // Minimum and maximum go down in one call, so both pairs are handed over inside a single
    // section and no other holder of it can come between them.
    return qos_call(err, [&](Db &db) {
        return set_shaping_in_stream(db, si, minrate, minburst, maxrate, maxburst);
    });
}

TARN_EXPORT int tarnfdb_set_red_in_stream(int si, int cls, int color, int min_thresh,
                                          int min_drop, int max_thresh, int max_drop,
                                          uint32_t *err)
{
    // The thresholds go as minimum with its drop, then maximum with its drop. All are plain ints,
    // so a swapped pair would compile without complaint.
    return qos_call(err, [&](Db &db) {
        return set_red_in_stream(db, si, cls, color, min_thresh, min_drop, max_thresh, max_drop);
    });
}

TARN_EXPORT int tarnfdb_set_qostype_in_stream(int si, int qos_type, uint32_t deposit,
                                              uint32_t resolution, uint32_t *err)
{
    return qos_call(err, [&](Db &db) {
        return set_qostype_in_stream(db, si, qos_type, deposit, resolution);
    });
}

TARN_EXPORT int tarnfdb_set_stream_priority(int si, int priority, uint32_t *err)
{
    return qos_call(err, [&](Db &db) { return set_stream_priority(db, si, priority); });
}

TARN_EXPORT int tarnfdb_set_stream_tosmap(int si, uint32_t given, const uint32_t *values,
                                          const uint32_t *masks, uint32_t *err)
{
    // Both arrays are required whatever given holds, even 0, since the pointers are passed on
    // without a further look.
    if (!values || !masks)
        return answer(TARNFDB_E_GENERAL, err);
    return qos_call(err, [&](Db &db) { return set_stream_tosmap(db, si, given, values, masks); });
}

TARN_EXPORT int tarnfdb_stream_shaping_rate_update(int n, uint32_t *err)
{
    return qos_call(err, [&](Db &db) { return stream_shaping_rate_update(db, n); });
}

TARN_EXPORT int tarnfdb_get_stream_info(int si, tarnfdb_streaminfo_t *info, uint32_t *err)
{
    // Has to come first, because info is turned into a reference in the body.
    if (!info)
        return answer(TARNFDB_E_GENERAL, err);
    return qos_call(err, [&](Db &db) { return get_stream_info(db, si, *info); });
}

TARN_EXPORT int tarnfdb_get_all_streaminfo(tarnfdb_cursor_t *cur, tarnfdb_ropebuf_t *rb)
{
    // This call has no error word, so an unusable cursor or buffer is told by -1 alone.
    if (!listing_usable(cur, rb, sizeof(tarnfdb_streaminfo_t)))
        return -1;
    // Not through qos_call(): the listing's result is a plain int that must reach the caller
    // unchanged, while that helper would put it through the Err steps. An empty value from run()
    // becomes -1.
    return run(Sections::Config, Np::Needed, [&](Db &db) {
               return get_all_streaminfo(db, *cur, *rb);
           }).value_or(-1);
}

TARN_EXPORT int tarnfdb_get_stream_busy_info(int si, uint32_t *out3, uint32_t *err)
{
    // out3 comes without a length, so providing enough room is the caller's duty; null is the one
    // case that can be told apart here.
    if (!out3)
        return answer(TARNFDB_E_GENERAL, err);
    return qos_call(err, [&](Db &db) { return get_stream_busy_info(db, si, out3); });
}

TARN_EXPORT int tarnfdb_check_queue_in_stream(int port, int stream, uint32_t *err)
{
    return qos_call(err, [&](Db &db) { return check_queue_in_stream(db, port, stream); });
}

TARN_EXPORT int tarnfdb_create_queue(int qi, uint32_t units, uint32_t length, uint32_t *err)
{
    // A queue is created without naming a stream. add_queue_to_stream() is the separate step that
    // ties it to one and gives its class, pri and ratio.
    return qos_call(err, [&](Db &db) { return create_queue(db, qi, units, length); });
}

TARN_EXPORT int tarnfdb_delete_queue(int qi, uint32_t *err)
{
    return qos_call(err, [&](Db &db) { return delete_queue(db, qi); });
}

TARN_EXPORT int tarnfdb_add_queue_to_stream(int qi, int si, int cls, int qos_type, int pri,
                                            int ratio, uint32_t *err)
{
    return qos_call(err, [&](Db &db) {
        return add_queue_to_stream(db, qi, si, cls, qos_type, pri, ratio);
    });
}

TARN_EXPORT int tarnfdb_rem_queue_from_stream(int qi, int si, int cls, uint32_t *err)
{
    // cls goes along with the queue and the stream, matching the class given when the queue was
    // added.
    return qos_call(err, [&](Db &db) { return rem_queue_from_stream(db, qi, si, cls); });
}

TARN_EXPORT int tarnfdb_set_queue_qos(int qi, int si, int pri, int ratio, uint32_t *err)
{
    return qos_call(err, [&](Db &db) { return set_queue_qos(db, qi, si, pri, ratio); });
}

TARN_EXPORT int tarnfdb_set_queue_size(int qi, int si, int cls, uint32_t units, uint32_t length,
                                       uint32_t *err)
{
    // qi, si and cls are three ints in a row, so a wrong order would still compile; keep it the
    // same as in the declaration.
    return qos_call(err, [&](Db &db) { return set_queue_size(db, qi, si, cls, units, length); });
}

TARN_EXPORT int tarnfdb_get_queue_info(int qi, uint32_t *out6, uint32_t *err)
{
    // As with the busy info, the size of the caller's array cannot be checked, and a null one is
    // answered before the section is entered.
    if (!out6)
        return answer(TARNFDB_E_GENERAL, err);
    return qos_call(err, [&](Db &db) { return get_queue_info(db, qi, out6); });
}
