// The port views: the port lists, one port in full, the Ethernet ports and
// the local forwarding entries of a port.
#include <cstdio>
#include <cstring>

#include "linktab.h"
#include "show.h"

namespace tarnshow {
namespace {

constexpr int kPortChunk = 16; // port records per listing call

// The linkconfig flag lets one_port add the link table's settings right after phyno for a vif
// port, while the port list passes false and stays short. An ether port prints its physical
// number, a vif port a dash.
void type_and_phyno(const tarnfdb_portinfo_t &p, bool linkconfig)
{
    auto &w = out();
    switch (p.part.p_type) {
    case TARNFDB_PT_ETHER:
        w.leaf("type", "ether").leaff("phyno", "%u", p.part.phport);
        break;
    case TARNFDB_PT_VIF:
        w.leaf("type", "vif").leaf("phyno", "-");
        if (linkconfig)
            linktab_show_port_linkconfig(int(p.port));
        break;
    default:
        w.leaf("type", "unknown").leaf("phyno", "");
        break;
    }
}

// id, adminstate, the link table's state, type and phyno.
void head_elements(const tarnfdb_portinfo_t &p, bool linkconfig)
{
    auto &w = out();
    // Only an optate of exactly 1 reads ENABLE; any other value reads DISABLE.
    w.leaff("id", "%u", p.port).leaf("adminstate", p.optate == 1 ? "ENABLE" : "DISABLE");
    // The link table call gets just the port number and prints its own elements, so it has to run
    // between this block's start and its end.
    w.start_block("state").settle();
    linktab_show_port_state(int(p.port));
    w.end();
    type_and_phyno(p, linkconfig);
}

void pvid_elements(const tarnfdb_portinfo_t &p)
{
    // A pvid of 0 still prints both elements, as vlanname_leaf then writes an empty name.
    out().leaff("pvid", "%u", p.part.pvid);
    vlanname_leaf("pvname", p.part.pvid);
}

// The VLAN settings of the port and its memberships.
void vlan_elements(const tarnfdb_portinfo_t &p)
{
    auto &w = out();
    const uint16_t f = p.part.p_flag;
    w.leaff("port_tagtype", "%x", p.part.tagtype).leaff("port_priority", "%u", p.part.pri);
    w.leaf("ingfil", on_off(f & TARNFDB_PF_INGFIL));
    w.leaf("aftype", f & TARNFDB_PF_UNTAGGED ? "all" : "tag");
    // Inverted on purpose of the element's meaning: the word is on when the TAGGED flag is clear,
    // as it is for the vif port in the tests.
    w.leaf("ignore_tag", on_off(!(f & TARNFDB_PF_TAGGED)));
}

void memberships(const tarnfdb_portinfo_t &p)
{
    auto &w = out();
    w.start_block("vlans");
    // The bound of 64 holds even when npv is larger. An entry with VID 0 is skipped but uses up
    // its index, so fewer elements than npv can appear.
    for (unsigned i = 0; i < p.npv && i < 64; ++i) {
        const tarnfdb_pvinfo_t &pv = p.pv[i];
        if (pv.vid == 0)
            continue;
        const bool tagged = pv.pv_flag & TARNFDB_PV_TAGGED;
        w.start_inline("vlan").leaff("id", "%u", pv.vid);
        vlanname_leaf("name", pv.vid);
        w.leaf("tag", on_off(tagged));
        tagtype_leaf(tagged, pv.tagtype);
        w.end();
    }
    w.end();
}

// The class settings of one port: default class, CoS map, policing.
void class_elements(const tarnfdb_portinfo_t &p)
{
    auto &w = out();
    // The stored stream counts from 0 and is printed from 1: a def_spno of 1 comes out as stream
    // 2.
    w.start_inline("def_class").leaff("stream", "%u", p.def_spno + 1).leaff("class", "%u", p.def_pri);
    w.leaf("color", color_word(p.def_color)).end();
    w.start_block("cosmap").leaff("valbit", "%x", p.valbit);
    // All eight classes are printed whatever valbit says, so a reader needs valbit to tell which
    // count: 85 hexadecimal has bits 0, 2 and 7 set.
    for (unsigned c = 0; c < 8; ++c)
        w.start_inline("map").leaff("class", "%u", c).leaff("cos", "%u", p.cosmap[c]).end();
    w.end().start_block("policies");
    for (unsigned c = 0; c < 8; ++c) {
        // A rate of 0 means the class has no policy, and it gets no element.
        const tarnfdb_policing_t &pol = p.policing[c];
        if (pol.rate == 0)
            continue;
        w.start_inline("policy").leaff("class", "%u", c);
        // 255 has to be caught before color_word, which would call it unknown.
        w.leaf("color", pol.color == 255 ? "discard" : color_word(pol.color));
        w.leaff("rate", "%u", pol.rate).leaff("burst", "%u", pol.burst).end();
    }
    w.end().start_block("vidsets");
    for (unsigned i = 0; i < p.part.npg && i < 8; ++i)
        w.start_inline("vidset").leaff("group_id", "%u", p.part.pg[i].group)
            .leaff("vlan_id", "%u", p.part.pg[i].vid).end();
    w.end();
}

const char *frame_word(const tarnfdb_portinfo_t &p, unsigned bit)
{
    // The callers pass a mask, not a bit number: 0x1 for bpdu, 0x4 for lag and 0x8 for pae.
    return p.link_frames & bit ? "forward" : "discard";
}

void one_port(const tarnfdb_portinfo_t &p)
{
    auto &w = out();
    w.start_block("port");
    head_elements(p, true);
    pvid_elements(p);
    vlan_elements(p);
    w.leaf("ignore_fdb", on_off(p.part.p_flag & TARNFDB_PF_IGNOREFDB));
    w.leaff("aging", "%u", p.aging).leaf("sldbkr_on", on_off(p.sldbkr_on == 1));
    w.leaf("bandwidth", p.bw_mode ? "frame and gap" : "frame only");
    w.leaf("bpdu", frame_word(p, 0x1)).leaf("lag", frame_word(p, 0x4)).leaf("pae", frame_word(p, 0x8));
    w.leaf("cosedit", on_off(p.part.p_flag & TARNFDB_PF_COSEDIT));
    class_elements(p);
    memberships(p);
    w.end();
}

const char *local_flag_word(unsigned flag)
{
    // The whole value is compared, not single bits, so a value such as 0x84 reads unknown here.
    switch (flag) {
    case 1: return "local";
    case 2: return "both";
    case 3: return "local_learning";
    case 4: return "discard";
    default: return "unknown";
    }
}

void ether_element(const uint32_t info[3])
{
    auto &w = out();
    w.start_block("ether").leaff("number", "%u", info[0]).start_block("shaping");
    // Shaping is off only when rate and burst are both 0; one of them alone still prints mode on
    // with both numbers.
    if (info[1] == 0 && info[2] == 0)
        w.leaf("mode", "off");
    else
        w.leaf("mode", "on").leaff("rate", "%u", info[1]).leaff("burst", "%u", info[2]);
    w.end().end();
}

} // namespace

bool view_port_all(Words w)
{
    const bool with_vlans = w.size() > 3;
    // Refused before any output, so the usage text never follows a half-written document.
    if (with_vlans && std::strcmp(w[3], "vlan") != 0)
        return false;
    list_view<tarnfdb_portinfo_t, tarnfdb_cursor_t>(kPortChunk, "ports", tarnfdb_get_all_portinfo,
                                                    [&](const tarnfdb_portinfo_t &p) {
        out().start_block("port");
        if (with_vlans) {
            out().leaff("id", "%u", p.port);
            pvid_elements(p);
            vlan_elements(p);
            memberships(p);
        } else {
            head_elements(p, false);
            pvid_elements(p);
        }
        out().end();
    });
    return true;
}

bool view_port_one(Words w)
{
    int port;
    if (!read_number(w[2], port))
        return false;
    // The stream list does not look the port up first, so an unknown port gives an empty list
    // there, not the NG answer below.
    if (w.size() > 3)
        return std::strcmp(w[3], "stream") == 0 && view_port_streams(port);
    tarnfdb_portinfo_t p;
    // The lookup comes before begin_data because an NG answer is a document of its own. It returns
    // true, since false would print the usage text after it.
    if (tarnfdb_get_portinfo(port, &p) != 0) {
        answer_ng(102, "Port data not find.");
        return true;
    }
    begin_data();
    one_port(p);
    end_data();
    return true;
}

bool view_ether(Words w)
{
    // The word 1-4 must be recognised here, as read_number would refuse it for the dash.
    const bool all = std::strcmp(w[2], "all") == 0 || std::strcmp(w[2], "1-4") == 0;
    int number = 0;
    if (!all && !read_number(w[2], number))
        return false;
    uint32_t info[3], err;
    if (!all) {
        if (tarnfdb_get_phinfo(number, info, &err) != 0) {
            answer_ng(102, "Ethernet Port data not find.");
            return true;
        }
        begin_data();
        ether_element(info);
        end_data();
        return true;
    }
    begin_data();
    out().start_block("ethers");
    // A port whose lookup fails is left out, and the list goes on with the next.
    for (int n = 1; n <= 4; ++n)
        if (tarnfdb_get_phinfo(n, info, &err) == 0)
            ether_element(info);
    out().end();
    end_data();
    return true;
}

bool view_fdb_port(Words w)
{
    int port;
    if (!read_number(w[3], port))
        return false;
    // The buffer is taken before begin_data, while an NG answer can still replace the whole
    // document.
    Rope rope(kFilChunk, sizeof(tarnfdb_filinfo_t));
    if (!rope.ok()) {
        answer_no_buffer();
        return true;
    }
    begin_data();
    auto &x = out();
    x.start_block("fdb").leaff("port_id", "%d", port).start_block("entries").start_block("local");
    // Binds the port, so that the call takes just the cursor and buffer that for_each_listed
    // passes.
    auto query = [port](tarnfdb_filcursor_t *cur, tarnfdb_ropebuf_t *rb) {
        return tarnfdb_get_all_lfil(port, cur, rb);
    };
    for_each_listed<tarnfdb_filinfo_t, tarnfdb_filcursor_t>(rope, query, [&](const tarnfdb_filinfo_t &e) {
        x.start_block("entry");
        mac_line(x, e);
        x.leaf("owner", owner_word(e.fil_permit)).leaf("flag", local_flag_word(e.fil_flag)).end();
    });
    x.end().end().end();
    end_data();
    return true;
}

} // namespace tarnshow
