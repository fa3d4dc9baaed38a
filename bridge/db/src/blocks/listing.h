// The rope-buffer listing every get-all operation shares: the first call
// (cursor count 0) starts at the first object, a later call after the
// cursor's object (-1 when it is gone); the buffer's total is the number of
// objects of the kind asked for and its fill count restarts at 0; the
// cursor count goes up by one; one element is written per listed object.
// When the buffer is full and a further listed object follows, the cursor
// takes the key of the last element and the answer is 1 ("more follows");
// the end of the objects answers 0.
//
// A source describes one listing:
//   using Cursor = ...;                the caller's cursor type
//   using Item = ...;                  a position among the objects
//   static constexpr bool kEmptyFails; true: no objects at all answers -1
//   uint32_t total();
//   Item first();
//   bool resume(const Cursor &, Item &);  the object after the cursor's
//   bool end(const Item &);
//   Item next(const Item &);
//   bool listed(const Item &);         whether the object is written
//   void fill(const Item &, void *element);
//   void remember(const Item &, Cursor &);  the cursor key of an element
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnfdb.h"

namespace tarn::db {

// Whether the caller's cursor and buffer can take a listing of elements of
// `elem` bytes.
inline bool listing_usable(const void *cursor, const tarnfdb_ropebuf_t *rb, size_t elem)
{
    return cursor && rb && rb->elem_size >= elem && rb->capacity != 0;
}

template <class Source>
int list_into(Source &src, typename Source::Cursor &cur, tarnfdb_ropebuf_t &rb)
{
    const uint32_t total = src.total();
    if (Source::kEmptyFails && total == 0)
        return -1;
    typename Source::Item it{};
    if (cur.count == 0)
        it = src.first();
    else if (!src.resume(cur, it))
        return -1;
    rb.total = total;
    rb.filled = 0;
    cur.count++;
    auto *out = static_cast<uint8_t *>(rb.first);
    typename Source::Item last{};
    for (; !src.end(it); it = src.next(it)) {
        if (!src.listed(it))
            continue;
        if (rb.filled == rb.capacity) {
            src.remember(last, cur);
            return 1;
        }
        src.fill(it, out + size_t(rb.filled) * rb.elem_size);
        last = it;
        rb.filled++;
    }
    return 0;
}

} // namespace tarn::db
