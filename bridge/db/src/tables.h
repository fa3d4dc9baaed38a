// The record tables of the configuration segment and their building blocks:
// free and in-use lists, index slots and look-ups, all over OffList.
//
// A table's traits name its record, its link fields, its list heads in the
// header, its identifying number and its index slot. The building blocks
// (alloc_port, enQ_port, index_port, lookup_port, ...) are thin wrappers over
// the generic operations below.
#pragma once

#include <cstdint>

#include "layout.h"
#include "offlist.h"

namespace tarn::db {

// Manages pools of records in one block of memory that begins with the Header, linking them by
// offset from its start instead of by pointer. A new record is allocated, given its number,
// enqueued and then indexed, which is what lets a look-up by number find it. Removal runs the
// other way: unindex, dequeue, release. The traits tell the generic operations which header fields
// to touch. None of the operations here moves the record counters, so the calling code keeps them.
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
    // Ports count from 1 and the array from 0, so port 1 uses port_index[0]. A number outside 1 to
    // kMaxPortNo gets null instead of a slot.
    static uint32_t *slot(Header &h, int64_t n)
    {
        return n >= 1 && n <= kMaxPortNo ? &h.port_index[n - 1] : nullptr;
    }
    // Clears links and list heads only. The remaining fields are not touched here, so the creator
    // must set them.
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
    // Leaves nlines alone, so a new profile needs its line count zeroed by its creator.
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
    if (r)
        T::reset(*r);
    return r;
}

// The free list uses the same next and prev links as the in-use list, so the record must be off
// its lists and out of its index slot first. Otherwise a walk of the in-use list would run on into
// free records.
template <class T>
void release(uint8_t *cfg, typename T::Rec *r)
{
    T::List::push_head(cfg, T::free_head(header(cfg)), r);
}

// The number must be set before this call and stay fixed while the record is listed, as it decides
// the place in the list.
template <class T>
void enq(uint8_t *cfg, typename T::Rec *r)
{
    T::List::insert_sorted(cfg, T::use_head(header(cfg)), r,
                           [](const typename T::Rec &x) { return T::key(x); });
}

// Takes the record off the in-use list only; its index slot still points to it until clear_index
// runs.
template <class T>
void deq(uint8_t *cfg, typename T::Rec *r)
{
    T::List::unlink(cfg, T::use_head(header(cfg)), r);
}

// Goes through the index slot without walking the list. Port 0 has no slot and an unused number's
// slot holds NIL; both come back as null.
template <class T>
typename T::Rec *lookup(uint8_t *cfg, int64_t n)
{
    uint32_t *s = T::slot(header(cfg), n);
    return s ? T::List::at(cfg, *s) : nullptr;
}

// Overwrites whatever the slot held, so a duplicate number has to be ruled out beforehand. A
// number without a slot is passed over silently.
template <class T>
void set_index(uint8_t *cfg, typename T::Rec *r)
{
    if (uint32_t *s = T::slot(header(cfg), T::key(*r)))
        *s = T::List::off(cfg, r);
}

// Finds the slot from the number the record has now, so it must run before that number changes.
template <class T>
void clear_index(uint8_t *cfg, typename T::Rec *r)
{
    if (uint32_t *s = T::slot(header(cfg), T::key(*r)))
        *s = NIL;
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

// Each line yields seven functions, alloc_port to lookup_port for the first. Actions cannot go
// through the macro because it also instantiates enq and lookup, which need a use head, key and
// slot.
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

// There is one list per PVID, ordered by port number. part.pvid picks the list head directly, so
// it must hold a valid VID before this call.
inline void enQ_port_by_pvid(uint8_t *cfg, PortRec *p)
{
    PvidList::insert_sorted(cfg, header(cfg).pvid_head[p->part.pvid], p,
                            [](const PortRec &r) { return r.port_id; });
}
// Uses the list of the current part.pvid. To change a port's PVID, dequeue it, store the new
// value, then enqueue it; storing first would unlink it against the wrong head.
inline void deQ_port_by_pvid(uint8_t *cfg, PortRec *p)
{
    PvidList::unlink(cfg, header(cfg).pvid_head[p->part.pvid], p);
}

// pv records: the VLAN's list (and its pool) and the port's list.
using PvVlanList = OffList<PvRec, &PvRec::next, &PvRec::prev>;
using PvPortList = OffList<PvRec, &PvRec::port_next, &PvRec::port_prev>;
using PvClassifyList = OffList<PvRec, &PvRec::cls_next, &PvRec::cls_prev>;

// VLAN name hash (`name_hash`): byte sum modulo the bucket count.
uint32_t name_hash(const char *s, int buckets);

using VlanHashList = OffList<VlanRec, &VlanRec::hash_next, &VlanRec::hash_prev>;

// New VLANs go to the front of their bucket, so names with equal byte sums, such as "ad" and "bc",
// chain newest first.
inline void hAdd_vlan_by_vlanname(uint8_t *cfg, VlanRec *v)
{
    VlanHashList::push_head(cfg, header(cfg).name_hash[name_hash(v->name, kNameBuckets)], v);
}
// The bucket is recomputed from the name, so a rename must remove the VLAN under the old name
// before storing the new one.
inline void hRem_vlan_by_vlanname(uint8_t *cfg, VlanRec *v)
{
    VlanHashList::unlink(cfg, header(cfg).name_hash[name_hash(v->name, kNameBuckets)], v);
}
VlanRec *lookup_vlan_by_vlanname(uint8_t *cfg, const char *name);

// First VID from 1 to 4094 whose VID slot is empty; -1 when all are taken.
int search_free_DOT1QVID(uint8_t *cfg);

} // namespace tarn::db
