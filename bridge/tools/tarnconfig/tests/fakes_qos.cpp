/* Stand-ins for the port-setting, stream and queue operations of the
 * database, the link mode of the link table and the queue events. */
#include "fakes.h"

#include "eventpost.h"
#include "linktab.h"
#include "tarnfdb.h"

#include <cstring>

using fakes::db_result;
using fakes::ints;
using fakes::record;

namespace {
int call(const char *op, std::initializer_list<long long> args, uint32_t *err)
{
    return db_result(record(op, ints(args)), err);
}
} // namespace

extern "C" {

int tarnfdb_set_param_to_port(int port, const void *param, uint32_t aging, uint32_t sldbreaker, uint32_t what,
                              uint32_t modemask, uint32_t *err)
{
    // A typed copy, because the parameter arrives as an untyped pointer. The caller must hand over
    // at least sizeof p readable bytes, whichever settings it means to change.
    tarnfdb_portpart_t p{};
    memcpy(&p, param, sizeof p);
    // Three fields of the copied record stand between the port and the aging value. what and
    // modemask are logged as plain numbers, so a test can see which settings the command marked.
    return call("tarnfdb_set_param_to_port",
                {port, p.p_flag, p.tagtype, p.pvid, aging, sldbreaker, what, modemask}, err);
}
int tarnfdb_enable_port(int port, uint32_t *err) { return call("tarnfdb_enable_port", {port}, err); }
int tarnfdb_disable_port(int port, uint32_t *err) { return call("tarnfdb_disable_port", {port}, err); }
// The mode is logged after the port, in the order of the parameters.
int tarnfdb_set_port_bandwidth_calc_mode(int port, uint32_t mode, uint32_t *err)
{
    return call("tarnfdb_set_port_bandwidth_calc_mode", {port, mode}, err);
}
int tarnfdb_set_port_link_frames(int port, int frame, int mode, uint32_t *err)
{
    return call("tarnfdb_set_port_link_frames", {port, frame, mode}, err);
}
int tarnfdb_set_default_class(int port, uint32_t spno, uint32_t pri, uint32_t color, uint32_t *err)
{
    return call("tarnfdb_set_default_class", {port, spno, pri, color}, err);
}
int tarnfdb_set_link_mode(int port, int mode, uint32_t *err) { return call("tarnfdb_set_link_mode", {port, mode}, err); }
// The list is logged as one decimal number, not as single ports: a value of 6 has bits 1 and 2
// set.
int tarnfdb_set_link_depend(int port, int depend, uint32_t list, uint32_t *err)
{
    return call("tarnfdb_set_link_depend", {port, depend, list}, err);
}
// Reads eight entries from map whatever mask says, so the caller's array must have all eight.
int tarnfdb_set_port_cosmap(int port, uint32_t mask, const uint32_t *map, uint32_t *err)
{
    return call("tarnfdb_set_port_cosmap", {port, mask, map[0], map[1], map[2], map[3], map[4], map[5], map[6], map[7]},
                err);
}
// The color comes last here, after rate and burst, unlike in the default class, where it directly
// follows the priority.
int tarnfdb_set_port_class_policing(int port, int cls, uint32_t rate, uint32_t burst, int color, uint32_t *err)
{
    return call("tarnfdb_set_port_class_policing", {port, cls, rate, burst, color}, err);
}
// The first number is the physical port, as the parameter name has it, and not a bridge port as in
// the calls above.
int tarnfdb_set_ph_shaping(int phport, uint32_t rate, uint32_t burst, uint32_t *err)
{
    return call("tarnfdb_set_ph_shaping", {phport, rate, burst}, err);
}
int tarnfdb_stream_shaping_rate_update(int n, uint32_t *err)
{
    return call("tarnfdb_stream_shaping_rate_update", {n}, err);
}
int tarnfdb_create_stream(int si, uint32_t *err) { return call("tarnfdb_create_stream", {si}, err); }
int tarnfdb_delete_stream(int si, uint32_t *err) { return call("tarnfdb_delete_stream", {si}, err); }
// Logs the stream index before the port and the stream number, so two small numbers are easy to
// swap when writing an expected call.
int tarnfdb_add_stream_to_port(int si, int port, int sno, uint32_t *err)
{
    return call("tarnfdb_add_stream_to_port", {si, port, sno}, err);
}
int tarnfdb_rem_stream_from_port(int si, int port, int sno, uint32_t *err)
{
    return call("tarnfdb_rem_stream_from_port", {si, port, sno}, err);
}
int tarnfdb_set_qostype_in_stream(int si, int type, uint32_t deposit, uint32_t resolution, uint32_t *err)
{
    return call("tarnfdb_set_qostype_in_stream", {si, type, deposit, resolution}, err);
}
// Goes by port and stream number, whereas the stream calls around it take the stream index.
int tarnfdb_check_queue_in_stream(int port, int stream, uint32_t *err)
{
    return call("tarnfdb_check_queue_in_stream", {port, stream}, err);
}
// The minimum pair comes before the maximum pair, each as rate and then burst.
int tarnfdb_set_shaping_in_stream(int si, uint32_t minrate, uint32_t minburst, uint32_t maxrate, uint32_t maxburst,
                                  uint32_t *err)
{
    return call("tarnfdb_set_shaping_in_stream", {si, minrate, minburst, maxrate, maxburst}, err);
}
int tarnfdb_set_stream_priority(int si, int pri, uint32_t *err)
{
    return call("tarnfdb_set_stream_priority", {si, pri}, err);
}
int tarnfdb_set_stream_tosmap(int si, uint32_t given, const uint32_t *v, const uint32_t *m, uint32_t *err)
{
    // Only the first and last of the value and mask pairs are logged, which keeps the text short
    // but still shows both ends of the tables. Both arrays must reach index 7, and a wrong entry
    // between 1 and 6 would not be noticed here.
    return call("tarnfdb_set_stream_tosmap", {si, given, v[0], m[0], v[7], m[7]}, err);
}
// The four numbers after the color are logged just as they come, without any check of their order
// or range.
int tarnfdb_set_red_in_stream(int si, int cls, int color, int a, int b, int c, int d, uint32_t *err)
{
    return call("tarnfdb_set_red_in_stream", {si, cls, color, a, b, c, d}, err);
}
/* The stream's QoS type is its index modulo 3 (0 none, 1 wfq, 2 pq). */
int tarnfdb_get_stream_info(int si, tarnfdb_streaminfo_t *info, uint32_t *err)
{
    // The other fields of the record read as 0, whatever the stream.
    memset(info, 0, sizeof *info);
    // A test picks the type through the index: stream 3 gives 0, stream 4 gives 1 and stream 5
    // gives 2. It needs no set-up, and setting a type through tarnfdb_set_qostype_in_stream does
    // not change it.
    info->qos_type = static_cast<uint32_t>(si % 3);
    // The record is already filled at this point, so a scripted failure returns -1 with the data
    // in place.
    return call("tarnfdb_get_stream_info", {si}, err);
}
int tarnfdb_create_queue(int qi, uint32_t units, uint32_t length, uint32_t *err)
{
    return call("tarnfdb_create_queue", {qi, units, length}, err);
}
int tarnfdb_delete_queue(int qi, uint32_t *err) { return call("tarnfdb_delete_queue", {qi}, err); }
// Queue, stream and class come first, then type, priority and ratio. The call for changing a
// queue's QoS has neither class nor type.
int tarnfdb_add_queue_to_stream(int qi, int si, int cls, int type, int pri, int ratio, uint32_t *err)
{
    return call("tarnfdb_add_queue_to_stream", {qi, si, cls, type, pri, ratio}, err);
}
int tarnfdb_rem_queue_from_stream(int qi, int si, int cls, uint32_t *err)
{
    return call("tarnfdb_rem_queue_from_stream", {qi, si, cls}, err);
}
int tarnfdb_set_queue_qos(int qi, int si, int pri, int ratio, uint32_t *err)
{
    return call("tarnfdb_set_queue_qos", {qi, si, pri, ratio}, err);
}
// Takes the class as well, so its log has one more number before the units than the one for
// creating a queue.
int tarnfdb_set_queue_size(int qi, int si, int cls, uint32_t units, uint32_t length, uint32_t *err)
{
    return call("tarnfdb_set_queue_size", {qi, si, cls, units, length}, err);
}
// Has no error word and ignores the code from record, so it succeeds even if a failure is scripted
// for it.
int linktab_set_port_linkmode(int port, int mode)
{
    record("linktab_set_port_linkmode", ints({port, mode}));
    return 0;
}
int libev_Queue_Status(int flags, int port, int stream, int queue, int code)
{
    record("libev_Queue_Status", ints({flags, port, stream, queue, code}));
    return 0;
}

} // extern "C"
