// Exported port operations.
#include <cstring>

#include "blocks/listing.h"
#include "boundary/boundary.h"
#include "families/port.h"

using namespace tarn::db;

namespace {

// The parameter record as its callers declare it: p_flag to pvid, 10 bytes.
constexpr size_t kParamBytes = offsetof(tarnfdb_portpart_t, pvid) + sizeof(uint16_t);
// pvid lies at offset 8 and its two bytes make 10. A field added or widened ahead of it would make
// read_param() read past the callers' record, so the build stops instead.
static_assert(kParamBytes == 10);

// Builds a full tarnfdb_portpart_t from the callers' shorter record. What the copy does not cover
// stays zero, and a null param gives an all-zero record instead of a refusal, so the operation
// still runs.
tarnfdb_portpart_t read_param(const void *param)
{
    // The braces zero the record first; without them the bytes behind pvid would be indeterminate.
    tarnfdb_portpart_t part{};
    if (param)
        memcpy(&part, param, kParamBytes);
    return part;
}

// A port operation on a descriptor opened for the call.
template <class Body>
int port_call(int port, Sections s, Np np, uint32_t *err, Body body)
{
    // on_port() turns a body taking Db and PortRec into one taking Db, which is what run() calls.
    // The port is therefore looked up inside the section, and the record cannot change hands
    // between lookup and use.
    return answer(or_general(run(s, np, on_port(port, body))), err);
}

// The same on a descriptor the caller holds.
template <class Body>
int port_call_on(tarnfdb_desc_t *d, int port, Sections s, uint32_t *err, Body body)
{
    // run_on() gets the caller's descriptor in place of an Np choice; the rest of the chain is
    // that of port_call().
    return answer(or_general(run_on(d, s, on_port(port, body))), err);
}

} // namespace

TARN_EXPORT int tarnfdb_create_port(int port, int phport, int type, uint32_t *err)
{
    // port_call() does not fit here, since it needs an existing PortRec and this port has yet to
    // be made; create_port() takes the bare number.
    return answer(or_general(run(Sections::Both, Np::Needed,
                                 [&](Db &db) { return create_port(db, port, phport, type); })),
                  err);
}

TARN_EXPORT int tarnfdb_delete_port(int port, uint32_t *err)
{
    // Deleting holds both sections, while enabling and disabling a port further down take the
    // configuration section alone.
    return port_call(port, Sections::Both, Np::Needed, err,
                     [](Db &db, PortRec &p) { return delete_port(db, p); });
}

TARN_EXPORT int tarnfdb_set_param_to_port(int port, const void *param, uint32_t aging,
                                          uint32_t sldbreaker, uint32_t what,
                                          uint32_t modemask, uint32_t *err)
{
    // Copied before run(), so the caller's memory is read outside the critical section and the
    // body works on its own record.
    const tarnfdb_portpart_t part = read_param(param);
    return port_call(port, Sections::Both, Np::Needed, err, [&](Db &db, PortRec &p) {
        return set_param_to_port(db, p, part, aging, sldbreaker, what, modemask);
    });
}

TARN_EXPORT int tarnfdb_set_param_to_port2(tarnfdb_desc_t *d, int port, const void *param,
                                           uint32_t aging, uint32_t sldbreaker, uint32_t what,
                                           uint32_t modemask, uint32_t *err)
{
    // Same copy and same operation as tarnfdb_set_param_to_port(); the two differ in the
    // descriptor alone, so a change to the argument list has to be made in both.
    const tarnfdb_portpart_t part = read_param(param);
    return port_call_on(d, port, Sections::Both, err, [&](Db &db, PortRec &p) {
        return set_param_to_port(db, p, part, aging, sldbreaker, what, modemask);
    });
}

TARN_EXPORT int tarnfdb_set_port_class_policing(int port, int cls, uint32_t rate,
                                                uint32_t burst, int color, uint32_t *err)
{
    return port_call(port, Sections::Config, Np::Needed, err, [&](Db &db, PortRec &p) {
        return set_port_class_policing(db, p, cls, rate, burst, color);
    });
}

TARN_EXPORT int tarnfdb_set_port_cosmap(int port, uint32_t mask, const uint32_t *map,
                                        uint32_t *err)
{
    // A null map is refused even when mask is 0, because the pointer goes on to set_port_cosmap()
    // unexamined.
    if (!map)
        return answer(TARNFDB_E_GENERAL, err);
    return port_call(port, Sections::Config, Np::Needed, err,
                     [&](Db &db, PortRec &p) { return set_port_cosmap(db, p, mask, map); });
}

TARN_EXPORT int tarnfdb_set_port_bandwidth_calc_mode(int port, uint32_t mode, uint32_t *err)
{
    return port_call(port, Sections::Config, Np::Needed, err, [&](Db &db, PortRec &p) {
        return set_port_bandwidth_calc_mode(db, p, mode);
    });
}

TARN_EXPORT int tarnfdb_set_port_link_frames(int port, int frame, int mode, uint32_t *err)
{
    return port_call(port, Sections::Both, Np::Needed, err, [&](Db &db, PortRec &p) {
        return set_port_link_frames(db, p, frame, mode);
    });
}

TARN_EXPORT int tarnfdb_set_default_class(int port, uint32_t def_spno, uint32_t def_pri,
                                          uint32_t def_color, uint32_t *err)
{
    return port_call(port, Sections::Config, Np::Needed, err, [&](Db &db, PortRec &p) {
        return set_default_class(db, p, def_spno, def_pri, def_color);
    });
}

TARN_EXPORT int tarnfdb_enable_port(int port, uint32_t *err)
{
    return port_call(port, Sections::Config, Np::Needed, err,
                     [](Db &db, PortRec &p) { return enable_port(db, p); });
}

TARN_EXPORT int tarnfdb_disable_port(int port, uint32_t *err)
{
    return port_call(port, Sections::Config, Np::Needed, err,
                     [](Db &db, PortRec &p) { return disable_port(db, p); });
}

TARN_EXPORT int tarnfdb_get_portinfo(int port, tarnfdb_portinfo_t *info)
{
    // There is no error word in this signature, so a null info gives a plain -1, and nullptr goes
    // down as err, which drops the code.
    if (!info)
        return -1;
    // The body needs a PortRec, so for a port that does not exist it does not run and info keeps
    // its old contents.
    return port_call(port, Sections::Config, Np::None, nullptr,
                     [&](Db &db, PortRec &p) { return get_portinfo(db, p, *info); });
}

TARN_EXPORT int tarnfdb_get_all_portinfo(tarnfdb_cursor_t *cur, tarnfdb_ropebuf_t *rb)
{
    // Cursor and buffer are checked against the size of one record before the body dereferences
    // them.
    if (!listing_usable(cur, rb, sizeof(tarnfdb_portinfo_t)))
        return -1;
    // PortListing reads the database, so it is built inside the section and ends with it. The
    // result of list_into() is a plain int and not an Err: it passes through as it is, and -1
    // stands in when run() yields no value.
    return run(Sections::Config, Np::None, [&](Db &db) {
               PortListing src(db);
               return list_into(src, *cur, *rb);
           }).value_or(-1);
}

TARN_EXPORT int tarnfdb_recover_port_sldbkr(int port, uint32_t *err)
{
    return port_call(port, Sections::Both, Np::Needed, err,
                     [](Db &db, PortRec &p) { return recover_port_sldbkr(db, p); });
}

TARN_EXPORT int tarnfdb_notify_portstate(tarnfdb_desc_t *d, int port, int state, int flush)
{
    // The error code is dropped through nullptr; the caller learns of success or failure from the
    // return value.
    return port_call_on(d, port, Sections::Both, nullptr, [&](Db &db, PortRec &p) {
        return notify_portstate(db, p, state, flush);
    });
}

TARN_EXPORT int tarnfdb_get_port_vid(int port, unsigned int *vid, uint32_t *err)
{
    // Unlike in the setters, err is required here, and a missing pointer gives -1 with nothing
    // written. Past this check *vid is cleared first, so a failed lookup leaves 0 and not a stale
    // VID.
    if (!vid || !err)
        return -1;
    *vid = 0;
    return port_call(port, Sections::Config, Np::None, err,
                     [&](Db &db, PortRec &p) { return get_port_vid(db, p, *vid); });
}

TARN_EXPORT int tarnfdb_get_port_vid2(tarnfdb_desc_t *d, int port, unsigned int *vid,
                                      uint32_t *err)
{
    // Keep the order of check, clearing and lookup in step with tarnfdb_get_port_vid(), so that
    // both variants leave the same values on failure.
    if (!vid || !err)
        return -1;
    *vid = 0;
    return port_call_on(d, port, Sections::Config, err,
                        [&](Db &db, PortRec &p) { return get_port_vid(db, p, *vid); });
}

TARN_EXPORT int tarnfdb_set_uplink_flag(int port, int flag, uint32_t *err)
{
    // set_uplink_flag() gets the port record and no Db, so the NP is not asked for. The section is
    // still needed, because the record is shared.
    return port_call(port, Sections::Config, Np::None, err,
                     [&](Db &, PortRec &p) { return set_uplink_flag(p, flag); });
}

TARN_EXPORT int tarnfdb_set_uplink_flag2(tarnfdb_desc_t *d, int port, int flag, uint32_t *err)
{
    return port_call_on(d, port, Sections::Config, err,
                        [&](Db &, PortRec &p) { return set_uplink_flag(p, flag); });
}

TARN_EXPORT int tarnfdb_check_stream_in_port(int port, uint32_t *err)
{
    return port_call(port, Sections::Config, Np::None, err,
                     [](Db &db, PortRec &p) { return check_stream_in_port(db, p); });
}

TARN_EXPORT int tarnfdb_set_link_mode(int port, int mode, uint32_t *err)
{
    // Another change to the port record alone, hence Np::None and the unnamed Db.
    return port_call(port, Sections::Config, Np::None, err,
                     [&](Db &, PortRec &p) { return set_link_mode(p, mode); });
}

TARN_EXPORT int tarnfdb_set_link_depend(int port, int depend, uint32_t list, uint32_t *err)
{
    // depend and list travel in one call, so both are handed over inside the same section.
    return port_call(port, Sections::Config, Np::None, err, [&](Db &, PortRec &p) {
        return set_link_depend(p, depend, list);
    });
}
