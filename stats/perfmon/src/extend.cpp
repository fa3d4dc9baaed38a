// Extending a 31- or 32-bit hardware counter to 64 bits.
//
// A sample keeps the 64-bit value as a low and a high word. With the 32-bit
// rule the low word is the last reading and the high word counts the wraps.
// With the 31-bit rule (Ethernet ports 1 and 2, whose counters have 31 bits)
// bit 31 of the low word counts the first wrap and the high word the pairs.

#include "layout.h"
#include "tarn/export.h"

namespace {

constexpr uint32_t kBit31 = 0x80000000u;

// True when the reading goes below the stored one.
bool goes_down(const smtnce_sample_t &s, uint32_t raw, int bits)
{
    if (bits == 31)
        return (s.low & ~kBit31) > (raw & ~kBit31);
    return s.low > raw;
}

// The octets a wrap from the stored reading to `raw` means.
uint64_t wrap_distance(const smtnce_sample_t &s, uint32_t raw, int bits)
{
    if (bits == 31)
        return (uint64_t{kBit31} - (s.low & ~kBit31)) + (raw & ~kBit31);
    return (uint64_t{1} << 32) - s.low + raw;
}

}  // namespace

TARN_EXPORT void libsmtnce_ovtype2_octet_mainte(smtnce_sample_t *s, uint32_t raw)
{
    if (s->low > raw)
        s->high++;
    s->low = raw;
}

TARN_EXPORT void libsmtnce_ovtype1_octet_mainte(smtnce_sample_t *s, uint32_t raw)
{
    const uint32_t r = raw & ~kBit31;
    const uint32_t l = s->low & ~kBit31;
    const uint32_t t = s->low & kBit31;
    if (l > r) {
        if (t) {
            s->high++;
            s->low = r;
        } else {
            s->low = kBit31 + r;
        }
    } else {
        s->low = t + r;
    }
}

TARN_EXPORT unsigned libsmtnce_octet_mainte_checked(smtnce_sample_t *s, uint32_t raw, int bits,
                                                     uint32_t sec, uint32_t ms)
{
    unsigned marks = 0;
    if (s->sec != 0 || s->ms != 0) {
        int64_t elapsed_ms = (int64_t{sec} - s->sec) * 1000 + (int64_t{ms} - s->ms);
        if (elapsed_ms < 0)
            elapsed_ms = 0;
        if (elapsed_ms / 1000 > SMTNCE_WRAP_SECONDS(bits))
            marks |= SMTNCE_SAMPLE_WRAP_MAYBE_MISSED;
        if (goes_down(*s, raw, bits)) {
            // At most 1 Gb/s over the time between, plus one second's worth.
            const uint64_t possible =
                uint64_t{SMTNCE_MAX_BYTES_PER_SEC} * static_cast<uint64_t>(elapsed_ms) / 1000 +
                SMTNCE_MAX_BYTES_PER_SEC;
            if (wrap_distance(*s, raw, bits) > possible) {
                s->low = bits == 31 ? (raw & ~kBit31) : raw;
                return marks | SMTNCE_SAMPLE_RESET;
            }
        }
    }
    if (bits == 31)
        libsmtnce_ovtype1_octet_mainte(s, raw);
    else
        libsmtnce_ovtype2_octet_mainte(s, raw);
    return marks;
}
