/*
 * Prints the fields of one port or one VLAN record to standard output with stdio, as labelled
 * lines followed by a table of forwarding entries. Both public functions print the record's own
 * fields first, then follow the offset-linked lists that start in the record (memberships, and for
 * a port also its streams), and end by walking the hash buckets of its table through each_entry.
 * The columns shared by both entry tables come from entry_columns, which leaves the line open so
 * that the VLAN display can append the port. No record is changed, and both functions return kOk
 * whatever they find.
 */
#include "families/display.h"

#include <cstdio>

#include "tarnfdb.h"

namespace tarn::db {

namespace {

const char *port_type_word(unsigned type)
{
    // A type that is neither Ethernet nor VIF, known or not, falls through to "none".
    return type == TARNFDB_PT_ETHER ? "ether" : type == TARNFDB_PT_VIF ? "vif" : "none";
}

const char *optate_word(uint32_t optate)
{
    return optate == 0 ? "B_PORT_DOWN" : optate == 1 ? "B_PORT_UP" : "UNKNOWN";
}

const char *fil_type_word(uint32_t type)
{
    // The words are padded to nine characters so that the columns after them line up. Every type
    // other than static and dynamic prints as LOCAL.
    switch (type) {
    case kFilStatic: return "STATIC   ";
    case kFilDynamic: return "DYNAMIC  ";
    default: return "LOCAL    ";
    }
}

// Calls each(entry) for every entry of a table, in bucket order.
template <class Each>
void each_entry(Db &db, const FdbTable &t, Each each)
{
    // Chains are linked by offsets and end at NIL, so an empty bucket costs one comparison. The
    // next offset is read after the callback returns, so the callback must not free or unlink the
    // entry it is given.
    for (uint32_t b = 0; b < kFdbBuckets; ++b)
        for (uint32_t off = t.bucket[b]; off != NIL;) {
            const FilRec *f = db.fil(off);
            each(*f);
            off = f->next;
        }
}

// The columns every entry line starts with: address, flag, type, owner
// class, last hit and the offset of the table holding it.
void entry_columns(const FilRec &f, const char *type)
{
    // No newline is written here; the caller must end the line, after adding columns of its own if
    // it has some.
    const uint8_t *m = f.mac;
    std::printf("%02x:%02x:%02x:%02x:%02x:%02x  ", m[0], m[1], m[2], m[3], m[4], m[5]);
    std::printf("%08x  ", unsigned(f.fil_flag));
    std::fputs(type, stdout);
    std::printf(" %08x ", unsigned(f.fil_permit));
    std::printf("   %08lx ", static_cast<unsigned long>(f.last_validate));
    std::printf("    %08lx", static_cast<unsigned long>(f.owner));
}

void display_stream(const StreamRec &s)
{
    std::printf("Stream;streamno : %d\n", int(s.streamno));
    std::printf("       portno   : %d\n", int(s.portno));
    std::printf("       sno_port : %d\n", int(s.sno_port));
    std::printf("       priority : %d\n", int(s.priority));
    std::printf("       qos_type : %d\n", int(s.qos_type));
    std::printf("       minrate  : %d\n", int(s.minrate));
    std::printf("       minburst : %d\n", int(s.minburst));
    std::printf("       maxrate  : %d\n", int(s.maxrate));
    std::printf("       maxburst : %d\n", int(s.maxburst));
    // Each of the 8 classes has 3 colors with 4 bytes apiece, so one stream adds 24 blocks of five
    // lines to the output.
    for (int c = 0; c < 8; ++c)
        for (int k = 0; k < 3; ++k) {
            const uint8_t *red = s.cls[c].red[k];
            std::printf("        class %d color %d\n", c, k);
            std::printf("          min_thresh %d\n", int(red[0]));
            std::printf("          max_thresh %d\n", int(red[1]));
            std::printf("          min_drop   %d\n", int(red[2]));
            std::printf("          max_drop %d\n", int(red[3]));
        }
}

} // namespace

Err display_port_data(Db &db, PortRec &p)
{
    std::puts("Port information");
    std::printf("PortID : %d\n", int(p.port_id));
    std::printf("p_flag : %x\n", unsigned(p.part.p_flag));
    std::printf("p_type : ");
    std::puts(port_type_word(p.part.p_type));
    std::printf("pri    : %d\n", int(p.part.pri));
    std::printf("phport : %d\n", int(p.part.phport));
    std::printf("tagtype: %x\n", unsigned(p.part.tagtype));
    std::printf("PVID   ; %d\n", int(p.part.pvid));
    std::printf("optate : ");
    std::puts(optate_word(p.optate));
    std::printf("uplink    : %d\n", int(p.uplink));
    std::printf("aging     : %d\n", int(p.aging));
    std::printf("sldbkr_on : %d\n", int(p.sldbkr_on));
    const uint32_t *m = p.cosmap;
    std::printf("cosmap    : %d, %d, %d, %d, %d, %d, %d, %d\n", int(m[0]), int(m[1]), int(m[2]), int(m[3]),
                int(m[4]), int(m[5]), int(m[6]), int(m[7]));
    std::printf("valbit    : %08x\n", unsigned(p.valbit));
    std::printf("def_spno  : %d\n", int(p.def_spno));
    // The stream ID shown is the default stream number plus one, so a def_spno of 0 prints as 1.
    std::printf("(streamID : %d\n", int(p.def_spno) + 1);
    std::printf("def_pri   : %d\n", int(p.def_pri));
    std::printf("def_color : %d\n", int(p.def_color));
    std::printf("link_mode : %d\n", int(p.link_mode));
    std::printf("link_depend:%d list:%02x\n", int(p.link_depend), unsigned(p.link_list));
    std::printf("npv       : %d\n", int(p.npv));
    for (int c = 0; c < 8; ++c) {
        const tarnfdb_policing_t &pol = p.policing[c];
        std::printf("  class %d  color %d rate %d burst %d\n", c, int(pol.color), int(pol.rate),
                    int(pol.burst));
    }
    std::printf("FID    : %x\n", unsigned(p.fdb.fid));
    // A membership record sits on two lists at once, one per port and one per VLAN. This walk must
    // advance by port_next; pv->next would lead along the members of the VLAN instead.
    for (const PvRec *pv = PvPortList::at(db.cfg, p.pv_head); pv; pv = PvPortList::at(db.cfg, pv->port_next)) {
        std::printf("PV:VID     : %d\n", int(pv->vid));
        std::printf("  :pv_flag : %x\n", unsigned(pv->pv_flag));
    }
    for (const StreamRec *s = PortStreamList::at(db.cfg, p.stream_head); s;
         s = PortStreamList::at(db.cfg, s->port_next))
        display_stream(*s);
    std::puts("LFDB entry");
    std::puts("mac                fil_flag  fil_type  fil_permit  lastValidate offset");
    // Entries of a port's own table print without a port column, since the port is the one being
    // displayed.
    each_entry(db, p.fdb, [](const FilRec &f) {
        entry_columns(f, fil_type_word(f.fil_type));
        std::putchar('\n');
    });
    return kOk;
}

Err display_vlan_data(Db &db, VlanRec &v)
{
    std::puts("VLAN information");
    std::printf("VID       : %d\n", int(v.vid));
    std::printf("vlan_flag : %x\n", unsigned(v.vlan_flag));
    std::printf("sld_lastMsgTick: %lx\n", static_cast<unsigned long>(v.sld_last_tick));
    std::printf("sld_msgcnt; %ld\n", static_cast<long>(v.sld_msgcnt));
    std::printf("npv       : %d\n", int(v.npv));
    std::printf("upv       : %d\n", int(v.upv));
    // This is the VLAN side of the same membership records, linked by next, so each step shows
    // another port of this VLAN.
    for (const PvRec *pv = PvVlanList::at(db.cfg, v.pv_head); pv; pv = PvVlanList::at(db.cfg, pv->next)) {
        std::printf("PV:portID:  %d\n", int(pv->port));
        std::printf("  :pv_flag; %x\n", unsigned(pv->pv_flag));
    }
    std::printf("FID       : %x\n", unsigned(v.fdb.fid));
    std::printf("nfil      : %d\n", int(v.fdb.nfil));
    std::printf("nfil_d    ; %d\n", int(v.fdb.nfil_d));
    std::printf("nfil_sys  : %d\n", int(v.fdb.nfil_sys));
    std::printf("nfil_usr  : %d\n", int(v.fdb.nfil_usr));
    std::printf("learnlimit: %ld\n", static_cast<long>(v.fdb.learnlimit));
    std::puts("mac                fil_flag  fil_type  fil_permit  lastValidate offset   port");
    each_entry(db, v.fdb, [](const FilRec &f) {
        // A VLAN's table receives static entries from create_sfil and dynamic ones from learning,
        // so two words are enough here and whatever is not static prints as DYNAMIC.
        entry_columns(f, f.fil_type == kFilStatic ? "STATIC   " : "DYNAMIC  ");
        std::printf(" %d\n", int(f.port));
    });
    return kOk;
}

} // namespace tarn::db
