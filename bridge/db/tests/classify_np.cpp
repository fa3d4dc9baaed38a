// The NP comparison of classify profiles, their bindings and the mirrors.
#include <cstdio>
#include <cstring>

#include "blocks/np.h"
#include "fixture.h"

namespace tarn::test {

using namespace tarn::db;

// Compares the classification state in the database with what the simulated NP holds, and answers
// an empty string when they agree or a text on the first difference. Lines are checked first, then
// bindings, then mirrors, and the function returns at the first mismatch, so later ones stay
// unreported. Both sides are only read.
std::string np_classify_mismatch(Db &db)
{
    const npsim_state_t *np = npsim_state();
    if (!np)
        return "no NP state";
    char msg[160];
    const npsim_cls_t &q = np->cls;
    // Lines: every profile's lines in order, and nothing in other profiles.
    for (int n = 1; n <= int(kClassify); n++) {
        ClassifyRec *c = lookup_classify(db.cfg, n);
        const npsim_cls_profile_t &p = q.profiles[n - 1];
        const uint32_t lines = c ? c->nlines : 0;
        if (p.nlines != lines) {
            snprintf(msg, sizeof msg, "profile %d: %u lines in the database, %u in the NP", n, lines, p.nlines);
            return msg;
        }
        // The counts already agree, so k stays below p.nlines as long as the list is as long as
        // nlines says.
        uint32_t k = 0;
        if (c)
            for (ActionRec *a = ActionList::at(db.cfg, c->action_head); a; a = ActionList::at(db.cfg, a->next), k++)
                if (memcmp(a->text, p.line[k], sizeof a->text) != 0) {
                    snprintf(msg, sizeof msg, "profile %d: line %u differs", n, a->line);
                    return msg;
                }
    }
    // Bindings: each bound membership once, with its profile and extension
    // points, and no other.
    uint32_t bound = 0;
    for (VlanRec *v = VlanT::List::at(db.cfg, db.hdr().vlan_head); v; v = VlanT::List::at(db.cfg, v->next))
        for (PvRec *pv = PvVlanList::at(db.cfg, v->pv_head); pv; pv = PvVlanList::at(db.cfg, pv->next)) {
            // A profile of 0 means unbound. A port without an NP port has nothing to compare
            // there, so its binding is left out of the count too.
            if (pv->profile == 0 || np_port(pv->port) < 0)
                continue;
            bound++;
            // pv->profile is the record's offset from the start of the segment, not the profile's
            // number.
            const auto *c = reinterpret_cast<const ClassifyRec *>(db.cfg + pv->profile);
            bool found = false;
            for (const npsim_cls_binding_t &b : q.bindings)
                found = found || (b.in_use && b.vid == pv->vid && b.npport == np_port(pv->port) &&
                                  b.profile == c->number && memcmp(b.ext, pv->params, sizeof b.ext) == 0);
            if (!found) {
                snprintf(msg, sizeof msg, "port %d VLAN %u: binding of profile %u not in the NP", pv->port, pv->vid,
                         c->number);
                return msg;
            }
        }
    uint32_t held = 0;
    for (const npsim_cls_binding_t &b : q.bindings)
        held += b.in_use;
    // Each bound membership was found above, so equal totals rule out a leftover binding in the
    // NP.
    if (held != bound) {
        snprintf(msg, sizeof msg, "bindings: %u in the database, %u in the NP", bound, held);
        return msg;
    }
    // Mirrors.
    for (uint32_t m = 0; m < kMirrors; m++) {
        const MirrorRec &r = db.hdr().mirror[m];
        const npsim_mirror_t &x = q.mirrors[m];
        // When the state is 0 on both sides, the other fields are not compared.
        const bool same = r.state == x.state &&
                          (!r.state || (r.src_type == x.src_type && r.src_port == x.src_port &&
                                        r.src_vid == x.src_vid && r.dst_port == x.dst_port &&
                                        r.cls_stream == x.stream && r.cls_class == x.cls &&
                                        r.cls_color == x.color && r.tag_on == x.tag_on &&
                                        r.tag_type == x.tag_type && r.tag_vid == x.tag_vid));
        if (!same) {
            // Mirrors are numbered from 1, so slot 0 is reported as mirror 1. Equal states in the
            // text mean that another field differs.
            snprintf(msg, sizeof msg, "mirror %u: state 0x%x in the database, 0x%x in the NP", m + 1, r.state,
                     x.state);
            return msg;
        }
    }
    return "";
}

} // namespace tarn::test
