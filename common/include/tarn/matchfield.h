/*
 * Readers of the match fields of classify lines and rules: an IPv4 address
 * or range with an optional prefix, and a number or range of numbers with an
 * optional hexadecimal mask. The configuration command and the rule
 * translation of the bridge database read their fields through these.
 *
 * A field reads whole or not at all: a field that does not parse, whose
 * prefix is above 32, or whose low end lies above its high end after masking
 * is unused (nothing is answered).
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarn {

struct MatchRange {
    uint32_t low;
    uint32_t high;   /* equals low for a single value */
    uint32_t mask;
    bool range;      /* written as a range (l-h, or -h for 0-h) */
};

/*
 * a.b.c.d, a.b.c.d/p, a.b.c.d-e.f.g.h or a.b.c.d-e.f.g.h/p, each part an
 * unsigned byte; the mask holds the top p bits (all 32 without a prefix, 0
 * for p 0). The first octet is the most significant.
 */
std::optional<MatchRange> read_ipv4_match(std::string_view text);

/* How a numeric field reads. */
struct NumberField {
    unsigned base;         /* of the values: 10, or 16 (EtherTypes) */
    uint32_t max;          /* values are clamped to 0..max after masking */
    uint32_t full_mask;    /* the default mask; a given mask is cut to it */
    bool negative_range;   /* "-w" means 0-w */
};

inline constexpr NumberField kMatch8{10, 0xFF, 0xFF, true};
inline constexpr NumberField kMatch16{10, 0xFFFF, 0xFFFF, true};

/* v, v/m, v-w or v-w/m (and -w when allowed); the mask is hexadecimal. */
std::optional<MatchRange> read_number_match(std::string_view text, NumberField field);

/* A hexadecimal value with an optional hexadecimal mask, v or v/m (default
 * mask 0xFFFFFFFF): the extension matches. */
std::optional<MatchRange> read_value_mask(std::string_view text);

} // namespace tarn
