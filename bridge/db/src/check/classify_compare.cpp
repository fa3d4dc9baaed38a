// The database-NP comparison of classify profiles, their bindings and the
// mirrors (see check.h).
#include <cstdio>
#include <cstring>

#include "blocks/np.h"
#include "check/check.h"
#include "npsim.h"

namespace tarn::db {
namespace {

// Three passes share the counter differences_, which say() raises. It is not reset between runs,
// so an object serves one run(); compare_classify_np() makes a new one for each comparison.
class ClassifyComparison : PartComparison<npsim_cls_t> {
public:
    using PartComparison::PartComparison;

    int run()
    {
        lines();
        bindings();
        mirrors();
        return differences_;
    }

private:
    // Every profile's lines in order, and no lines in the NP for profiles the
    // database does not hold.
    void lines()
    {
        // Profile numbers start at 1 and the NP's array at 0, so profile 1 is profiles[0]. The
        // smaller of the two limits ends the loop, which keeps the index inside the array.
        for (int n = 1; n <= int(kClassify) && n <= NPSIM_CLS_PROFILES; n++) {
            ClassifyRec *c = lookup_classify(db_.cfg, n);
            const npsim_cls_profile_t &p = np_.profiles[n - 1];
            // A profile that is not in the database counts as having no lines, so lines left in
            // the NP show up as a difference in count.
            const uint32_t count = c ? c->nlines : 0;
            // Kept so that the mend is called once for a profile, however many of its lines
            // differ.
            const int before = differences_;
            if (p.nlines != count) {
                say("profile %d: %u lines in the database, %u in the NP", n, count, p.nlines);
            } else {
                // Reached when the counts agree, so k walks the NP's lines in step with the action
                // list. With 3 lines against 2 there is one message and no comparison of texts.
                uint32_t k = 0;
                if (c)
                    for (ActionRec *a = ActionList::at(db_.cfg, c->action_head); a;
                         a = ActionList::at(db_.cfg, a->next), k++)
                        if (memcmp(a->text, p.line[k], sizeof a->text) != 0)
                            say("profile %d: line %u differs between the database and the NP", n,
                                a->line);
            }
            // c is null for a profile the NP alone holds; the mend then gets the number without a
            // record.
            if (mend_ && differences_ != before)
                mend_->lines(n, c);
        }
    }

    // Each bound membership on a mapped port once, with its profile and
    // extension points, and no other binding.
    void bindings()
    {
        uint8_t *cfg = db_.cfg;
        // One mark for each NP slot that some member accounts for. Slots in use but unmarked after
        // the walk over the VLANs are the ones the second loop reports.
        bool held[NPSIM_CLS_BINDINGS] = {};
        for (VlanRec *v = VlanT::List::at(cfg, db_.hdr().vlan_head); v; v = VlanT::List::at(cfg, v->next))
            for (PvRec *pv = PvVlanList::at(cfg, v->pv_head); pv; pv = PvVlanList::at(cfg, pv->next)) {
                const int npport = np_port(pv->port);
                if (pv->profile == 0 || npport < 0)
                    continue;
                // pv->profile is a byte offset into the configuration segment, with 0 for no
                // profile, which is why zero is skipped before this.
                const auto *c = reinterpret_cast<const ClassifyRec *>(cfg + pv->profile);
                if (mark(held, pv->vid, npport, c->number, pv->params))
                    continue;
                say("VLAN %u: port %d's binding of profile %u is not held by the NP", pv->vid, pv->port,
                    c->number);
                // Marked again after the mend, which may fill another slot: if np_ shows that
                // slot, the loop below would otherwise take it for a binding the NP holds alone
                // and hand it on.
                if (mend_) {
                    mend_->binding(*pv);
                    (void)mark(held, pv->vid, npport, c->number, pv->params);
                }
            }
        for (int i = 0; i < NPSIM_CLS_BINDINGS; i++) {
            const npsim_cls_binding_t &b = np_.bindings[i];
            if (!b.in_use || held[i])
                continue;
            say("VLAN %u: NP port %u's binding of profile %u is held by the NP only", b.vid, b.npport,
                b.profile);
            if (mend_)
                mend_->np_binding(b.vid, b.npport);
        }
    }

    // Marks the NP's bindings of the member; true when one binds the
    // profile with the extension points.
    bool mark(bool (&held)[NPSIM_CLS_BINDINGS], int vid, int npport, uint32_t profile, const uint32_t *ext)
    {
        bool same = false;
        for (int i = 0; i < NPSIM_CLS_BINDINGS; i++) {
            const npsim_cls_binding_t &b = np_.bindings[i];
            if (!b.in_use || b.vid != vid || b.npport != npport)
                continue;
            // The slot is claimed before its content is compared. If a member is bound to profile
            // 2 in the database and 4 in the NP, the slot is marked and false returned, so the
            // mismatch is reported once and not again as held by the NP only.
            held[i] = true;
            same = b.profile == profile && memcmp(b.ext, ext, sizeof b.ext) == 0;
        }
        return same;
    }

    void mirrors()
    {
        for (uint32_t m = 0; m < kMirrors && m < NPSIM_MIRRORS; m++) {
            const MirrorRec &r = db_.hdr().mirror[m];
            const npsim_mirror_t &x = np_.mirrors[m];
            // States must match first. When both are 0 the settings are left out, since values
            // remaining in an unused entry do not matter.
            const bool same = r.state == x.state &&
                              (!r.state || (r.src_type == x.src_type && r.src_port == x.src_port &&
                                            r.src_vid == x.src_vid && r.dst_port == x.dst_port &&
                                            r.cls_stream == x.stream && r.cls_class == x.cls &&
                                            r.cls_color == x.color && r.tag_on == x.tag_on &&
                                            r.tag_type == x.tag_type && r.tag_vid == x.tag_vid));
            if (same)
                continue;
            // Entry 0 is mirror 1, in the message and for the mend alike. However many settings
            // differ, a mirror counts as one difference.
            say("mirror %u: state 0x%x and settings in the database differ from the NP's (0x%x)", m + 1,
                r.state, x.state);
            if (mend_)
                mend_->mirror(int(m + 1));
        }
    }

};

} // namespace

int compare_classify_np(Db &db, const npsim_cls_t &np, DiffSink sink, NpMend *mend)
{
    ClassifyComparison c(db, np, sink, mend);
    return c.run();
}

} // namespace tarn::db
