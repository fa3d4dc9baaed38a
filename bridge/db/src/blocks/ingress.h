// Frame classification: the VID a received frame belongs to on a port.
//
// A pure building block: it reads the port's mode bits, tag type, PVID and
// protocol-group bindings, the protocol-group table and the frame's first 16
// bytes, and asks the caller whether the port is a member of a VLAN. Learning
// calls it through ingress_rules (vlan.cpp) on the database's records.
#pragma once

#include <cstdint>
#include <span>

#include "blocks/layout.h"

namespace tarn::db {

// The frame's type (bytes 12-13) and tag control (bytes 14-15), in network
// order whatever the host's order.
inline uint16_t frame_word(const uint8_t *frame, int at)
{
    return uint16_t(frame[at] << 8 | frame[at + 1]);
}

// The VID of a frame received on a port, 0 when it belongs to no VLAN:
//  1. a frame whose type is the port's tag type on a port that recognises
//     tags (0x0040) is tagged and takes the tag's VID; a VID of 0 (a
//     priority tag) takes the PVID and counts as untagged;
//  2. any other frame is untagged: the first EtherType of the group table
//     (groups in table order, types in order) that equals the frame's type
//     and whose group the port binds gives the binding's VID, else the PVID;
//  3. an untagged frame on a port that does not accept untagged frames
//     (0x0010) belongs to no VLAN;
//  4. with ingress filtering (0x0020) the VID must name a VLAN the port is
//     a member of (`is_member(vid)`), else the frame belongs to none.
template <class IsMember>
uint16_t classify_frame(const tarnfdb_portpart_t &port, std::span<const ProtGroupRec> groups,
                        const uint8_t *frame, IsMember is_member)
{
    const uint16_t type = frame_word(frame, 12);
    uint16_t vid = 0;
    bool tagged = false;
    if ((port.p_flag & TARNFDB_PF_TAGGED) && type == port.tagtype) {
        vid = frame_word(frame, 14) & 0x0FFF;
        tagged = vid != 0;
        if (!tagged)
            vid = port.pvid;
    } else {
        vid = port.pvid;
        const uint32_t nbind = port.npg < 8 ? port.npg : 8;
        bool found = false;
        for (const ProtGroupRec &g : groups) {
            for (uint32_t t = 0; t < g.nprot && t < 8 && !found; t++) {
                if (g.etype[t] != type)
                    continue;
                for (uint32_t b = 0; b < nbind && !found; b++)
                    if (port.pg[b].group == g.number) {
                        vid = port.pg[b].vid;
                        found = true;
                    }
            }
            if (found)
                break;
        }
    }
    if (!tagged && !(port.p_flag & TARNFDB_PF_UNTAGGED))
        return 0;
    if (!(port.p_flag & TARNFDB_PF_INGFIL))
        return vid;
    return vid != 0 && is_member(vid) ? vid : 0;
}

} // namespace tarn::db
