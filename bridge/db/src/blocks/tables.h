// The record tables of the configuration segment and their building blocks:
// free and in-use lists, index slots and look-ups, all over OffList.
//
// A table's traits name its record, its link fields, its list heads in the
// header, its identifying number and its index slot. The building blocks
// (alloc_port, enQ_port, index_port, lookup_port, ...) are thin wrappers over
// the generic operations below. They journal what they change (journal.h); a
// record handed out by an alloc block is journaled whole, so the family may
// fill it freely before it links it.
#pragma once

#include <cstdint>

#include "blocks/layout.h"
#include "blocks/offlist.h"

namespace tarn::db {

inline Header &header(uint8_t *cfg) { return *reinterpret_cast<Header *>(cfg); }

inline Layout layout(uint8_t *cfg)
{
    const Header &h = header(cfg);
    return Layout::of(h.cap_port, h.cap_vlan, h.cap_fil);
}

struct PortT {
    using Rec = PortRec;
    using List = OffList<PortRec, &PortRec::next, &PortRec::prev>;
    static uint32_t &free_head(Header &h) { return h.port_free; }
    static uint32_t &use_head(Header &h) { return h.port_head; }
    static uint32_t *counter(Header &h) { return &h.nport; }
    static int64_t key(const Rec &r) { return r.port_id; }
    static uint32_t *slot(Header &h, int64_t n)
    {
        return n >= 1 && n <= kMaxPortNo ? &h.port_index[n - 1] : nullptr;
    }
    static void reset(Rec &r)
    {
        r.next = r.prev = r.pvid_next = r.pvid_prev = NIL;
        r.stream_head = r.pv_head = NIL;
    }
};

struct PhportT {
    using Rec = PhportRec;
    using List = OffList<PhportRec, &PhportRec::next, &PhportRec::prev>;
    static uint32_t &free_head(Header &h) { return h.phport_free; }
    static uint32_t &use_head(Header &h) { return h.phport_head; }
    static uint32_t *counter(Header &) { return nullptr; }
    static int64_t key(const Rec &r) { return r.number; }
    static uint32_t *slot(Header &h, int64_t n)
    {
        return n >= 1 && n <= int64_t(kPhports) ? &h.phport_index[n - 1] : nullptr;
    }
    static void reset(Rec &r) { r.next = r.prev = NIL; }
};

struct StreamT {
    using Rec = StreamRec;
    using List = OffList<StreamRec, &StreamRec::next, &StreamRec::prev>;
    static uint32_t &free_head(Header &h) { return h.stream_free; }
    static uint32_t &use_head(Header &h) { return h.stream_head; }
    static uint32_t *counter(Header &h) { return &h.nstream; }
    static int64_t key(const Rec &r) { return r.streamno; }
    static uint32_t *slot(Header &h, int64_t n)
    {
        return n >= 0 && n < int64_t(kStreams) ? &h.stream_index[n] : nullptr;
    }
    static void reset(Rec &r)
    {
        r.next = r.prev = r.port_next = r.port_prev = NIL;
        for (auto &c : r.cls)
            c.queue_head = NIL;
    }
};

struct QueueT {
    using Rec = QueueRec;
    using List = OffList<QueueRec, &QueueRec::next, &QueueRec::prev>;
    static uint32_t &free_head(Header &h) { return h.queue_free; }
    static uint32_t &use_head(Header &h) { return h.queue_head; }
    static uint32_t *counter(Header &h) { return &h.nqueue; }
    static int64_t key(const Rec &r) { return r.queueno; }
    static uint32_t *slot(Header &h, int64_t n)
    {
        return n >= 0 && n < int64_t(kQueues) ? &h.queue_index[n] : nullptr;
    }
    static void reset(Rec &r) { r.next = r.prev = r.cls_next = r.cls_prev = NIL; }
};

struct VlanT {
    using Rec = VlanRec;
    using List = OffList<VlanRec, &VlanRec::next, &VlanRec::prev>;
    static uint32_t &free_head(Header &h) { return h.vlan_free; }
    static uint32_t &use_head(Header &h) { return h.vlan_head; }
    static uint32_t *counter(Header &h) { return &h.nvlan; }
    static int64_t key(const Rec &r) { return r.vid; }
    static uint32_t *slot(Header &h, int64_t n)
    {
        return n >= 0 && n < int64_t(kVids) ? &h.vid_index[n] : nullptr;
    }
    // The VLAN's own pv pool stays with it.
    static void reset(Rec &r) { r.next = r.prev = r.hash_next = r.hash_prev = r.pv_head = NIL; }
};

struct ClassifyT {
    using Rec = ClassifyRec;
    using List = OffList<ClassifyRec, &ClassifyRec::next, &ClassifyRec::prev>;
    static uint32_t &free_head(Header &h) { return h.classify_free; }
    static uint32_t &use_head(Header &h) { return h.classify_head; }
    static uint32_t *counter(Header &) { return nullptr; }
    static int64_t key(const Rec &r) { return r.number; }
    static uint32_t *slot(Header &h, int64_t n)
    {
        return n >= 1 && n <= int64_t(kClassify) ? &h.classify_index[n - 1] : nullptr;
    }
    static void reset(Rec &r) { r.next = r.prev = r.pv_head = r.action_head = NIL; }
};

// Actions have a free list only; in use they hang on their profile.
struct ActionT {
    using Rec = ActionRec;
    using List = OffList<ActionRec, &ActionRec::next, &ActionRec::prev>;
    static uint32_t &free_head(Header &h) { return h.action_free; }
    static void reset(Rec &r) { r.next = r.prev = NIL; }
};

// ---- generic operations -----------------------------------------------

template <class T>
typename T::Rec *alloc(uint8_t *cfg)
{
    auto *r = T::List::pop_head(cfg, T::free_head(header(cfg)));
    if (r) {
        touch(*r);
        T::reset(*r);
    }
    return r;
}

template <class T>
void release(uint8_t *cfg, typename T::Rec *r)
{
    T::List::push_head(cfg, T::free_head(header(cfg)), r);
}

// How many index slots below a new record's key are looked at for the
// record it goes after (one page of slots); beyond that the list is walked.
inline constexpr int64_t kHintSlots = 1024;

// The record of T with the greatest key below k that `same` accepts, found
// through the index slots and looking at no more than a few records: the
// neighbour a new record goes after, on T's in-use list or on a secondary
// list (the ports of one PVID, the streams of one port). Null when none was
// found that way.
template <class T, class Same>
typename T::Rec *nearest_below(uint8_t *cfg, int64_t k, Same same)
{
    constexpr int kLooks = 8;
    Header &h = header(cfg);
    int looks = 0;
    for (int64_t n = k - 1; n >= 0 && k - n <= kHintSlots && looks < kLooks; --n) {
        uint32_t *s = T::slot(h, n);
        if (!s || *s == NIL)
            continue;
        typename T::Rec *r = T::List::at(cfg, *s);
        if (same(*r))
            return r;
        ++looks;
    }
    return nullptr;
}

// A record joins the in-use list after the nearest lower one the index
// names; the list checks that place and walks only when it is wrong (or when
// none was found: then the head is tried first).
template <class T>
void enq(uint8_t *cfg, typename T::Rec *r)
{
    auto any = [](const typename T::Rec &) { return true; };
    T::List::insert_sorted(cfg, T::use_head(header(cfg)), r,
                           [](const typename T::Rec &x) { return T::key(x); },
                           nearest_below<T>(cfg, T::key(*r), any));
}

template <class T>
void deq(uint8_t *cfg, typename T::Rec *r)
{
    T::List::unlink(cfg, T::use_head(header(cfg)), r);
}

template <class T>
typename T::Rec *lookup(uint8_t *cfg, int64_t n)
{
    uint32_t *s = T::slot(header(cfg), n);
    return s ? T::List::at(cfg, *s) : nullptr;
}

template <class T>
void set_index(uint8_t *cfg, typename T::Rec *r)
{
    if (uint32_t *s = T::slot(header(cfg), T::key(*r)))
        touch(*s) = T::List::off(cfg, r);
}

template <class T>
void clear_index(uint8_t *cfg, typename T::Rec *r)
{
    if (uint32_t *s = T::slot(header(cfg), T::key(*r)))
        touch(*s) = NIL;
}

// ---- the named building blocks -----------------------------------------

#define TARN_TABLE_BLOCKS(name, T)                                                   \
    inline T::Rec *alloc_##name(uint8_t *cfg) { return alloc<T>(cfg); }             \
    inline void free_##name(uint8_t *cfg, T::Rec *r) { release<T>(cfg, r); }         \
    inline void enQ_##name(uint8_t *cfg, T::Rec *r) { enq<T>(cfg, r); }              \
    inline void deQ_##name(uint8_t *cfg, T::Rec *r) { deq<T>(cfg, r); }              \
    inline void index_##name(uint8_t *cfg, T::Rec *r) { set_index<T>(cfg, r); }      \
    inline void unindex_##name(uint8_t *cfg, T::Rec *r) { clear_index<T>(cfg, r); }  \
    inline T::Rec *lookup_##name(uint8_t *cfg, int64_t n) { return lookup<T>(cfg, n); }

TARN_TABLE_BLOCKS(port, PortT)
TARN_TABLE_BLOCKS(phport, PhportT)
TARN_TABLE_BLOCKS(stream, StreamT)
TARN_TABLE_BLOCKS(queue, QueueT)
TARN_TABLE_BLOCKS(vlan, VlanT)
TARN_TABLE_BLOCKS(classify, ClassifyT)
#undef TARN_TABLE_BLOCKS

inline ActionRec *alloc_action(uint8_t *cfg) { return alloc<ActionT>(cfg); }
inline void free_action(uint8_t *cfg, ActionRec *r) { release<ActionT>(cfg, r); }

// ---- secondary lists ----------------------------------------------------

using PvidList = OffList<PortRec, &PortRec::pvid_next, &PortRec::pvid_prev>;

// A port goes after the nearest lower-numbered port with the same PVID.
inline void enQ_port_by_pvid(uint8_t *cfg, PortRec *p)
{
    auto key = [](const PortRec &r) { return r.port_id; };
    uint32_t &head = header(cfg).pvid_head[p->part.pvid];
    PortRec *after = nearest_below<PortT>(cfg, p->port_id,
                                          [&](const PortRec &q) { return q.part.pvid == p->part.pvid; });
    PvidList::insert_sorted(cfg, head, p, key, after);
}
inline void deQ_port_by_pvid(uint8_t *cfg, PortRec *p)
{
    PvidList::unlink(cfg, header(cfg).pvid_head[p->part.pvid], p);
}

// pv records: the VLAN's list (and its pool) and the port's list.
using PvVlanList = OffList<PvRec, &PvRec::next, &PvRec::prev>;
using PvPortList = OffList<PvRec, &PvRec::port_next, &PvRec::port_prev>;
using PvClassifyList = OffList<PvRec, &PvRec::cls_next, &PvRec::cls_prev>;

// A VLAN's pv records come from its own pool.
inline PvRec *alloc_pv(uint8_t *cfg, VlanRec *v)
{
    PvRec *pv = PvVlanList::pop_head(cfg, v->pv_free);
    if (pv) {
        touch(*pv);
        pv->next = pv->prev = pv->port_next = pv->port_prev = NIL;
        pv->cls_next = pv->cls_prev = NIL;
    }
    return pv;
}
inline void free_pv(uint8_t *cfg, VlanRec *v, PvRec *pv) { PvVlanList::push_head(cfg, v->pv_free, pv); }

// A VLAN's memberships in ascending port number.
inline void enQ_pv(uint8_t *cfg, VlanRec *v, PvRec *pv)
{
    PvVlanList::insert_sorted(cfg, v->pv_head, pv, [](const PvRec &r) { return r.port; });
}
inline void deQ_pv(uint8_t *cfg, VlanRec *v, PvRec *pv) { PvVlanList::unlink(cfg, v->pv_head, pv); }

// A port's memberships in ascending VID.
inline void enQ_pv_in_a_port(uint8_t *cfg, PortRec *p, PvRec *pv)
{
    PvPortList::insert_sorted(cfg, p->pv_head, pv, [](const PvRec &r) { return r.vid; });
}
inline void deQ_pv_in_a_port(uint8_t *cfg, PortRec *p, PvRec *pv)
{
    PvPortList::unlink(cfg, p->pv_head, pv);
}

// The memberships bound to a classify profile, in ascending VID.
inline void enQ_pv_in_classify(uint8_t *cfg, ClassifyRec *c, PvRec *pv)
{
    PvClassifyList::insert_sorted(cfg, c->pv_head, pv, [](const PvRec &r) { return r.vid; });
}
inline void deQ_pv_in_classify(uint8_t *cfg, ClassifyRec *c, PvRec *pv)
{
    PvClassifyList::unlink(cfg, c->pv_head, pv);
}

inline PvRec *lookup_pv_by_port_in_a_vlan(uint8_t *cfg, VlanRec *v, int port)
{
    return PvVlanList::find(cfg, v->pv_head, [&](const PvRec &r) { return r.port == port; });
}
inline PvRec *lookup_pv_by_vlan_in_a_port(uint8_t *cfg, PortRec *p, int vid)
{
    return PvPortList::find(cfg, p->pv_head, [&](const PvRec &r) { return r.vid == vid; });
}

// A port's streams in ascending stream index.
using PortStreamList = OffList<StreamRec, &StreamRec::port_next, &StreamRec::port_prev>;
inline void enQ_stream_to_port(uint8_t *cfg, PortRec *p, StreamRec *s)
{
    auto key = [](const StreamRec &r) { return r.streamno; };
    const uint32_t port = uint32_t(p->port_id);
    StreamRec *after = nearest_below<StreamT>(cfg, s->streamno,
                                              [&](const StreamRec &r) { return r.portno == port; });
    PortStreamList::insert_sorted(cfg, p->stream_head, s, key, after);
}
inline void deQ_stream_from_port(uint8_t *cfg, PortRec *p, StreamRec *s)
{
    PortStreamList::unlink(cfg, p->stream_head, s);
}

// A stream class's queues in ascending queue index.
using ClassQueueList = OffList<QueueRec, &QueueRec::cls_next, &QueueRec::cls_prev>;
inline void enQ_queue_to_stream(uint8_t *cfg, StreamRec *s, QueueRec *q)
{
    ClassQueueList::insert_sorted(cfg, s->cls[q->cls & 7].queue_head, q,
                                  [](const QueueRec &r) { return r.queueno; });
}
inline void deQ_queue_from_stream(uint8_t *cfg, StreamRec *s, QueueRec *q)
{
    ClassQueueList::unlink(cfg, s->cls[q->cls & 7].queue_head, q);
}
// A queue off its stream class keeps no stream, class or scheduling.
inline void clear_membership(QueueRec &q)
{
    touch(q.stream) = 0;
    touch(q.cls) = 0;
    touch(q.qos_type) = 0;
    touch(q.pri) = 0;
    touch(q.ratio) = 0;
}
inline QueueRec *lookup_queue_in_stream(uint8_t *cfg, StreamRec *s, int queueno)
{
    return ClassQueueList::find(cfg, s->cls[queueno & 7].queue_head,
                                [&](const QueueRec &r) { return r.queueno == queueno; });
}

// A profile's lines in line order, numbered 1..N. A line added as number k
// goes before the line now at position k; k 0 or beyond the count appends.
using ActionList = OffList<ActionRec, &ActionRec::next, &ActionRec::prev>;
inline void renumber_actions(uint8_t *cfg, ClassifyRec *c)
{
    uint32_t n = 0;
    ActionList::for_each(cfg, c->action_head, [&](ActionRec &a) { touch(a.line) = ++n; });
    touch(c->nlines) = n;
}
inline void enQ_action(uint8_t *cfg, ClassifyRec *c, ActionRec *a, uint32_t k)
{
    ActionRec *after = nullptr;
    if (k == 0 || k > c->nlines) {
        for (ActionRec *x = ActionList::at(cfg, c->action_head); x; x = ActionList::at(cfg, x->next))
            after = x;
    } else {
        for (ActionRec *x = ActionList::at(cfg, c->action_head); x && x->line < k;
             x = ActionList::at(cfg, x->next))
            after = x;
    }
    ActionList::insert_after(cfg, c->action_head, after, a);
    renumber_actions(cfg, c);
}
inline void deQ_action(uint8_t *cfg, ClassifyRec *c, ActionRec *a)
{
    ActionList::unlink(cfg, c->action_head, a);
    renumber_actions(cfg, c);
}
inline ActionRec *lookup_action(uint8_t *cfg, ClassifyRec *c, uint32_t line)
{
    return ActionList::find(cfg, c->action_head, [&](const ActionRec &a) { return a.line == line; });
}

// VLAN name hash (`name_hash`): byte sum modulo the bucket count.
uint32_t name_hash(const char *s, int buckets);

using VlanHashList = OffList<VlanRec, &VlanRec::hash_next, &VlanRec::hash_prev>;

inline void hAdd_vlan_by_vlanname(uint8_t *cfg, VlanRec *v)
{
    VlanHashList::push_head(cfg, header(cfg).name_hash[name_hash(v->name, kNameBuckets)], v);
}
inline void hRem_vlan_by_vlanname(uint8_t *cfg, VlanRec *v)
{
    VlanHashList::unlink(cfg, header(cfg).name_hash[name_hash(v->name, kNameBuckets)], v);
}
VlanRec *lookup_vlan_by_vlanname(uint8_t *cfg, const char *name);

// First VID from 1 to 4094 whose VID slot is empty; -1 when all are taken.
int search_free_DOT1QVID(uint8_t *cfg);

} // namespace tarn::db
