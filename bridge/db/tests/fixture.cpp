#include "fixture.h"

namespace tarn::test {

void DbTest::SetUp()
{
    FakeClock::paused = 0;
    tarnfdb_test_set_clock(&FakeClock::sleep, &FakeClock::time);
    ASSERT_EQ(npsim_reset(), 0);
    int caps[3] = {200, 64, 2048};
    ASSERT_EQ(tarnfdb_init(caps), 0);
    desc_ = tarnfdb_open_descriptor();
    ASSERT_NE(desc_, nullptr);
    db_ = new tarn::db::Db(tarn::db::view(desc_));
    npsim_trace_clear();
}

void DbTest::TearDown()
{
    EXPECT_EQ(integrity(), "");
    if (!np_may_differ) {
        EXPECT_EQ(np_mismatch(), "");
    }
    delete db_;
    tarnfdb_close_descriptor(desc_);
    tarnfdb_test_set_clock(nullptr, nullptr);
}

std::string DbTest::integrity()
{
    char msg[256];
    int rc = tarnfdb_check_integrity(msg, sizeof msg);
    return rc == 0 ? std::string() : std::string(msg) + " (" + std::to_string(rc) + ")";
}

std::string DbTest::np_mismatch()
{
    using namespace tarn::db;
    const npsim_state_t *np = npsim_state();
    if (!np)
        return "no NP state";
    char msg[160];
    auto differ = [&](const char *what, int port, long a, long b) {
        snprintf(msg, sizeof msg, "port %d: %s is 0x%lx in the database, 0x%lx in the NP", port,
                 what, a, b);
        return std::string(msg);
    };
    bool held[NPSIM_PORTS] = {};
    uint32_t entries = 0;
    for (PortRec *p = PortT::List::at(db().cfg, db().hdr().port_head); p;
         p = PortT::List::at(db().cfg, p->next)) {
        const int n = np_port(p->port_id);
        if (n < 0)
            continue;
        held[n] = true;
        const npsim_port_t &q = np->ports[n];
        if (!q.exists)
            return differ("presence", p->port_id, 1, 0);
        const struct { const char *what; long db, np; } fields[] = {
            {"p_flag", p->part.p_flag, long(q.p_flag)},
            {"p_type", p->part.p_type, q.p_type},
            {"pri", p->part.pri, q.pri},
            {"phport", p->part.phport, q.phport},
            {"tagtype", p->part.tagtype, q.tagtype},
            {"pvid", p->part.pvid, q.pvid},
            {"fid", long(p->fdb.fid & 0xFFFF), q.fid},
            {"enabled", long(p->optate), long(q.enabled)},
            {"cosmap mask", long(p->valbit), long(q.cos_mask)},
            {"default stream", long(p->def_spno), long(q.def_spno)},
            {"default priority", long(p->def_pri), long(q.def_pri)},
            {"default colour", long(p->def_color), long(q.def_color)},
            {"bandwidth mode", long(p->bw_mode), long(q.bw_calc_mode)},
        };
        for (auto &f : fields)
            if (f.db != f.np)
                return differ(f.what, p->port_id, f.db, f.np);
        for (int c = 0; c < 8; c++) {
            if (p->policing[c].rate != q.policing[c].rate)
                return differ("policing rate", p->port_id, p->policing[c].rate, q.policing[c].rate);
            if (p->cosmap[c] != q.cosmap[c])
                return differ("cosmap", p->port_id, p->cosmap[c], q.cosmap[c]);
        }
        for (uint32_t b = 0; b < kFdbBuckets; b++)
            for (FilRec *f = db().fil(p->fdb.bucket[b]); f; f = db().fil(f->next), entries++) {
                const npsim_fdb_entry_t *e = npsim_fdb_find(uint16_t(p->fdb.fid), f->mac);
                if (!e || e->flag != (f->fil_flag & 0xFF) || e->entry != db().fil_off(f))
                    return differ("forwarding entry", p->port_id, long(db().fil_off(f)),
                                  e ? long(e->entry) : -1);
            }
    }
    for (int n = 0; n < NPSIM_PORTS; n++)
        if (np->ports[n].exists && !held[n])
            return differ("presence", n, 0, 1);
    if (np->fdb.count != entries)
        return differ("number of forwarding entries", 0, entries, np->fdb.count);
    return np_vlan_mismatch();
}

// Where the NP's VLANs and protocol groups differ from the database's ("" when
// they agree): every VLAN with its FID and flags, every member on a mapped
// port with its tag, tag type and bound groups in binding order, and the
// protocol groups in table order with their EtherTypes.
std::string DbTest::np_vlan_mismatch()
{
    using namespace tarn::db;
    const npsim_state_t *np = npsim_state();
    if (!np)
        return "no NP state";
    char msg[200];
    auto differ = [&](unsigned vid, const char *what) {
        snprintf(msg, sizeof msg, "VLAN %u: %s differs between the database and the NP", vid, what);
        return std::string(msg);
    };
    Header &h = db().hdr();
    int held = 0;
    for (VlanRec *v = VlanT::List::at(db().cfg, h.vlan_head); v; v = VlanT::List::at(db().cfg, v->next)) {
        held++;
        const npsim_vlan_t *q = npsim_vlan_find(v->vid);
        if (!q)
            return differ(v->vid, "presence");
        if (q->fid != v->fdb.fid || q->fid2 != v->fdb.fid)
            return differ(v->vid, "fid");
        const uint8_t flag = uint8_t(((v->vlan_flag & 0x4) ? NPC_VL_IGNORE_FDB : 0) |
                                     ((v->vlan_flag & 0x8) ? NPC_VL_LEARNING_OFF : 0));
        if (q->flag != flag)
            return differ(v->vid, "flags");
        int members = 0;
        for (PvRec *pv = PvVlanList::at(db().cfg, v->pv_head); pv; pv = PvVlanList::at(db().cfg, pv->next)) {
            const int n = np_port(pv->port);
            if (n < 0)
                continue;
            members++;
            const npsim_vlan_member_t *m = nullptr;
            for (int i = 0; i < q->nmembers; i++)
                if (q->members[i].npport == n)
                    m = &q->members[i];
            if (!m)
                return differ(v->vid, "membership");
            const bool tagged = pv->pv_flag & 0x01, prot = pv->pv_flag & 0x02;
            if (m->tagged != tagged || m->protocol != prot || (tagged && m->tagtype != pv->tagtype))
                return differ(v->vid, "membership kind");
            const PortRec *p = lookup_port(db().cfg, pv->port);
            int k = 0;
            for (uint32_t b = 0; p && b < p->part.npg; b++)
                if (p->part.pg[b].vid == v->vid)
                    if (k >= m->ngroups || m->groups[k++] != p->part.pg[b].group)
                        return differ(v->vid, "protocol bindings");
            if (k != m->ngroups)
                return differ(v->vid, "number of protocol bindings");
        }
        if (members != q->nmembers)
            return differ(v->vid, "number of members");
    }
    int np_held = 0;
    for (const npsim_vlan_t &q : np->vlans)
        np_held += q.in_use;
    if (np_held != held)
        return differ(0, "number of VLANs");
    for (uint32_t i = 0; i < NPSIM_PROTGROUPS; i++) {
        const npsim_protgroup_t &q = np->protgroups[i];
        if (i >= h.nprotgroup) {
            if (q.in_use)
                return differ(0, "number of protocol groups");
            continue;
        }
        const ProtGroupRec &g = h.protgroup[i];
        if (!q.in_use || q.group != g.number || q.ntypes != g.nprot ||
            memcmp(q.types, g.etype, sizeof(uint16_t) * g.nprot) != 0)
            return differ(g.number, "protocol group");
    }
    return np_classify_mismatch(db());
}

std::vector<std::string> DbTest::trace()
{
    std::vector<std::string> out;
    char buf[NPSIM_TRACE_TEXT];
    for (uint32_t i = 0, n = npsim_trace_count(); i < n; i++)
        if (npsim_trace_get(i, buf, sizeof buf) == 0)
            out.emplace_back(buf);
    return out;
}

} // namespace tarn::test
