// The one doubly linked list of the database, over records in a segment and
// linked by 32-bit byte offsets from the segment's start.
//
// A list is a head word plus a pair of link fields in each record. The
// backward link of the first record carries no meaning and is never
// followed: insertion at the head leaves the record's own offset there and
// removal of the head leaves NIL in the new first record.
//
// Every link and head it changes is journaled first (journal.h).
#pragma once

#include <cstdint>

#include "blocks/journal.h"
#include "blocks/layout.h"

namespace tarn::db {

template <class Rec, uint32_t Rec::*Next, uint32_t Rec::*Prev>
struct OffList {
    static Rec *at(uint8_t *base, uint32_t off)
    {
        return off == NIL ? nullptr : reinterpret_cast<Rec *>(base + off);
    }
    static uint32_t off(uint8_t *base, const Rec *r)
    {
        return static_cast<uint32_t>(reinterpret_cast<const uint8_t *>(r) - base);
    }

    // Push on the head.
    static void push_head(uint8_t *base, uint32_t &head, Rec *r)
    {
        const uint32_t o = off(base, r);
        touch(r->*Next) = head;
        touch(r->*Prev) = o;
        if (head != NIL)
            touch(at(base, head)->*Prev) = o;
        touch(head) = o;
    }

    // Insert after `after`, or at the head when `after` is null.
    static void insert_after(uint8_t *base, uint32_t &head, Rec *after, Rec *r)
    {
        if (!after) {
            push_head(base, head, r);
            return;
        }
        const uint32_t o = off(base, r);
        touch(r->*Next) = after->*Next;
        touch(r->*Prev) = off(base, after);
        if (r->*Next != NIL)
            touch(at(base, r->*Next)->*Prev) = o;
        touch(after->*Next) = o;
    }

    static void push_tail(uint8_t *base, uint32_t &head, Rec *r)
    {
        Rec *last = nullptr;
        for (Rec *p = at(base, head); p; p = at(base, p->*Next))
            last = p;
        insert_after(base, head, last, r);
    }

    // Insert before the first record whose key is greater than r's (after
    // equal keys), or at the end.
    template <class KeyFn>
    static void insert_sorted(uint8_t *base, uint32_t &head, Rec *r, KeyFn key)
    {
        const auto k = key(*r);
        Rec *after = nullptr;
        for (Rec *p = at(base, head); p && !(key(*p) > k); p = at(base, p->*Next))
            after = p;
        insert_after(base, head, after, r);
    }

    // The same, trying first `hint`, a record of this list the caller
    // believes r goes right after (null: at the head). The hint is checked
    // against its neighbour and the walk from the head is taken only when it
    // is wrong, so a caller that finds the place cheaply saves touching every
    // record before it, each of which may lie on a page of its own.
    template <class KeyFn>
    static void insert_sorted(uint8_t *base, uint32_t &head, Rec *r, KeyFn key, Rec *hint)
    {
        const auto k = key(*r);
        Rec *next = hint ? at(base, hint->*Next) : at(base, head);
        if ((!hint || !(key(*hint) > k)) && (!next || key(*next) > k))
            insert_after(base, head, hint, r);
        else
            insert_sorted(base, head, r, key);
    }

    static void unlink(uint8_t *base, uint32_t &head, Rec *r)
    {
        const uint32_t o = off(base, r);
        if (head == o) {
            touch(head) = r->*Next;
            if (head != NIL)
                touch(at(base, head)->*Prev) = NIL;
            return;
        }
        touch(at(base, r->*Prev)->*Next) = r->*Next;
        if (r->*Next != NIL)
            touch(at(base, r->*Next)->*Prev) = r->*Prev;
    }

    // Take the first record off the list; null when empty.
    static Rec *pop_head(uint8_t *base, uint32_t &head)
    {
        Rec *r = at(base, head);
        if (r)
            unlink(base, head, r);
        return r;
    }

    template <class Pred>
    static Rec *find(uint8_t *base, uint32_t head, Pred pred)
    {
        for (Rec *p = at(base, head); p; p = at(base, p->*Next))
            if (pred(*p))
                return p;
        return nullptr;
    }

    // Visit every record; the visitor may unlink the record it is given.
    template <class Fn>
    static void for_each(uint8_t *base, uint32_t head, Fn fn)
    {
        for (Rec *p = at(base, head); p;) {
            Rec *next = at(base, p->*Next);
            fn(*p);
            p = next;
        }
    }
};

} // namespace tarn::db
