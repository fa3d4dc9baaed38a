// Writer operations: the configuration command keeps the table in step with
// the bridge database. Each change marks the records it touched and its
// area header as changed, which is what the link manager polls for.
#include "linktab.h"

#include "tarn/export.h"
#include "store.h"

#include <cstring>

namespace tarn::linktab {
namespace {

void log_call(Table &t, Call op, int a, int b, int c, int nargs)
{
    CallLog &log = t.own.log;
    CallRec &rec = log.rec[log.next % LINKTAB_CALLLOG_SIZE];
    rec = CallRec{};
    rec.seq = ++t.head.calls;
    rec.op = static_cast<uint8_t>(op);
    rec.nargs = static_cast<uint8_t>(nargs);
    rec.arg[0] = a;
    rec.arg[1] = b;
    rec.arg[2] = c;
    log.next = (log.next + 1) % LINKTAB_CALLLOG_SIZE;
    if (log.count < LINKTAB_CALLLOG_SIZE)
        ++log.count;
}

void mark_ether(Table &t, linktab_ether_rec_t &rec)
{
    rec.flags |= LINKTAB_CHANGED;
    t.ether.head.flags |= LINKTAB_CHANGED;
}

void mark_sync(Table &t, linktab_sync_ent_t &ent)
{
    ent.state = 0;  // idle: the next evaluation decides afresh
    ent.flags |= LINKTAB_CHANGED;
    t.sync.head.flags |= LINKTAB_CHANGED;
}

// The Ethernet record the bridge port holds, null for none.
linktab_ether_rec_t *held_ether(Table &t, int port)
{
    const int e = t.bp[port].ether;
    if (e < 1 || e > LINKTAB_ETHER_PORTS || t.ether.port[e - 1].bport != port)
        return nullptr;
    return &t.ether.port[e - 1];
}

// Releases the Ethernet record the bridge port holds; one another port
// holds stays as it is.
void unbind_ether(Table &t, int port)
{
    if (linktab_ether_rec_t *rec = held_ether(t, port)) {
        rec->bport = 0;
        rec->admin = 0;
        mark_ether(t, *rec);
    }
    t.bp[port].ether = 0;
}

// Leaves the link facts (written by the link manager) and clears the rest.
void clear_bp(linktab_bp_rec_t &bp)
{
    linktab_bp_rec_t keep{};
    keep.link = bp.link;
    keep.depstate = bp.depstate;
    keep.flags = LINKTAB_CHANGED;
    bp = keep;
}

void clear_ports(linktab_sync_ent_t &ent)
{
    std::memset(ent.ports, LINKTAB_NO_PORT, sizeof ent.ports);
    ent.nports = 0;
    ent.portmask = 0;
}

linktab_sync_ent_t &entry_of(Table &t, int port)
{
    return t.sync.ent[port - 101];
}

int create_port(Table &t, int port, int kind, int npport)
{
    linktab_bp_rec_t &bp = t.bp[port];
    unbind_ether(t, port);
    clear_bp(bp);
    bp.inuse = 1;
    bp.kind = static_cast<uint8_t>(kind);
    t.own.vlans[port_slot(port)] = PortVlans{};
    if (kind == 2) {
        bp.npport = static_cast<uint8_t>(port - 90);
        linktab_sync_ent_t &ent = entry_of(t, port);
        ent = linktab_sync_ent_t{};
        ent.inuse = 1;
        ent.mode = LINKTAB_MODE_AND;
        ent.bport = static_cast<uint8_t>(port);
        ent.forced = 1;
        ent.depend = LINKTAB_DEPEND_VLAN;
        clear_ports(ent);
        mark_sync(t, ent);
        return 0;
    }
    bp.npport = static_cast<uint8_t>(npport);
    // A port binds the Ethernet record of its NP port only while no other
    // port holds it: a vif on the phport of an ether port leaves the ether
    // port's record alone.
    if (npport >= 1 && npport <= LINKTAB_ETHER_PORTS && t.ether.port[npport - 1].bport == 0) {
        linktab_ether_rec_t &rec = t.ether.port[npport - 1];
        rec.ether = static_cast<uint8_t>(npport);
        rec.bport = static_cast<uint8_t>(port);
        rec.admin = 0;
        mark_ether(t, rec);
        bp.ether = static_cast<uint8_t>(npport);
    }
    return 0;
}

int delete_port(Table &t, int port, int kind)
{
    unbind_ether(t, port);
    clear_bp(t.bp[port]);
    t.own.vlans[port_slot(port)] = PortVlans{};
    if (kind == 2) {
        // The entry keeps its port so the link manager takes it down once.
        linktab_sync_ent_t &ent = entry_of(t, port);
        ent.inuse = 0;
        ent.active = 0;
        ent.forced = 0;
        ent.depend = 0;
        clear_ports(ent);
        mark_sync(t, ent);
    }
    return 0;
}

int set_admin(Table &t, int port, int kind, uint8_t admin)
{
    linktab_bp_rec_t &bp = t.bp[port];
    bp.admin = admin;
    bp.flags |= LINKTAB_CHANGED;
    if (kind == 2) {
        linktab_sync_ent_t &ent = entry_of(t, port);
        ent.active = admin;
        mark_sync(t, ent);
        return 0;
    }
    if (linktab_ether_rec_t *rec = held_ether(t, port)) {
        rec->admin = admin;
        mark_ether(t, *rec);
    }
    return 0;
}

int add_vlan(Table &t, int port, int vid)
{
    if (vid < 1 || vid > 4094)
        return -1;
    PortVlans &v = t.own.vlans[port_slot(port)];
    for (int i = 0; i < v.count; ++i)
        if (v.vid[i] == vid)
            return 0;
    if (v.count == LINKTAB_PORT_VLANS) {
        ++v.lost;
        return -1;
    }
    v.vid[v.count++] = static_cast<uint16_t>(vid);
    return 0;
}

int rm_vlan(Table &t, int port, int vid)
{
    PortVlans &v = t.own.vlans[port_slot(port)];
    for (int i = 0; i < v.count; ++i) {
        if (v.vid[i] == vid) {
            std::memmove(&v.vid[i], &v.vid[i + 1], (v.count - i - 1) * sizeof v.vid[0]);
            v.vid[--v.count] = 0;
            return 0;
        }
    }
    if (v.lost > 0) {
        --v.lost;
        return 0;
    }
    return -1;
}

int set_mode(Table &t, int port, int mode)
{
    if (mode != LINKTAB_MODE_AND && mode != LINKTAB_MODE_OR)
        return -1;
    linktab_sync_ent_t &ent = entry_of(t, port);
    ent.mode = static_cast<uint8_t>(mode);
    mark_sync(t, ent);
    return 0;
}

// Dependency ports are bridge ports 1-4: bit p-1 of the mask names port p.
int set_depend(Table &t, int port, int kind, unsigned mask)
{
    linktab_sync_ent_t &ent = entry_of(t, port);
    if (kind == LINKTAB_DEPEND_VLAN) {
        clear_ports(ent);
        ent.forced = 1;
    } else if (kind == LINKTAB_DEPEND_PORTS && (mask & ~0xFu) == 0) {
        clear_ports(ent);
        for (int p = 1; p <= 4; ++p)
            if (mask & (1u << (p - 1)))
                ent.ports[ent.nports++] = static_cast<uint8_t>(p);
        ent.portmask = static_cast<uint8_t>(mask);
        ent.forced = 0;
    } else {
        return -1;
    }
    ent.depend = static_cast<uint8_t>(kind);
    mark_sync(t, ent);
    return 0;
}

// Whether the port has the kind given and, when it must, exists.
bool port_ok(const Table &t, int port, int kind, bool must_exist)
{
    if (port_kind(port) == 0 || port_kind(port) != kind)
        return false;
    return !must_exist || t.bp[port].inuse != 0;
}

// One writer call: attach (creating the table), lock, log the call as
// given, then check and apply.
template <typename F>
int writer(Call op, int a, int b, int c, int nargs, F apply)
{
    Table *t = attach(Open::create);
    if (t == nullptr)
        return -1;
    Guard guard;
    if (!guard.ok())
        return -1;
    log_call(*t, op, a, b, c, nargs);
    return apply(*t);
}

}  // namespace
}  // namespace tarn::linktab

using namespace tarn::linktab;

TARN_EXPORT int linktab_create_port(int port, int kind, int npport)
{
    return writer(Call::create_port, port, kind, npport, 3, [&](Table &t) {
        if (!port_ok(t, port, kind, false) || (kind == 1 && (npport < 0 || npport > 255)))
            return -1;
        return create_port(t, port, kind, npport);
    });
}

TARN_EXPORT int linktab_delete_port(int port, int kind)
{
    return writer(Call::delete_port, port, kind, 0, 2, [&](Table &t) {
        return port_ok(t, port, kind, true) ? delete_port(t, port, kind) : -1;
    });
}

TARN_EXPORT int linktab_enable_port(int port, int kind)
{
    return writer(Call::enable_port, port, kind, 0, 2, [&](Table &t) {
        return port_ok(t, port, kind, true) ? set_admin(t, port, kind, 1) : -1;
    });
}

TARN_EXPORT int linktab_disable_port(int port, int kind)
{
    return writer(Call::disable_port, port, kind, 0, 2, [&](Table &t) {
        return port_ok(t, port, kind, true) ? set_admin(t, port, kind, 0) : -1;
    });
}

TARN_EXPORT int linktab_add_port_vlan(int port, int kind, int vid)
{
    return writer(Call::add_port_vlan, port, kind, vid, 3, [&](Table &t) {
        return port_ok(t, port, kind, true) ? add_vlan(t, port, vid) : -1;
    });
}

TARN_EXPORT int linktab_rm_port_vlan(int port, int kind, int vid)
{
    return writer(Call::rm_port_vlan, port, kind, vid, 3, [&](Table &t) {
        return port_ok(t, port, kind, true) ? rm_vlan(t, port, vid) : -1;
    });
}

// The link mode and dependency belong to ports 101-164 only.
TARN_EXPORT int linktab_set_port_linkmode(int port, int mode)
{
    return writer(Call::set_port_linkmode, port, mode, 0, 2, [&](Table &t) {
        return port_ok(t, port, 2, true) ? set_mode(t, port, mode) : -1;
    });
}

TARN_EXPORT int linktab_set_port_linkdepend(int port, int kind, unsigned int portmask)
{
    return writer(Call::set_port_linkdepend, port, kind, static_cast<int>(portmask), 3, [&](Table &t) {
        return port_ok(t, port, 2, true) ? set_depend(t, port, kind, portmask) : -1;
    });
}
