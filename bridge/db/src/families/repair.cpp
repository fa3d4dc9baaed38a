// The mending of the NP from the database (see repair.h). Each step's
// outcome is left to the comparison that follows a repair.
#include "families/repair.h"

#include "blocks/np.h"
#include "families/classify.h"
#include "families/fdb.h"
#include "families/mirror.h"
#include "families/phport.h"
#include "families/port.h"
#include "families/queue.h"
#include "families/stream.h"
#include "families/vlan.h"

namespace tarn::db {

// Creation sets every parameter the NP takes at once; the settings that
// follow are those the port's operations send after it.
void NpRepair::port(const PortRec &p, bool)
{
    (void)create_port_to_NP(db_, p);
    (void)set_port_flag_to_NP(db_, p, ~0u);
    (void)set_port_tagType_to_NP(db_, p);
    (void)set_port_pvid_to_NP(db_, p);
    for (int c = 0; c < 8; c++)
        (void)set_port_class_policing_to_NP(db_, p.port_id, c, p.policing[c]);
    (void)set_cosmap_in_port_to_NP(db_, p);
    (void)set_bandwidth_calc_mode_in_port_to_NP(db_, p);
    (void)set_default_class_in_port_to_NP(db_, p);
    (void)(p.optate ? enable_port_to_NP(db_, p.port_id) : disable_port_to_NP(db_, p.port_id));
}

void NpRepair::np_port(int npport) { (void)delete_np_port_to_NP(db_, npport); }

void NpRepair::phport(const PhportRec &ph) { (void)set_ph_shaping_to_NP(db_, ph); }

void NpRepair::entry(const FdbTable &t, const FilRec &f, bool held)
{
    if (held)
        (void)rem_fil_from_NP(db_, t, f.mac);
    (void)add_fil_to_NP(db_, t, f);
}

void NpRepair::np_entry(uint16_t fid, const uint8_t mac[6]) { (void)rem_fil_from_NP(db_, fid, mac); }

// A VLAN sent anew starts without members in the NP: its flags and every
// member follow.
void NpRepair::vlan(const VlanRec &v, bool)
{
    (void)create_vlan_to_NP(db_, v);
    (void)set_vlan_flag_to_NP(db_, v.vid, (v.vlan_flag & TARNFDB_VF_IGNORE_FDB) ? NPC_VL_IGNORE_FDB : 0,
                              0xFE);
    (void)set_vlan_flag_to_NP(db_, v.vid,
                              (v.vlan_flag & TARNFDB_VF_LEARNING_OFF) ? NPC_VL_LEARNING_OFF : 0, 0xFD);
    for (PvRec *pv = PvVlanList::at(db_.cfg, v.pv_head); pv; pv = PvVlanList::at(db_.cfg, pv->next))
        if (tarn::db::np_port(pv->port) >= 0)
            member(v, *pv, false);
}

void NpRepair::np_vlan(int vid) { (void)delete_vlan_to_NP(db_, vid); }

// A protocol-based membership is added once per group its port binds in
// the VLAN, in binding order, as the operations add them.
void NpRepair::member(const VlanRec &v, const PvRec &pv, bool held)
{
    if (held)
        (void)rem_port_from_vlan_to_NP(db_, v.vid, pv.port);
    const int tag = pv.pv_flag & TARNFDB_PV_TAGGED ? 1 : 0;
    if (!(pv.pv_flag & TARNFDB_PV_PROTOCOL)) {
        (void)add_port_to_vlan_to_NP(db_, v.vid, pv.port, tag, pv.tagtype, 0, 0);
        return;
    }
    const PortRec *p = lookup_port(db_.cfg, pv.port);
    for (uint32_t b = 0; p && b < p->part.npg && b < 8; b++)
        if (p->part.pg[b].vid == v.vid)
            (void)add_port_to_vlan_to_NP(db_, v.vid, pv.port, tag, pv.tagtype, 1, int(p->part.pg[b].group));
}

void NpRepair::np_member(int vid, int npport) { (void)rem_np_port_from_vlan_to_NP(db_, vid, npport); }

// The NP's groups are written anew in the database's order.
void NpRepair::protgroups(const uint16_t *held, int n)
{
    for (int i = n - 1; i >= 0; i--)
        (void)delete_protgroup_to_NP(db_, held[i]);
    const Header &h = db_.hdr();
    for (uint32_t i = 0; i < h.nprotgroup && i < kProtGroups; i++) {
        const ProtGroupRec &g = h.protgroup[i];
        (void)create_protgroup_to_NP(db_, g.number);
        for (uint32_t t = 0; t < g.nprot && t < 8; t++)
            (void)add_prot_to_group_to_NP(db_, g.etype[t], g.number);
    }
}

// A stream created anew in the NP starts from its defaults; every setting
// follows, and its queues are met again by the comparison's next pass.
void NpRepair::stream(const StreamRec &s, bool held)
{
    if (!held)
        (void)create_stream_to_NP(db_, s.streamno);
    (void)set_shaping_in_stream_to_NP(db_, s);
    (void)set_qostype_in_stream_to_NP(db_, s);
    if (s.portno)
        (void)set_stream_priority_to_NP(db_, s);
    for (int c = 0; c < 8; c++)
        for (int k = 0; k < 3; k++)
            (void)set_red_in_stream_to_NP(db_, s, c, k);
    (void)set_stream_tosmap_to_NP(db_, s);
    const npc_actual_rate_t rate{s.streamno, s.actual_rate, s.headroom};
    (void)set_actual_rate_in_stream_to_NP(db_, &rate, 1);
}

void NpRepair::np_stream(int si) { (void)delete_stream_to_NP(db_, si); }

void NpRepair::queue(const QueueRec &q, const StreamRec *in, bool held)
{
    if (held)
        (void)delete_queue_to_NP(db_, q.queueno);
    (void)create_queue_to_NP(db_, q);
    if (in)
        (void)add_queue_to_stream_to_NP(db_, q);
}

void NpRepair::np_queue(int qi) { (void)delete_queue_to_NP(db_, qi); }

void NpRepair::lines(int profile, const ClassifyRec *c)
{
    (void)rem_classify_act_to_NP(db_, profile, 0);
    if (c)
        for (ActionRec *a = ActionList::at(db_.cfg, c->action_head); a;
             a = ActionList::at(db_.cfg, a->next))
            (void)add_classify_act_to_NP(db_, profile, 0, a->text);
}

void NpRepair::binding(const PvRec &pv)
{
    const auto *c = reinterpret_cast<const ClassifyRec *>(db_.cfg + pv.profile);
    (void)rem_classify_prof_to_NP(db_, pv.vid, pv.port);
    (void)add_classify_prof_to_NP(db_, int(c->number), pv.vid, pv.port, pv.params);
}

void NpRepair::np_binding(int vid, int npport) { (void)rem_np_classify_prof_to_NP(db_, vid, npport); }

// A mirror is sent as its operations leave it: deleted, or created with
// each setting and enabled when it is.
void NpRepair::mirror(int m)
{
    MirrorRec *r = nullptr;
    if (mirror_of(db_, m, r).failed())
        return;
    (void)disable_mirror_to_NP(db_, m);
    (void)delete_mirror_to_NP(db_, m);
    if (!(r->state & TARNFDB_MIRROR_CREATED))
        return;
    (void)create_mirror_to_NP(db_, m);
    if (r->src_type)
        (void)set_mirror_source_to_NP(db_, m, *r);
    if (r->dst_port)
        (void)set_mirror_dest_to_NP(db_, m, *r);
    (void)set_mirror_classify_to_NP(db_, m, *r);
    (void)set_mirror_tag_to_NP(db_, m, *r);
    if (r->state & TARNFDB_MIRROR_ENABLED)
        (void)enable_mirror_to_NP(db_, m);
}

} // namespace tarn::db
