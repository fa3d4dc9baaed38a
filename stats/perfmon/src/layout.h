// The records of the daemon's shared memory, their checks, and the fixed
// configuration of the ten maintenance types.
#pragma once

#include <cstddef>
#include <cstdint>

#include "perfmon.h"

static_assert(sizeof(smtnce_request_t) == 88);
static_assert(offsetof(smtnce_request_t, cmd) == 0);
static_assert(offsetof(smtnce_request_t, result) == 2);
static_assert(offsetof(smtnce_request_t, format) == 4);
static_assert(offsetof(smtnce_request_t, datalen) == 6);
static_assert(offsetof(smtnce_request_t, value) == 8);
static_assert(offsetof(smtnce_request_t, group) == 12);
static_assert(offsetof(smtnce_request_t, statistic) == 28);
static_assert(offsetof(smtnce_request_t, index) == 52);

static_assert(sizeof(smtnce_typedesc_t) == 28);
static_assert(offsetof(smtnce_typedesc_t, clicks) == 4);
static_assert(offsetof(smtnce_typedesc_t, slots) == 6);
static_assert(offsetof(smtnce_typedesc_t, interval) == 8);
static_assert(offsetof(smtnce_typedesc_t, start_sec) == 12);
static_assert(offsetof(smtnce_typedesc_t, start_ms) == 16);
static_assert(offsetof(smtnce_typedesc_t, last_sec) == 20);
static_assert(offsetof(smtnce_typedesc_t, last_ms) == 24);

static_assert(sizeof(smtnce_counter_t) == 100);
static_assert(offsetof(smtnce_counter_t, rate) == 2);
static_assert(offsetof(smtnce_counter_t, group) == 4);
static_assert(offsetof(smtnce_counter_t, statistic) == 20);
static_assert(offsetof(smtnce_counter_t, index) == 44);
static_assert(offsetof(smtnce_counter_t, sec) == 80);
static_assert(offsetof(smtnce_counter_t, ms) == 84);
static_assert(offsetof(smtnce_counter_t, low) == 88);
static_assert(offsetof(smtnce_counter_t, high) == 92);
static_assert(offsetof(smtnce_counter_t, reserved) == 96);

static_assert(sizeof(smtnce_sample_t) == 20);
static_assert(offsetof(smtnce_sample_t, ms) == 4);
static_assert(offsetof(smtnce_sample_t, low) == 8);
static_assert(offsetof(smtnce_sample_t, high) == 12);
static_assert(offsetof(smtnce_sample_t, flags) == 16);

static_assert(sizeof(smtnce_samplehdr_t) == 12);
static_assert(offsetof(smtnce_samplehdr_t, current) == 2);
static_assert(offsetof(smtnce_samplehdr_t, count) == 4);
static_assert(offsetof(smtnce_samplehdr_t, ring) == 8);
static_assert(sizeof(smtnce_ringent_t) == 12);
static_assert(offsetof(smtnce_ringent_t, block) == 8);

static_assert(sizeof(mainte_query_t) == 96);
static_assert(offsetof(mainte_query_t, statistic) == 16);
static_assert(offsetof(mainte_query_t, index) == 40);
static_assert(offsetof(mainte_query_t, raw) == 76);
static_assert(offsetof(mainte_query_t, u.value.high) == 80);
static_assert(offsetof(mainte_query_t, u.value.low) == 84);
static_assert(offsetof(mainte_query_t, u.rate_short) == 80);
static_assert(offsetof(mainte_query_t, rate_long) == 88);

namespace perfmon {

// The fixed configuration of one maintenance type.
struct TypeConfig {
    const char *name;       // "OV1", ...
    uint16_t clicks;        // history ring size
    uint16_t slots;         // counter slots
    uint32_t interval;      // seconds between samplings
    uint32_t window;        // ms: a sampling due within this time runs now
};

// mtype m is kTypes[m - 1].
inline constexpr TypeConfig kTypes[SMTNCE_MTYPES] = {
    {"OV1", 1, 4, 8, 1000},
    {"OV2FE", 1, 4, 30, 1000},
    {"OV2PVLAN", 1, 512, 30, 1000},
    {"OV2CLASSIFY", 1, 32, 30, 1000},
    {"OV2CLASS", 1, 512, 30, 1000},
    {"RATE1", 7, 4, 30, 1000},
    {"RATE2FE", 7, 4, 30, 1000},
    {"RATE2PVLAN", 7, 512, 30, 1000},
    {"RATE2CLASSIFY", 7, 32, 30, 1000},
    {"RATE2CLASS", 7, 512, 30, 1000},
};

constexpr uint32_t total_slots()
{
    uint32_t n = 0;
    for (const TypeConfig &t : kTypes)
        n += t.slots;
    return n;
}
static_assert(total_slots() == SMTNCE_TOTAL_SLOTS);
static_assert(SMTNCE_DIR_SIZE == 213120);

// Offset of mtype m's counter table in the directory, as created.
constexpr uint32_t table_offset(int m)
{
    uint32_t off = SMTNCE_DIR_TABLES;
    for (int i = 1; i < m; ++i)
        off += 100u * kTypes[i - 1].slots;
    return off;
}

constexpr uint32_t sample_seg_size(int m)
{
    return SMTNCE_SAMPLE_SEG_SIZE(kTypes[m - 1].clicks, kTypes[m - 1].slots);
}

// The sample of `slot` in the block of ring position `pos` of a sample
// segment at `base`; null when the segment's own offsets point outside
// `size` bytes (a segment is never trusted further than its size).
smtnce_sample_t *sample_at(void *base, uint32_t size, unsigned pos, unsigned slot);
// The ring entry at `pos`, or null when outside.
smtnce_ringent_t *ring_at(void *base, uint32_t size, unsigned pos);

// The value type of a rate type is mtype - 5; value types have one click.
constexpr bool is_rate_type(int m) { return m > SMTNCE_RATE_OFFSET; }

// The throughput between two samples of a counter, in kilobits per second:
// octets x 8 per millisecond. 0 unless both are valid and not failed, both
// have a time, the newer is later by at least a whole second, and the value
// did not go down (a counter registered again or cleared).
double rate_kbps(const smtnce_sample_t &newer, const smtnce_sample_t &older);

// The newest click of a ring: the one before the current position.
unsigned newest_click(const smtnce_samplehdr_t &h);

// Bounded copy of a name into a field: at most `cap - 1` characters, always
// terminated, the rest of the field zeroed.
void copy_name(char *field, size_t cap, const char *name);

// The words a client's exchange speaks in: the tag of its debug lines and
// the prefixes of its system-call failures.
struct Voice {
    const char *tag;
    const char *socket, *connect, *write, *read;
};
// One request record to the daemon listening at `path` and its reply, left
// in `req`: 0 or a negative result (the exchange of every statistics
// daemon).
int exchange_at(const char *path, const Voice &voice, unsigned long debug, smtnce_request_t *req);
// True when the field holds a NUL.
bool terminated(const char *field, size_t cap);

}  // namespace perfmon
