// The records of histlogd's shared memory with their checks, and what the
// pieces of libhistlog share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "histlog.h"

static_assert(sizeof(slog_desc_t) == 36);
static_assert(offsetof(slog_desc_t, interval) == 4);
static_assert(offsetof(slog_desc_t, slots) == 8);
static_assert(offsetof(slog_desc_t, weekly) == 12);
static_assert(offsetof(slog_desc_t, monthly) == 16);
static_assert(offsetof(slog_desc_t, start_sec) == 20);
static_assert(offsetof(slog_desc_t, start_usec) == 24);
static_assert(offsetof(slog_desc_t, last_sec) == 28);
static_assert(offsetof(slog_desc_t, last_usec) == 32);

static_assert(sizeof(slog_counter_t) == 92);
static_assert(offsetof(slog_counter_t, rate) == 2);
static_assert(offsetof(slog_counter_t, group) == 4);
static_assert(offsetof(slog_counter_t, statistic) == 20);
static_assert(offsetof(slog_counter_t, index) == 44);
static_assert(offsetof(slog_counter_t, low) == 80);
static_assert(offsetof(slog_counter_t, high) == 84);
static_assert(offsetof(slog_counter_t, reserved) == 88);

static_assert(sizeof(slog_cntl_t) == 80);
static_assert(offsetof(slog_cntl_t, sl) == 36);
static_assert(offsetof(slog_cntl_t, ll_table) == 72);
static_assert(offsetof(slog_cntl_t, sl_table) == 76);

static_assert(sizeof(slog_loghdr_t) == 16);
static_assert(offsetof(slog_loghdr_t, current) == 4);
static_assert(offsetof(slog_loghdr_t, count) == 8);
static_assert(offsetof(slog_loghdr_t, ring) == 12);
static_assert(sizeof(slog_ringent_t) == 20);
static_assert(offsetof(slog_ringent_t, sec) == 8);
static_assert(offsetof(slog_ringent_t, usec) == 12);
static_assert(offsetof(slog_ringent_t, block) == 16);
static_assert(sizeof(slog_sample_t) == 12);
static_assert(offsetof(slog_sample_t, high) == 4);
static_assert(offsetof(slog_sample_t, flags) == 8);

namespace histlog {

// The largest segment the daemon makes: a size computed beyond it is
// refused.
constexpr uint64_t kMaxSegment = 0x7FFFFFFF;

// A log segment seen through its own header, every offset checked against
// the segment's size, so a damaged header never leads outside it.
struct LogView {
    const char *base;
    uint64_t size;

    const slog_loghdr_t *hdr() const { return reinterpret_cast<const slog_loghdr_t *>(base); }
    // The ring entry at `pos`, null when outside.
    const slog_ringent_t *entry(uint32_t pos) const;
    // The sample of `slot` in the block of the entry at `pos`, null when
    // outside.
    const slog_sample_t *sample(uint32_t pos, uint32_t slot) const;
    // The position one click older than `pos`.
    uint32_t older(uint32_t pos) const { return pos == 0 ? hdr()->clicks - 1 : pos - 1; }
    // The newest click: one before the current position.
    uint32_t newest() const { return older(hdr()->current); }
};

// A copy of the control segment's descriptors and counter tables.
struct Control {
    slog_desc_t ll, sl;
    uint32_t ll_slots, sl_slots;
    slog_counter_t *ll_table, *sl_table;  // malloc'd copies
};
// Copies them under segment 0's semaphore: 0, or -4 (-6 out of memory).
int read_control(Control &c);
void free_control(Control &c);

}  // namespace histlog
