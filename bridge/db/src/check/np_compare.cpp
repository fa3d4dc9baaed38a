// The comparison of the database with the NP (see check.h). The NP's side
// is read from the simulated NP's state; this file is the only part of the
// library that knows that state.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "blocks/fil.h"
#include "blocks/mend.h"
#include "blocks/np.h"
#include "blocks/pv.h"
#include "check/check.h"
#include "npsim.h"

namespace tarn::db {
namespace {

// Members of one VLAN the comparison mends at a time: every bridge port.
constexpr int kMaxMembers = 256;

// Compares part by part. say() reports and counts each difference in `differences_`, and a method
// learns whether its own part differed by comparing that count before and after. With a mender
// given, each part that differs is handed to it during the same pass, so later parts are compared
// with an NP already changed by earlier mends.
class Comparison : PartComparison<npsim_state_t> {
public:
    using PartComparison::PartComparison;

    int run()
    {
        // NP ports that some bridge port maps to. What the NP holds beyond these is reported by
        // the second loop.
        bool held[NPSIM_PORTS] = {};
        for (PortRec *p = PortT::List::at(db_.cfg, db_.hdr().port_head); p;
             p = PortT::List::at(db_.cfg, p->next)) {
            const int n = np_port(p->port_id);
            // A bridge port without an NP port gives a negative number and takes no part in the
            // comparison.
            if (n >= 0 && n < NPSIM_PORTS) {
                held[n] = true;
                const int before = differences_;
                // Read before anything is mended, so the mender learns whether the port was there
                // at all or only had other settings.
                const bool exists = np_.ports[n].exists;
                port(*p, np_.ports[n]);
                if (mend_ && differences_ != before)
                    mend_->port(*p, exists);
            }
        }
        for (int n = 0; n < NPSIM_PORTS; n++)
            if (np_.ports[n].exists && !held[n]) {
                say("NP port %d: held by the NP, no bridge port maps to it", n);
                if (mend_)
                    mend_->np_port(n);
            }
        for (PhportRec *ph = PhportT::List::at(db_.cfg, db_.hdr().phport_head); ph;
             ph = PhportT::List::at(db_.cfg, ph->next)) {
            // The simulated NP may have fewer phports than the database; the rest have nothing to
            // be compared with.
            if (ph->number > NPSIM_PHPORTS)
                continue;
            const npsim_phport_t &q = np_.phports[ph->number];
            if (ph->rate != q.shaping_rate || ph->burst != q.shaping_burst) {
                say("phport %u: shaping %u/%u in the database, %u/%u in the NP", ph->number,
                    ph->rate, ph->burst, q.shaping_rate, q.shaping_burst);
                if (mend_)
                    mend_->phport(*ph);
            }
        }
        // Protocol groups come before the VLANs, whose members refer to them by number, and both
        // are mended by the time the forwarding entries are reached.
        protgroups();
        vlans();
        all_entries();
        // These two compare their own parts and return their own counts, which are added here
        // because they do not pass through this object's say().
        differences_ += compare_qos_np(db_, np_.qos, sink_, mend_);
        differences_ += compare_classify_np(db_, np_.cls, sink_, mend_);
        return differences_;
    }

private:
    void field(int port, const char *what, long in_db, long in_np)
    {
        if (in_db != in_np)
            say("port %d: %s is 0x%lx in the database, 0x%lx in the NP", port, what, in_db,
                in_np);
    }

    // The settings the system keeps mirrored. Priority and phport go to the
    // NP at creation only; a later change of them lives in the database alone.
    void port(const PortRec &p, const npsim_port_t &q)
    {
        const int n = p.port_id;
        // A missing port counts as one difference, and its settings are not compared one by one.
        // That single count is enough for run() to call the mender.
        if (!q.exists) {
            say("port %d: not held by the NP", n);
            return;
        }
        // The link-up bit is the link manager's (portwarden sets it in the NP
        // from the PHY's link), not a setting the database mirrors.
        field(n, "p_flag", p.part.p_flag & ~TARNFDB_PF_LINKUP, long(q.p_flag & ~uint32_t(TARNFDB_PF_LINKUP)));
        field(n, "p_type", p.part.p_type, q.p_type);
        field(n, "tagtype", p.part.tagtype, q.tagtype);
        field(n, "pvid", p.part.pvid, q.pvid);
        // The NP's FID is compared with the low 16 bits of the database's, so higher bits do not
        // count as a difference.
        field(n, "fid", long(p.fdb.fid & 0xFFFF), q.fid);
        field(n, "enabled", long(p.optate), long(q.enabled));
        field(n, "cosmap mask", long(p.valbit), long(q.cos_mask));
        field(n, "default stream", long(p.def_spno), long(q.def_spno));
        field(n, "default priority", long(p.def_pri), long(q.def_pri));
        field(n, "default colour", long(p.def_color), long(q.def_color));
        field(n, "bandwidth mode", long(p.bw_mode), long(q.bw_calc_mode));
        for (int c = 0; c < 8; c++) {
            char what[40];
            snprintf(what, sizeof what, "class %d policing rate", c);
            field(n, what, long(p.policing[c].rate), long(q.policing[c].rate));
            snprintf(what, sizeof what, "class %d policing burst", c);
            field(n, what, long(p.policing[c].burst), long(q.policing[c].burst));
            snprintf(what, sizeof what, "cosmap %d", c);
            field(n, what, long(p.cosmap[c]), long(q.cosmap[c]));
        }
    }

    // Every forwarding entry of the port and VLAN tables, then every entry
    // the NP holds that none of them does.
    void all_entries()
    {
        for (PortRec *p = PortT::List::at(db_.cfg, db_.hdr().port_head); p;
             p = PortT::List::at(db_.cfg, p->next))
            entries(p->fdb);
        for (VlanRec *v = VlanT::List::at(db_.cfg, db_.hdr().vlan_head); v;
             v = VlanT::List::at(db_.cfg, v->next))
            entries(v->fdb);
        // Must follow both loops above, since those set the marks. A slot's mark is one bit: entry
        // 13 is bit 5 of byte 1.
        for (uint32_t i = 0; i < NPSIM_FDB_CAPACITY; i++) {
            const npsim_fdb_entry_t &e = np_.fdb.entries[i];
            if (!e.in_use || (seen_[i / 8] & (1u << (i % 8))))
                continue;
            const uint8_t *m = e.mac;
            say("fdb 0x%x %02x:%02x:%02x:%02x:%02x:%02x: held by the NP only", e.fid, m[0], m[1],
                m[2], m[3], m[4], m[5]);
            if (mend_)
                mend_->np_entry(e.fid, e.mac);
        }
    }

    // Looks up every entry of one table in the NP by FID and MAC address. Reporting falls into
    // three cases: missing, held with other values, or equal, and only the last skips the mending
    // at the end.
    void entries(const FdbTable &t)
    {
        const uint16_t fid = uint16_t(t.fid);
        for (uint32_t b = 0; b < kFdbBuckets; b++)
            for (FilRec *f = db_.fil(t.bucket[b]); f; f = db_.fil(f->next)) {
                const uint8_t *m = f->mac;
                const npsim_fdb_entry_t *e = npsim_fdb_find(fid, m);
                const int npport = np_port(int(f->port));
                // An entry whose port has no NP port is expected to carry 0xFFFF there, so it can
                // still compare as equal.
                const uint16_t want_port = npport < 0 ? 0xFFFF : uint16_t(npport);
                // Marked even if its values turn out to differ. Otherwise the same entry would be
                // reported again by all_entries() as held by the NP only.
                mark(e);
                if (!e)
                    say("fdb 0x%x %02x:%02x:%02x:%02x:%02x:%02x: not held by the NP", fid, m[0],
                        m[1], m[2], m[3], m[4], m[5]);
                else if (e->flag != (f->fil_flag & 0xFF) || e->entry != db_.fil_off(f) ||
                         e->npport != want_port)
                    say("fdb 0x%x %02x:%02x:%02x:%02x:%02x:%02x: flag/entry/npport "
                        "0x%x/0x%x/%u in the database, 0x%x/0x%x/%u in the NP",
                        fid, m[0], m[1], m[2], m[3], m[4], m[5], f->fil_flag & 0xFF,
                        db_.fil_off(f), want_port, e->flag, e->entry, e->npport);
                else
                    continue;
                if (mend_) {
                    mend_->entry(t, *f, e != nullptr);
                    // The mend may have put the entry into another slot, or into a first one if it
                    // was missing. It is looked up again and marked, or the sweep in all_entries()
                    // would take the mended entry for a stray and have it mended away.
                    mark(npsim_fdb_find(fid, m));
                }
            }
    }

    // An NP entry the database holds.
    void mark(const npsim_fdb_entry_t *e)
    {
        if (!e)
            return;
        // The index is the distance from the start of the NP's table. As an unsigned number it
        // also turns a pointer before the table into a huge value, which the range test drops.
        const auto i = uint32_t(e - np_.fdb.entries);
        if (i < NPSIM_FDB_CAPACITY)
            seen_[i / 8] |= uint8_t(1u << (i % 8));
    }

    // Every VLAN with its FID and flags, and every member on a mapped port
    // with its tag, tag type and bound groups in binding order.
    void vlans()
    {
        uint8_t *cfg = db_.cfg;
        for (VlanRec *v = VlanT::List::at(cfg, db_.hdr().vlan_head); v;
             v = VlanT::List::at(cfg, v->next)) {
            const npsim_vlan_t *q = npsim_vlan_find(v->vid);
            if (!q) {
                say("VLAN %u: not held by the NP", v->vid);
                if (mend_)
                    mend_->vlan(*v, false);
                continue;
            }
            const int before = differences_;
            // The database keeps one FID per VLAN while the NP holds two fields, and both must
            // equal it.
            if (q->fid != v->fdb.fid || q->fid2 != v->fdb.fid)
                say("VLAN %u: fid 0x%x in the database, 0x%x/0x%x in the NP", v->vid, v->fdb.fid,
                    q->fid, q->fid2);
            // Translates the database's flag bits into the NP's: 0x4 becomes NPC_VL_IGNORE_FDB,
            // 0x8 becomes NPC_VL_LEARNING_OFF, and 0xC sets both. Other bits of vlan_flag are not
            // compared.
            const uint8_t flag = uint8_t(((v->vlan_flag & 0x4) ? NPC_VL_IGNORE_FDB : 0) |
                                         ((v->vlan_flag & 0x8) ? NPC_VL_LEARNING_OFF : 0));
            if (q->flag != flag)
                say("VLAN %u: flags 0x%x in the database, 0x%x in the NP", v->vid, flag, q->flag);
            // After a mend of the VLAN itself its members are not compared in this pass. Without a
            // mender the comparison goes on to them, so a report-only run can list more
            // differences.
            if (mend_ && differences_ != before) {
                mend_->vlan(*v, true);
                continue;
            }
            // Members are compared first and mended after, since a mend
            // moves the NP's members about.
            bool member_held[NPSIM_VLAN_MEMBERS] = {};
            const PvRec *mend_pv[kMaxMembers];
            bool mend_held[kMaxMembers];
            int to_mend = 0;
            for (PvRec *pv = PvVlanList::at(cfg, v->pv_head); pv;
                 pv = PvVlanList::at(cfg, pv->next)) {
                const int n = np_port(pv->port);
                if (n < 0)
                    continue;
                const int found = member(*v, *pv, n, *q, member_held);
                // Any result but 0 asks for a mend; the sign tells the mender whether the NP
                // already holds the member (1) or lacks it (-1).
                if (found != 0 && to_mend < kMaxMembers) {
                    mend_pv[to_mend] = pv;
                    mend_held[to_mend++] = found > 0;
                }
            }
            int np_only[NPSIM_VLAN_MEMBERS];
            int extra = 0;
            for (int i = 0; i < q->nmembers && i < NPSIM_VLAN_MEMBERS; i++)
                if (!member_held[i]) {
                    say("VLAN %u: NP port %u is a member in the NP only", v->vid,
                        q->members[i].npport);
                    // The port number is copied out, not the index, because the member's place in
                    // q may change once the mends begin.
                    np_only[extra++] = q->members[i].npport;
                }
            // Members the NP holds alone are dealt with before those of the database. Both loops
            // test `mend_`, so without a mender they do nothing.
            for (int i = 0; mend_ && i < extra; i++)
                mend_->np_member(v->vid, np_only[i]);
            for (int i = 0; mend_ && i < to_mend; i++)
                mend_->member(*v, *mend_pv[i], mend_held[i]);
        }
        for (int i = 0; i < NPSIM_VLANS; i++)
            if (np_.vlans[i].in_use && !lookup_vlan(cfg, np_.vlans[i].vid)) {
                const int vid = np_.vlans[i].vid;
                say("VLAN %d: held by the NP only", vid);
                if (mend_)
                    mend_->np_vlan(vid);
            }
    }

    // 0 when the NP holds the member as the database does; 1 when it holds
    // it otherwise, -1 when it does not hold it.
    int member(const VlanRec &v, const PvRec &pv, int npport, const npsim_vlan_t &q,
               bool (&held)[NPSIM_VLAN_MEMBERS])
    {
        const npsim_vlan_member_t *m = nullptr;
        for (int i = 0; i < q.nmembers && i < NPSIM_VLAN_MEMBERS; i++)
            if (q.members[i].npport == npport) {
                m = &q.members[i];
                held[i] = true;
            }
        if (!m) {
            say("VLAN %u: port %d is not a member in the NP", v.vid, pv.port);
            return -1;
        }
        const int before = differences_;
        const bool tagged = pv.pv_flag & 0x01, prot = pv.pv_flag & 0x02;
        // The tag type is compared for tagged members only, as it has no bearing on an untagged
        // one.
        if (m->tagged != tagged || m->protocol != prot || (tagged && m->tagtype != pv.tagtype))
            say("VLAN %u: port %d is a member of another kind in the NP", v.vid, pv.port);
        const PortRec *p = lookup_port(db_.cfg, pv.port);
        int k = 0;
        bool same = true;
        // Checks the port's bindings for this VLAN, in order, against the NP's groups. With
        // bindings (VID 5, group 1), (VID 7, group 2), (VID 5, group 3), VLAN 5 expects groups 1
        // and 3. If the NP holds 1 alone, k < ngroups fails at the second; if it holds 1, 3 and 4,
        // k ends at 2 against 3 and the test below catches it.
        for (uint32_t b = 0; p && b < p->part.npg; b++)
            if (p->part.pg[b].vid == v.vid)
                same = same && k < m->ngroups && m->groups[k++] == p->part.pg[b].group;
        if (!same || k != m->ngroups)
            say("VLAN %u: port %d has other protocol bindings in the NP", v.vid, pv.port);
        return differences_ != before ? 1 : 0;
    }

    // The protocol groups in table order with their EtherTypes.
    void protgroups()
    {
        const Header &h = db_.hdr();
        const int before = differences_;
        // Groups are compared by position, so the same groups in another order count as different.
        // Slots past the database's count should be empty in the NP.
        for (uint32_t i = 0; i < NPSIM_PROTGROUPS; i++) {
            const npsim_protgroup_t &q = np_.protgroups[i];
            if (i >= h.nprotgroup) {
                if (q.in_use)
                    say("protocol group %u: held by the NP only", q.group);
                continue;
            }
            const ProtGroupRec &g = h.protgroup[i];
            // The number of types is compared before memcmp, which therefore only runs when both
            // sides hold the same number of them.
            if (!q.in_use || q.group != g.number || q.ntypes != g.nprot ||
                memcmp(q.types, g.etype, sizeof(uint16_t) * g.nprot) != 0)
                say("protocol group %u: differs between the database and the NP", g.number);
        }
        // The table is mended once as a whole, not group by group. The mender gets the numbers of
        // all groups the NP holds now, including those that compared equal.
        if (mend_ && differences_ != before) {
            uint16_t held[NPSIM_PROTGROUPS];
            int n = 0;
            for (const npsim_protgroup_t &q : np_.protgroups)
                if (q.in_use)
                    held[n++] = q.group;
            mend_->protgroups(held, n);
        }
    }

    uint8_t seen_[NPSIM_FDB_CAPACITY / 8] = {}; // NP entries the database holds
};

} // namespace

void DiffReport::say(const char *fmt, ...)
{
    // Longer lines are cut at 199 characters. The difference is counted even without a report
    // callback, so a caller may ask for the number alone.
    char line[200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    differences_++;
    if (sink_.report)
        sink_.report(line, sink_.ctx);
}

// Returns -1 when there is no NP state to compare with, otherwise the number of differences found,
// 0 meaning both sides agree. Differences that were mended still count. `mend` may be null, which
// only reports.
int compare_np(Db &db, DiffSink sink, NpMend *mend)
{
    const npsim_state_t *np = npsim_state();
    if (!np)
        return -1;
    Comparison c(db, *np, sink, mend);
    return c.run();
}

} // namespace tarn::db
