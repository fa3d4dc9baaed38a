// Creating and clearing the database (see init.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "blocks/init.h"
#include "blocks/journal.h"
#include "blocks/segment.h"
#include "blocks/sections.h"
#include "blocks/tables.h"
#include "tarnfdb.h"
#include "tarn/sysv.h"

namespace tarn::db {
namespace {

// Links `n` records of `size` bytes from `first` into a free list, first
// record to last, each pushed on the head: the last is handed out first.
template <class Rec, uint32_t Rec::*Next, uint32_t Rec::*Prev>
void link_free(uint8_t *base, uint32_t &head, uint32_t first, uint32_t n)
{
    using L = OffList<Rec, Next, Prev>;
    for (uint32_t i = 0; i < n; i++)
        L::push_head(base, head, reinterpret_cast<Rec *>(base + first + i * sizeof(Rec)));
}

template <class T>
void link_table(uint8_t *cfg, uint32_t first, uint32_t n)
{
    using R = typename T::Rec;
    for (uint32_t i = 0; i < n; i++)
        release<T>(cfg, reinterpret_cast<R *>(cfg + first + i * sizeof(R)));
}

}  // namespace

namespace {

// The FDB part: its semaphore, its segment and the fil free list.
int initial_fdb(uint8_t *cfg)
{
    Header &h = header(cfg);
    init_critical_fdb();
    // The head held the reserved area's twin list until now; it must never
    // be taken for FDB segment offsets, whatever happens below.
    h.fil_free = NIL;
    const uint64_t size = uint64_t(h.cap_fil) * sizeof(FilRec);
    uint8_t *fdb = create_segment(TARNFDB_FDB_KEY, size);
    if (!fdb)
        return -1;
    link_free<FilRec, &FilRec::next, &FilRec::prev>(fdb, h.fil_free, 0, h.cap_fil);
    if (uint64_t(h.cap_fil) * sizeof(FilRec) > size) {
        fputs("#### initial_fdb : BUG found! #####\n", stderr);
        shmdt(fdb);
        return -1;
    }
    shmdt(fdb);
    return 0;
}

} // namespace

int init(const int caps[3])
{
    init_critical();
    if (caps[0] < 0 || caps[1] < 0 || caps[2] < 0)
        return -1;
    const uint32_t P = caps[0], V = caps[1], F = caps[2];
    const uint64_t size = config_bytes(P, V, F);
    uint8_t *cfg = create_segment(TARNFDB_CONFIG_KEY, size);
    if (!cfg)
        return -1;
    Header &h = header(cfg);
    h.cap_port = P;
    h.cap_vlan = V;
    h.cap_fil = F;
    const Layout l = Layout::of(P, V, F);

    // Free lists, each table first record to last.
    h.port_free = h.phport_free = h.stream_free = h.queue_free = NIL;
    h.vlan_free = h.classify_free = h.action_free = h.fil_free = NIL;
    link_free<FilRec, &FilRec::next, &FilRec::prev>(cfg, h.fil_free, l.reserved, F);
    link_table<PortT>(cfg, l.ports, P);
    link_table<StreamT>(cfg, l.streams, kStreams);
    link_table<QueueT>(cfg, l.queues, kQueues);
    link_table<PhportT>(cfg, l.phports, kPhports);
    link_table<ClassifyT>(cfg, l.classify, kClassify);
    link_table<ActionT>(cfg, l.actions, kActions);
    for (uint32_t i = 0; i < V; i++) {
        auto *b = reinterpret_cast<VlanBlock *>(cfg + l.vlans + i * sizeof(VlanBlock));
        release<VlanT>(cfg, &b->vlan);
    }

    // Every in-use head and index slot empty; each VLAN its own pv pool.
    h.port_head = h.phport_head = h.stream_head = h.queue_head = NIL;
    h.vlan_head = h.classify_head = NIL;
    for (auto &s : h.port_index) s = NIL;
    for (auto &s : h.pvid_head) s = NIL;
    for (auto &s : h.phport_index) s = NIL;
    for (auto &s : h.stream_index) s = NIL;
    for (auto &s : h.queue_index) s = NIL;
    for (auto &s : h.name_hash) s = NIL;
    for (auto &s : h.vid_index) s = NIL;
    for (auto &s : h.classify_index) s = NIL;
    for (uint32_t i = 0; i < V; i++) {
        const uint32_t at = l.vlans + i * sizeof(VlanBlock);
        auto *b = reinterpret_cast<VlanBlock *>(cfg + at);
        b->vlan.pv_free = NIL;
        link_free<PvRec, &PvRec::next, &PvRec::prev>(cfg, b->vlan.pv_free,
                                                     at + sizeof(VlanRec), kPvPerVlan);
    }

    h.queue_pool = kQueuePoolInit;

    for (uint16_t n = 1; n <= kPhports; n++) {
        PhportRec *p = alloc_phport(cfg);
        if (!p)
            break;
        p->number = n;
        enQ_phport(cfg, p);
        index_phport(cfg, p);
    }

    if (l.end > size) {
        fputs("#### tarnfdb_init : BUG found! #####\n", stderr);
        shmdt(cfg);
        return -1;
    }

    initial_fdb(cfg);
    shmdt(cfg);
    return init_journal(F);
}

} // namespace tarn::db
