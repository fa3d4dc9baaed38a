// The objects the configuration command tells the side parties about (see
// check.h).
#include <cstring>

#include "check/check.h"

namespace tarn::db {

// Walks the ports, then each VLAN followed by its members, then each bound stream followed by its
// queues, and passes every object to visit(). The return value is the number of visits: two ports
// and one VLAN with three members give 6. The object is a local that gets reused, so its pointer
// is good only during the call.
int each_told(Db &db, void (*visit)(const tarnfdb_told_t *object, void *ctx), void *ctx)
{
    uint8_t *cfg = db.cfg;
    int n = 0;
    auto told = [&](tarnfdb_told_t &o) {
        visit(&o, ctx);
        n++;
    };
    for (PortRec *p = PortT::List::at(cfg, db.hdr().port_head); p; p = PortT::List::at(cfg, p->next)) {
        tarnfdb_told_t o{};
        o.kind = TARNFDB_TOLD_PORT;
        o.port = p->port_id;
        o.type = p->part.p_type;
        o.phport = p->part.phport;
        o.enabled = p->optate ? 1 : 0;
        o.depend = int(p->link_depend);
        o.portmask = p->link_list;
        told(o);
    }
    for (VlanRec *v = VlanT::List::at(cfg, db.hdr().vlan_head); v; v = VlanT::List::at(cfg, v->next)) {
        tarnfdb_told_t o{};
        o.kind = TARNFDB_TOLD_VLAN;
        o.vid = v->vid;
        // The last byte stays zero from the initialisation, which keeps the name terminated.
        memcpy(o.name, v->name, sizeof o.name - 1);
        told(o);
        for (PvRec *pv = PvVlanList::at(cfg, v->pv_head); pv; pv = PvVlanList::at(cfg, pv->next)) {
            // Member objects keep the VLAN's vid and name.
            o.kind = TARNFDB_TOLD_MEMBER;
            o.port = pv->port;
            told(o);
        }
    }
    for (StreamRec *s = StreamT::List::at(cfg, db.hdr().stream_head); s; s = StreamT::List::at(cfg, s->next)) {
        // Port 0 marks an unbound stream, which is skipped along with its queues.
        if (s->portno == 0)
            continue;
        tarnfdb_told_t o{};
        o.kind = TARNFDB_TOLD_STREAM;
        o.port = s->portno;
        // Reported from 1, while sno_port counts from 0.
        o.stream = s->sno_port + 1;
        told(o);
        o.kind = TARNFDB_TOLD_QUEUE;
        for (int c = 0; c < 8; c++)
            for (QueueRec *q = ClassQueueList::at(cfg, s->cls[c].queue_head); q;
                 q = ClassQueueList::at(cfg, q->cls_next)) {
                o.cls = q->cls;
                told(o);
            }
    }
    return n;
}

} // namespace tarn::db
