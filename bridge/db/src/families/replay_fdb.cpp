// Replay of the user's forwarding entries: the static entries of every VLAN
// and the local entries of every port, each table in bucket order. Entries
// of the system (fil_permit 1) and learned entries are never replayed.
#include "families/replay.h"
#include "tarnfdb.h"

namespace tarn::db {

namespace {

// Calls each(entry) for the user's entries of one type in a table.
template <class Each>
void user_entries(Db &db, const FdbTable &t, uint32_t type, Each each)
{
    for (uint32_t b = 0; b < kFdbBuckets; ++b)
        for (uint32_t off = t.bucket[b]; off != NIL;) {
            const FilRec *f = db.fil(off);
            if (f->fil_type == type && f->fil_permit == 0)
                each(*f);
            off = f->next;
        }
}

void add_mac(ReplayOut &out, const char *what, const uint8_t *m)
{
    out.add("create %s %02x:%02x:%02x:%02x:%02x:%02x ", what, m[0], m[1], m[2], m[3], m[4], m[5]);
}

} // namespace

void reconfig_sfil(Db &db, ReplayOut &out)
{
    for (const VlanRec *v = VlanT::List::at(db.cfg, db.hdr().vlan_head); v;
         v = VlanT::List::at(db.cfg, v->next))
        user_entries(db, v->fdb, kFilStatic, [&](const FilRec &f) {
            out.begin();
            add_mac(out, "sfdbentry", f.mac);
            out.add("in vlan ");
            out.name(v->name);
            if (f.fil_flag == 4)
                out.add(" discard");
            else
                out.add(" port %u flag %x", f.port, f.fil_flag);
            out.finish();
        });
}

// Whatever kind a user's local entry was created with, it replays as a
// discard entry.
void reconfig_lfil(Db &db, ReplayOut &out)
{
    for (const PortRec *p = PortT::List::at(db.cfg, db.hdr().port_head); p;
         p = PortT::List::at(db.cfg, p->next))
        user_entries(db, p->fdb, kFilLocal, [&](const FilRec &f) {
            out.begin();
            add_mac(out, "lfdbentry", f.mac);
            out.add("in port %d discard", p->port_id);
            out.finish();
        });
}

} // namespace tarn::db
