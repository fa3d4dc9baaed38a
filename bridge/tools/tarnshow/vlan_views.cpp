// The VLAN views: the summary and detail lists, one VLAN, and the protocol
// groups.
#include <cstring>

#include "show.h"

namespace tarnshow {
namespace {

constexpr int kVlanChunk = 16; // VLAN records per listing call

// Summary writes an inline port with id and tag, One adds type and tag type to that, and Detail
// writes the same four values as a nested block.
enum class Members { Summary, Detail, One };

// The members of a VLAN record (at most eight; slots of port 0 skipped).
void member_elements(const tarnfdb_vlaninfo_t &v, Members kind)
{
    auto &w = out();
    w.start_block("ports");
    // The record's own count is capped at the eight slots, so a larger npv cannot read past the
    // array.
    for (unsigned i = 0; i < v.npv && i < 8; ++i) {
        const tarnfdb_vlanmember_t &m = v.member[i];
        if (m.port == 0)
            continue;
        const bool tagged = m.pv_flag & TARNFDB_PV_TAGGED;
        if (kind == Members::Detail) {
            w.start_block("port").leaff("id", "%u", m.port).leaf("type", type_word(m.p_type));
            w.leaf("tag", on_off(tagged));
            tagtype_leaf(tagged, m.tagtype);
            w.end();
            continue;
        }
        w.start_inline("port").leaff("id", "%u", m.port);
        if (kind == Members::One)
            w.leaf("type", type_word(m.p_type));
        w.leaf("tag", on_off(tagged));
        if (kind == Members::One)
            tagtype_leaf(tagged, m.tagtype);
        w.end();
    }
    w.end().start_block("pvid_ports");
    for (unsigned i = 0; i < v.npvid && i < 8; ++i)
        if (v.pvid_port[i] != 0)
            w.start_inline("pvid_port").leaff("id", "%u", v.pvid_port[i]).end();
    w.end();
}

// These are the record's own numbers, not a count of the elements written: with npv 10, this
// prints 10 while member_elements lists at most eight ports.
void counts(const tarnfdb_vlaninfo_t &v)
{
    out().leaff("num_of_ports", "%u", v.npv).leaff("num_of_untagged_ports", "%u", v.upv);
}

} // namespace

bool view_vlan_all(Words w)
{
    // Three words select the summary; a fourth must be "detail", or the view returns false before
    // writing anything. Words after the fourth are not looked at.
    const bool detail = w.size() > 3;
    if (detail && std::strcmp(w[3], "detail") != 0)
        return false;
    list_view<tarnfdb_vlaninfo_t, tarnfdb_cursor_t>(kVlanChunk, "vlans", tarnfdb_get_all_vlaninfo,
                                                    [&](const tarnfdb_vlaninfo_t &v) {
        out().start_block("vlan").leaff("id", "%u", v.vid).leaf("name", v.name);
        if (detail)
            counts(v);
        member_elements(v, detail ? Members::Detail : Members::Summary);
        out().end();
    });
    return true;
}

bool view_vlan_one(Words w)
{
    int vid = 0;
    uint32_t err = 0;
    // Reads w[2] without checking the size, so the caller must pass at least three words. Both
    // lookups come before begin_data(), so a failure is answered on its own, and the return is
    // still true because an answer was given.
    if (tarnfdb_get_vid(w[2], &vid, &err) != 0) {
        answer_ng(int(err), "vlan info none.");
        return true;
    }
    tarnfdb_vlaninfo_t v;
    if (tarnfdb_get_vlan_info(vid, &v) != 0) {
        // This lookup hands back no error code, unlike the one above, hence the fixed number.
        answer_ng(4000, "vlan info none.");
        return true;
    }
    begin_data();
    auto &x = out();
    x.start_block("vlan").leaff("id", "%u", v.vid).leaf("name", v.name);
    counts(v);
    x.leaf("ignore_fdb", on_off(v.vlan_flag & TARNFDB_VF_IGNORE_FDB));
    // The flag marks learning as off, so a clear bit prints as on.
    x.leaf("learning", on_off(!(v.vlan_flag & TARNFDB_VF_LEARNING_OFF)));
    member_elements(v, Members::One);
    x.end();
    end_data();
    return true;
}

bool view_protgroup(Words)
{
    tarnfdb_protgroup_table_t t;
    uint32_t err = 0;
    if (tarnfdb_get_protgroup_info(&t, &err) != 0) {
        answer_ng(int(err), "Protocol group data not find.");
        return true;
    }
    begin_data();
    auto &x = out();
    x.start_block("protocol_groups");
    for (uint32_t g = 0; g < t.count && g < 8; ++g) {
        x.start_block("protocol_group").leaff("group_id", "%u", t.group[g].group);
        x.start_block("protocols");
        // Types print in hex without prefix or padding: 0x0800 comes out as 800.
        for (unsigned k = 0; k < t.group[g].nprot && k < 8; ++k)
            x.leaff("protocol", "%x", t.group[g].etype[k]);
        x.end().end();
    }
    x.end();
    end_data();
    return true;
}

} // namespace tarnshow
