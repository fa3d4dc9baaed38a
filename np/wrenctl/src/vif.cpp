// wrenctl: the vifs and their map to NP ports.
#include "ctl.h"

#include <cstring>

#include "tarnfdb.h"

namespace wrenctl {

namespace {

// A vif request with the 32-bit vif number of the first argument.
int vif_request(const Ctl &ctl, Args a, uint32_t code)
{
    const auto vif = number(a[0]);
    if (!vif)
        return kBadArgument;
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    // Printed ahead of the request, so the line appears even when the driver then refuses the vif.
    ctl.say(" vifno(%d)\n", *vif);
    // The number travels as a full 32-bit word here, whereas the map requests below have a single
    // byte for it.
    uint32_t word = static_cast<uint32_t>(*vif);
    return dev.request(code, &word, sizeof word);
}

// The uplink mark of a bridge port: 0, or the database's error code.
int mark_uplink(int port, int flag)
{
    uint32_t err = 0;
    if (tarnfdb_set_uplink_flag(port, flag, &err) == 0)
        return 0;
    // A failure that leaves err at 0 becomes -1, since 0 would read as success.
    return err ? static_cast<int>(err) : -1;
}

} // namespace

int cmd_setdev(const Ctl &ctl, Args a) { return vif_request(ctl, a, WREN_IOC_CREATE_VIF); }

int cmd_deldev(const Ctl &ctl, Args a) { return vif_request(ctl, a, WREN_IOC_DELETE_VIF); }

int cmd_getdev(const Ctl &ctl, Args a)
{
    const auto vif = number(a[0]);
    if (!vif)
        return kBadArgument;
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    uint32_t word = static_cast<uint32_t>(*vif);
    // Asked quietly because a missing vif is an ordinary answer. Any failure of the query reads as
    // not existing, and the result is 0 either way.
    const bool exists = dev.quiet(WREN_IOC_QUERY_VIF, &word, sizeof word) == 0;
    ctl.say(exists ? " %s:vif(%d) is exist.\n" : " %s:vif(%d) is not exist.\n", ctl.device, *vif);
    return 0;
}

// The driver is told first and the database second. If the mark fails, the new map is taken back,
// so that no map is left without its uplink mark.
int cmd_mapdev(const Ctl &ctl, Args a)
{
    const auto vif = number(a[0]);
    const auto port = number(a[1]);
    const auto blade = a.size() > 2 ? number(a[2]) : std::optional<int32_t>(0);
    if (!vif || !port || !blade || !vif_fits(*vif))
        return kBadArgument;
    ctl.say(" vifno(%d):blade(%d):port(%d)\n", *vif, *blade, *port);
    const int np = np_port(ctl, *port);
    // The bridge port marked as an uplink: the one typed, or in real-port
    // mode the one of the NP port.
    const int marked = ctl.real ? bridge_port_of(np) : *port;
    // Refused before the device is opened. In real-port mode an NP port can be valid and still
    // have no bridge port to mark.
    if (np < 0 || marked < 0)
        return kNoDevice;
    ctl.say(" real_port(%d)\n", np);
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    // The vif is cast to one byte; vif_fits has already turned away a number such as 300, which
    // would wrap to 44.
    wren_vif_map_t map = {static_cast<uint8_t>(*vif), static_cast<uint8_t>(*blade),
                          static_cast<uint8_t>(np)};
    if (const int e = dev.request(WREN_IOC_MAP_VIF, &map, sizeof map))
        return e;
    const int code = mark_uplink(marked, 1);
    if (code == 0)
        return 0;
    ctl.say(" Set used flag to bridge port error, errcode = %d\n", code);
    // The result of this request is ignored: the caller gets the code of the failed mark, the
    // first cause.
    dev.request(WREN_IOC_UNMAP_VIF, &map, sizeof map);
    return code;
}

int cmd_dmapdev(const Ctl &ctl, Args a)
{
    const auto vif = number(a[0]);
    if (!vif || !vif_fits(*vif))
        return kBadArgument;
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    wren_vif_map_t map = {static_cast<uint8_t>(*vif), 0, 0};
    // The caller gives just a vif, so the port to unmark has to come from the driver's own map.
    if (const int e = dev.quiet(WREN_IOC_GET_VIF_MAP, &map, sizeof map)) {
        ctl.say(" Can't get information of vif%d\n", *vif);
        return e;
    }
    // In real-port mode shown_port gives the NP port, but the mark belongs to a bridge port, hence
    // the separate lookup.
    const int marked = ctl.real ? bridge_port_of(map.npport) : shown_port(ctl, map.npport);
    ctl.say(" real_port(%d)\n", map.npport);
    ctl.say(" vifno(%d):blade(%d):port(%d)\n", *vif, map.blade, shown_port(ctl, map.npport));
    // The mark goes before the map. If clearing it fails, the map has not been touched; if the
    // unmap fails afterwards, the mark is set again.
    if (const int code = mark_uplink(marked, 0)) {
        ctl.say(" Set no used flag to bridge port error, errcode = %d\n", code);
        return code;
    }
    const int e = dev.request(WREN_IOC_UNMAP_VIF, &map, sizeof map);
    if (e != 0)
        mark_uplink(marked, 1); // still mapped: marked again
    return e;
}

int cmd_gmapdev(const Ctl &ctl, Args)
{
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    // Asks for every number that fits the one-byte vif field and passes over those without an
    // answer.
    for (int vif = 0; vif <= 255; ++vif) {
        wren_vif_map_t map = {static_cast<uint8_t>(vif), 0, 0};
        if (dev.quiet(WREN_IOC_GET_VIF_MAP, &map, sizeof map) != 0)
            continue;
        ctl.say(" real_port(%d)\n", map.npport);
        ctl.say("vifno(%3d):blade(%3d):port(%5d)\n", vif, map.blade, shown_port(ctl, map.npport));
    }
    return 0;
}

int cmd_gmapdev_s(const Ctl &ctl, Args a)
{
    // One argument narrows the range to a single vif; without it 0 to 255 are listed.
    int first = 0, last = 255;
    if (a.size() == 1) {
        const auto vif = number(a[0]);
        if (!vif || !vif_fits(*vif))
            return kBadArgument;
        first = last = *vif;
    }
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    for (int vif = first; vif <= last; ++vif) {
        wren_vif_map_t map = {static_cast<uint8_t>(vif), 0, 0};
        // When one vif was asked for, its failure is printed and returned; in a full listing an
        // unanswered number is just a gap.
        const int e = first == last ? dev.request(WREN_IOC_GET_VIF_MAP, &map, sizeof map)
                                    : dev.quiet(WREN_IOC_GET_VIF_MAP, &map, sizeof map);
        if (e != 0) {
            if (first == last)
                return e;
            continue;
        }
        const int port = shown_port(ctl, map.npport);
        // Each line has three plain numbers; a port that cannot be shown is written as 255 instead
        // of a negative number.
        ctl.say("%d %d %d\n", vif, map.blade, port < 0 ? 255 : port);
    }
    return 0;
}

int cmd_grmapdev(const Ctl &ctl, Args a)
{
    const bool all = a.size() > 0 && std::strcmp(a[0], "all") == 0;
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    for (uint32_t hash = 0; hash <= 255; ++hash) {
        for (uint32_t slot = 0; slot <= 15; ++slot) {
            // The fields serve both ways: hash and slot go in, vif and blade come back in their
            // place. The request is therefore built anew for each slot.
            wren_hash_slot_t s = {hash, slot, 0};
            if (dev.quiet(WREN_IOC_HASH_SLOT, &s, sizeof s) != 0) {
                // Without "all" the first unanswered slot ends its hash; with it the remaining
                // slots are still asked, so entries behind a gap show up too.
                if (all)
                    continue;
                break;
            }
            const int np = static_cast<int>(s.npport);
            ctl.say("[%u:%u] vifno(%3d):blade(%3d):rport(%5d):port(%5d)\n", hash, slot,
                    static_cast<int>(s.hash_or_vif), static_cast<int>(s.slot_or_blade), np,
                    shown_port(ctl, np));
        }
    }
    return 0;
}

int cmd_ghash(const Ctl &ctl, Args a)
{
    const auto port = number(a[0]);
    const auto blade = a.size() > 1 ? number(a[1]) : std::optional<int32_t>(0);
    if (!port || !blade)
        return kBadArgument;
    const int np = np_port(ctl, *port);
    if (np < 0)
        return kNoDevice;
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    // The line is left open here and finished with the hash once the driver has answered.
    ctl.say(" port(%s) real_port(%d) blade(%d) ...", a[0], np, *blade);
    wren_port_hash_t h = {0, static_cast<uint8_t>(*blade), static_cast<uint8_t>(np)};
    if (const int e = dev.request(WREN_IOC_PORT_HASH, &h, sizeof h))
        return e;
    ctl.say(" hash(%d)\n", h.hash);
    return 0;
}

} // namespace wrenctl
