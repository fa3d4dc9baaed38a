// The database-NP comparison of classify profiles, their bindings and the
// mirrors (see check.h).
#include <cstdio>
#include <cstring>

#include "blocks/np.h"
#include "check/check.h"
#include "npsim.h"

namespace tarn::db {
namespace {

class ClassifyComparison : DiffReport {
public:
    ClassifyComparison(Db &db, const npsim_cls_t &np, DiffSink sink) : DiffReport(sink), db_(db), np_(np) {}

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
        for (int n = 1; n <= int(kClassify) && n <= NPSIM_CLS_PROFILES; n++) {
            ClassifyRec *c = lookup_classify(db_.cfg, n);
            const npsim_cls_profile_t &p = np_.profiles[n - 1];
            const uint32_t count = c ? c->nlines : 0;
            if (p.nlines != count) {
                say("profile %d: %u lines in the database, %u in the NP", n, count, p.nlines);
                continue;
            }
            uint32_t k = 0;
            if (c)
                for (ActionRec *a = ActionList::at(db_.cfg, c->action_head); a;
                     a = ActionList::at(db_.cfg, a->next), k++)
                    if (memcmp(a->text, p.line[k], sizeof a->text) != 0)
                        say("profile %d: line %u differs between the database and the NP", n, a->line);
        }
    }

    // Each bound membership on a mapped port once, with its profile and
    // extension points, and no other binding.
    void bindings()
    {
        uint8_t *cfg = db_.cfg;
        int bound = 0;
        for (VlanRec *v = VlanT::List::at(cfg, db_.hdr().vlan_head); v; v = VlanT::List::at(cfg, v->next))
            for (PvRec *pv = PvVlanList::at(cfg, v->pv_head); pv; pv = PvVlanList::at(cfg, pv->next)) {
                const int npport = np_port(pv->port);
                if (pv->profile == 0 || npport < 0)
                    continue;
                bound++;
                const auto *c = reinterpret_cast<const ClassifyRec *>(cfg + pv->profile);
                bool held = false;
                for (const npsim_cls_binding_t &b : np_.bindings)
                    held = held || (b.in_use && b.vid == pv->vid && b.npport == npport &&
                                    b.profile == c->number && memcmp(b.ext, pv->params, sizeof b.ext) == 0);
                if (!held)
                    say("VLAN %u: port %d's binding of profile %u is not held by the NP", pv->vid, pv->port,
                        c->number);
            }
        int np_bound = 0;
        for (const npsim_cls_binding_t &b : np_.bindings)
            np_bound += b.in_use ? 1 : 0;
        if (np_bound != bound)
            say("profile bindings: %d in the database, %d in the NP", bound, np_bound);
    }

    void mirrors()
    {
        for (uint32_t m = 0; m < kMirrors && m < NPSIM_MIRRORS; m++) {
            const MirrorRec &r = db_.hdr().mirror[m];
            const npsim_mirror_t &x = np_.mirrors[m];
            const bool same = r.state == x.state &&
                              (!r.state || (r.src_type == x.src_type && r.src_port == x.src_port &&
                                            r.src_vid == x.src_vid && r.dst_port == x.dst_port &&
                                            r.cls_stream == x.stream && r.cls_class == x.cls &&
                                            r.cls_color == x.color && r.tag_on == x.tag_on &&
                                            r.tag_type == x.tag_type && r.tag_vid == x.tag_vid));
            if (!same)
                say("mirror %u: state 0x%x and settings in the database differ from the NP's (0x%x)", m + 1,
                    r.state, x.state);
        }
    }

    Db &db_;
    const npsim_cls_t &np_;
};

} // namespace

int compare_classify_np(Db &db, const npsim_cls_t &np, DiffSink sink)
{
    ClassifyComparison c(db, np, sink);
    return c.run();
}

} // namespace tarn::db
