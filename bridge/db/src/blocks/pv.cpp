// Memberships as list items (see pv.h).
#include "blocks/pv.h"

namespace tarn::db {

void drop_membership(Db &db, VlanRec &v, PortRec &p, PvRec *pv)
{
    touch(p.npv)--;
    touch(v.npv)--;
    if (pv_untagged(*pv)) {
        touch(p.nuntagged)--;
        touch(v.upv)--;
    }
    // The profile is a byte offset into the segment; 0 means none is bound.
    if (pv->profile != 0)
        deQ_pv_in_classify(db.cfg, reinterpret_cast<ClassifyRec *>(db.cfg + pv->profile), pv);
    // The pool reuses next and prev, so this unlink must precede free_pv.
    deQ_pv(db.cfg, &v, pv);
    deQ_pv_in_a_port(db.cfg, &p, pv);
    free_pv(db.cfg, &v, pv);
    touch(db.hdr().hist[kHistPvRemoved])++;
}

void drop_port_memberships(Db &db, PortRec &p)
{
    // The walk reads the next link before each visit, so the visitor may drop pv.
    PvPortList::for_each(db.cfg, p.pv_head, [&](PvRec &pv) {
        if (VlanRec *v = lookup_vlan(db.cfg, pv.vid))
            drop_membership(db, *v, p, &pv);
    });
}

} // namespace tarn::db
