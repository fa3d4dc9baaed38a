// Display operations of the display command and the inspection helpers.
// Records are copied under the lock and printed after it is released.
#include "linktab.h"

#include "tarn/export.h"
#include "store.h"
#include "tarn/xmlwriter.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace tarn::linktab {
namespace {

// Indexed by a log record's op, so the order must follow the values of Call. Slot 0 also serves
// any op past the end: op 9 prints as "?".
constexpr std::array<std::string_view, 9> kCallNames = {
    "?",
    "create_port",
    "delete_port",
    "enable_port",
    "disable_port",
    "add_port_vlan",
    "rm_port_vlan",
    "set_port_linkmode",
    "set_port_linkdepend",
};

constexpr const char *speed_word(uint8_t speed)
{
    return speed == 3 ? "1000M" : speed == 2 ? "100M" : "10M";
}

// Writes one log line into buf (at most len bytes with its NUL); answers
// its length, or -1 when it does not fit.
int format_call(const CallRec &rec, char *buf, int len)
{
    std::string_view name = rec.op < kCallNames.size() ? kCallNames[rec.op] : kCallNames[0];
    int n;
    // The port mask is the one argument printed in hex; for the other calls nargs decides whether
    // a third number is printed.
    if (static_cast<Call>(rec.op) == Call::set_port_linkdepend)
        n = std::snprintf(buf, len, "%.*s %d %d 0x%x\n", int(name.size()), name.data(), rec.arg[0],
                          rec.arg[1], static_cast<unsigned>(rec.arg[2]));
    else if (rec.nargs == 2)
        n = std::snprintf(buf, len, "%.*s %d %d\n", int(name.size()), name.data(), rec.arg[0], rec.arg[1]);
    else
        n = std::snprintf(buf, len, "%.*s %d %d %d\n", int(name.size()), name.data(), rec.arg[0],
                          rec.arg[1], rec.arg[2]);
    // snprintf answers the length the whole line needs without its NUL, so n == len already means
    // a cut line: 20 characters need len 21.
    return n >= 0 && n < len ? n : -1;
}

}  // namespace
}  // namespace tarn::linktab

using namespace tarn::linktab;

// The display command indents by one blank a level. The state is the
// content of a port's "state" element, four levels deep in the one-port
// view; the link configuration stands beside the port's own elements,
// three levels deep.
constexpr tarn::xml::Style kStateStyle{1, 4};
constexpr tarn::xml::Style kLinkconfigStyle{1, 3};

TARN_EXPORT int linktab_show_port_state(int port)
{
    bool found = false;
    linktab_bp_rec_t bp{};
    linktab_ether_rec_t ether{};
    // The range check comes before the record is indexed: 0 is no port and 256 would lie past the
    // last record.
    if (Table *t = attach(Open::existing); t != nullptr && port >= 1 && port < LINKTAB_BP_RECORDS) {
        Guard guard;
        if (guard.ok()) {
            bp = t->bp[port];
            found = bp.inuse != 0;
            // Physical ports 1-4 map to records 0-3. With 0 (none bound) the local copy stays
            // zeroed, and its bport then matches no port.
            if (bp.ether >= 1 && bp.ether <= LINKTAB_ETHER_PORTS)
                ether = t->ether.port[bp.ether - 1];
        }
    }
    tarn::xml::Writer w(stdout, kStateStyle);
    // The binding must hold from both sides. If the Ethernet record names another port, the state
    // comes from the bridge-port record's own link byte, without speed or duplex.
    if (found && ether.bport == port && ether.bport != 0) {
        w.leaf("linkstate", ether.link == 1 ? "up" : "down");
        if (ether.link == 1) {
            w.leaf("speed", speed_word(ether.speed));
            w.leaf("duplex", ether.duplex == 1 ? "full" : "half");
        }
    } else {
        const char *state = !found ? "unknown" : bp.link == 1 ? "up" : bp.link == 2 ? "down" : "unknown";
        w.leaf("linkstate", state);
    }
    // A port that is not found still gets a linkstate element, "unknown", along with the -1.
    return found ? 0 : -1;
}

TARN_EXPORT int linktab_show_port_linkconfig(int port)
{
    linktab_sync_ent_t ent{};
    // Kind 2 is ports 101-164, which keeps the index within entries 0-63.
    if (Table *t = attach(Open::existing); t != nullptr && port_kind(port) == 2) {
        Guard guard;
        if (guard.ok())
            ent = t->sync.ent[port - 101];
    }
    // The zeroed copy brings a missing table, a wrong port, a failed lock and an unused entry here
    // alike, before anything is printed.
    if (ent.inuse == 0)
        return -1;
    tarn::xml::Writer w(stdout, kLinkconfigStyle);
    w.leaf("link_mode", ent.mode == LINKTAB_MODE_AND ? "and" : "or");
    if (ent.depend != LINKTAB_DEPEND_PORTS) {
        w.leaf("link_depend", "vlan");
        return 0;
    }
    w.leaf("link_depend", "port").start("depend_ports");
    // Bounded by the four slots as well as by nports; ports 1 and 3 print as "1,3".
    for (int i = 0; i < ent.nports && i < 4; ++i)
        w.textf(i == 0 ? "%d" : ",%d", ent.ports[i]);
    w.end();
    return 0;
}

TARN_EXPORT int linktab_calllog(char *buf, int len)
{
    if (buf == nullptr || len <= 0)
        return -1;
    // Leaves a valid empty string for the failures below.
    buf[0] = '\0';
    Table *t = attach(Open::existing);
    if (t == nullptr)
        return -1;
    CallLog log;
    {
        Guard guard;
        if (!guard.ok())
            return -1;
        log = t->own.log;
    }
    uint32_t count = log.count <= LINKTAB_CALLLOG_SIZE ? log.count : LINKTAB_CALLLOG_SIZE;
    // Oldest record of the ring. With next 5 and count 3 this is (5 + 64 - 3) % 64 = 2; adding the
    // size first keeps the unsigned subtraction from wrapping.
    uint32_t first = (log.next + LINKTAB_CALLLOG_SIZE - count) % LINKTAB_CALLLOG_SIZE;
    int used = 0;
    int lines = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int n = format_call(log.rec[(first + i) % LINKTAB_CALLLOG_SIZE], buf + used, len - used);
        if (n < 0) {
            // Cuts off the partial line snprintf left, so the buffer ends after the last whole
            // one.
            buf[used] = '\0';
            break;
        }
        used += n;
        ++lines;
    }
    return lines;
}

TARN_EXPORT int linktab_calllog_clear(void)
{
    Table *t = attach(Open::existing);
    if (t == nullptr)
        return -1;
    Guard guard;
    if (!guard.ok())
        return -1;
    t->own.log = CallLog{};
    return 0;
}

TARN_EXPORT int linktab_port_vlans(int port, int *vids, int max)
{
    int slot = port_slot(port);
    Table *t = attach(Open::existing);
    if (slot < 0 || t == nullptr)
        return -1;
    // Held until return, because v refers to the table itself and not to a copy.
    Guard guard;
    if (!guard.ok())
        return -1;
    const PortVlans &v = t->own.vlans[slot];
    for (int i = 0; i < v.count && i < max && vids != nullptr; ++i)
        vids[i] = v.vid[i];
    // The number held, not copied: with 5 held and max 2, two ids are stored and 5 is answered. A
    // null vids just asks for the count.
    return v.count;
}
