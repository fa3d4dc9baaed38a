// Replay of the protocol groups and of the VLANs with their flags and
// memberships.
#include "families/replay.h"
#include "families/vlan.h"
#include "tarnfdb.h"

namespace tarn::db {

namespace {

void replay_membership(Db &db, const VlanRec &v, const PvRec &pv, ReplayOut &out)
{
    // Opens a line up to the VLAN's name. It is shared because a protocol membership can write
    // several lines, and an ordinary one writes a single line.
    auto start = [&] {
        out.begin();
        out.add("add port %d to vlan ", pv.port);
        out.name(v.name);
    };
    // A protocol membership does not hold its groups; they are found in the port's own table by
    // vid. If the port has groups 1 and 3 on this VLAN and group 2 on another, lines for 1 and 3
    // are written. A missing port gives none.
    if (pv.pv_flag & TARNFDB_PV_PROTOCOL) {
        const PortRec *p = lookup_port(db.cfg, pv.port);
        // The limit of 8 holds the index within bounds whatever npg says, and the test of p must
        // come before npg is read.
        for (uint32_t i = 0; p && i < p->part.npg && i < 8; ++i) {
            if (p->part.pg[i].vid != v.vid)
                continue;
            start();
            out.add(" tag off protgroup %u", p->part.pg[i].group);
            out.finish();
        }
        return;
    }
    start();
    if (pv.pv_flag & TARNFDB_PV_TAGGED)
        out.add(" tag on tagtype %x", pv.tagtype);
    else
        out.add(" tag off");
    out.finish();
}

// A vif port takes no further VLAN once it has an untagged one, while it
// may have been given that one last; its untagged membership is therefore
// written after every VLAN's other lines, so the replay can rebuild it.
bool vif_untagged(Db &db, const PvRec &pv)
{
    // A membership whose port is not found counts as not vif, so it falls into the first pass of
    // reconfig_vlan.
    const PortRec *p = lookup_port(db.cfg, pv.port);
    return p && p->part.p_type == TARNFDB_PT_VIF && !(pv.pv_flag & (TARNFDB_PV_PROTOCOL | TARNFDB_PV_TAGGED));
}

void replay_vlan_flag(const VlanRec &v, uint16_t flag, const char *words, ReplayOut &out)
{
    if (!(v.vlan_flag & flag))
        return;
    out.begin();
    out.add("set vlan ");
    out.name(v.name);
    out.add(" %s", words);
    out.finish();
}

} // namespace

void reconfig_protgroup(Db &db, ReplayOut &out)
{
    tarnfdb_protgroup_table_t table;
    get_protgroup_info(db, table);
    // Both counts are capped at 8, here for the groups and below for the protocols of a group, so
    // a larger stored count cannot lead past those entries.
    for (uint32_t g = 0; g < table.count && g < 8; ++g) {
        const tarnfdb_protgroup_t &grp = table.group[g];
        out.line("create protgroup %u", grp.group);
        for (unsigned k = 0; k < grp.nprot && k < 8; ++k)
            out.line("add protocol %04x to protgroup %u", grp.etype[k], grp.group);
    }
}

void reconfig_vlan(Db &db, ReplayOut &out)
{
    // First pass: the VLANs, their flags and all memberships but the untagged vif ones. If vif
    // port 5 is untagged in VLAN 10 and tagged in VLAN 20, this pass creates both and adds the
    // tagged one, and the second pass adds port 5 to VLAN 10.
    for (const VlanRec *v = VlanT::List::at(db.cfg, db.hdr().vlan_head); v;
         v = VlanT::List::at(db.cfg, v->next)) {
        out.begin();
        out.add("create vlan ");
        out.name(v->name);
        out.add(" vid %u", v->vid);
        out.finish();
        replay_vlan_flag(*v, TARNFDB_VF_SLD, "simple_loop_detection on", out);
        replay_vlan_flag(*v, TARNFDB_VF_IGNORE_FDB, "ignorefdb on", out);
        replay_vlan_flag(*v, TARNFDB_VF_LEARNING_OFF, "learning off", out);
        for (const PvRec *pv = PvVlanList::at(db.cfg, v->pv_head); pv;
             pv = PvVlanList::at(db.cfg, pv->next))
            if (!vif_untagged(db, *pv))
                replay_membership(db, *v, *pv, out);
    }
    // The second pass uses the same test the other way round, so a membership is handled in
    // exactly one of the two. Change the condition in both places or memberships will be lost or
    // written twice.
    for (const VlanRec *v = VlanT::List::at(db.cfg, db.hdr().vlan_head); v;
         v = VlanT::List::at(db.cfg, v->next))
        for (const PvRec *pv = PvVlanList::at(db.cfg, v->pv_head); pv;
             pv = PvVlanList::at(db.cfg, pv->next))
            if (vif_untagged(db, *pv))
                replay_membership(db, *v, *pv, out);
}

} // namespace tarn::db
