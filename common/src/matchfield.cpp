// Readers of classify and rule match fields (see matchfield.h).
#include "tarn/matchfield.h"

namespace tarn {
namespace {

// Reads an unsigned number of `base` at the front of `s` (at least one
// digit, at most `limit`), consuming it.
std::optional<uint32_t> take_number(std::string_view &s, unsigned base, uint64_t limit)
{
    uint64_t v = 0;
    size_t i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            break;
        // Checking after every digit keeps v within the limit before the next multiplication, so
        // 64 bits cannot overflow: with limit 255, "256" goes 2, 25, 256 and is refused.
        v = v * base + unsigned(d);
        if (v > limit)
            return std::nullopt;
    }
    if (i == 0)
        return std::nullopt;
    // Reached only on success, so a refused number leaves `s` untouched; what follows the digits
    // stays for the caller, as "/8" does after "10/8".
    s.remove_prefix(i);
    return uint32_t(v);
}

bool take(std::string_view &s, char c)
{
    if (s.empty() || s.front() != c)
        return false;
    s.remove_prefix(1);
    return true;
}

std::optional<uint32_t> take_ipv4(std::string_view &s)
{
    uint32_t a = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !take(s, '.'))
            return std::nullopt;
        auto part = take_number(s, 10, 255);
        if (!part)
            return std::nullopt;
        a = a << 8 | *part;
    }
    return a;
}

// Masks both ends, clamps them to `max`, and refuses a low end above the
// high end.
std::optional<MatchRange> finish(uint32_t low, uint32_t high, uint32_t mask, bool range, uint32_t max)
{
    low &= mask;
    high &= mask;
    if (low > max)
        low = max;
    if (high > max)
        high = max;
    if (low > high)
        return std::nullopt;
    return MatchRange{low, high, mask, range};
}

} // namespace

std::optional<MatchRange> read_ipv4_match(std::string_view s)
{
    auto low = take_ipv4(s);
    if (!low)
        return std::nullopt;
    uint32_t high = *low;
    const bool range = take(s, '-');
    if (range) {
        auto h = take_ipv4(s);
        if (!h)
            return std::nullopt;
        high = *h;
    }
    uint32_t mask = 0xFFFFFFFFu;
    if (take(s, '/')) {
        auto p = take_number(s, 10, 32);
        if (!p)
            return std::nullopt;
        // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined; 24 shifts
        // by 8 and gives 0xFFFFFF00.
        mask = *p == 0 ? 0 : 0xFFFFFFFFu << (32 - *p);
    }
    if (!s.empty())
        return std::nullopt;
    return finish(*low, high, mask, range, 0xFFFFFFFFu);
}

std::optional<MatchRange> read_number_match(std::string_view s, NumberField f)
{
    uint32_t low = 0, high = 0;
    bool range = false;
    // With negative_range a leading '-' means "from 0 up to", so "-5" gives 0 to 5. Without it the
    // '-' reaches take_number, which finds no digit and refuses the field.
    if (f.negative_range && take(s, '-')) {
        auto h = take_number(s, f.base, 0xFFFFFFFFu);
        if (!h)
            return std::nullopt;
        high = *h;
        range = true;
    } else {
        auto l = take_number(s, f.base, 0xFFFFFFFFu);
        if (!l)
            return std::nullopt;
        low = high = *l;
        if (take(s, '-')) {
            auto h = take_number(s, f.base, 0xFFFFFFFFu);
            if (!h)
                return std::nullopt;
            high = *h;
            range = true;
        }
    }
    uint32_t mask = f.full_mask;
    if (take(s, '/')) {
        // The mask is hexadecimal even when f.base is 10, so "/10" means 0x10; bits outside
        // full_mask are dropped.
        auto m = take_number(s, 16, 0xFFFFFFFFu);
        if (!m)
            return std::nullopt;
        mask = *m & f.full_mask;
    }
    if (!s.empty())
        return std::nullopt;
    return finish(low, high, mask, range, f.max);
}

std::optional<MatchRange> read_value_mask(std::string_view s)
{
    // Digits are hexadecimal without a prefix: "0x1f" stops at the 'x' and is refused as leftover
    // text.
    auto v = take_number(s, 16, 0xFFFFFFFFu);
    if (!v)
        return std::nullopt;
    uint32_t mask = 0xFFFFFFFFu;
    if (take(s, '/')) {
        auto m = take_number(s, 16, 0xFFFFFFFFu);
        if (!m)
            return std::nullopt;
        mask = *m;
    }
    if (!s.empty())
        return std::nullopt;
    // The value is masked here and not clamped, so "1f/f" gives 0xF at both ends.
    return MatchRange{*v & mask, *v & mask, mask, false};
}

} // namespace tarn
