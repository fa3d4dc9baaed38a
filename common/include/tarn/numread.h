/*
 * Strict readers for the numbers that commands take from their words.
 *
 * A word holds a number when it starts (after optional blanks) with an
 * optionally signed integer; whatever follows the digits is ignored, so "5x"
 * reads as 5. A word that yields no digit at all is not a number. These are
 * the only number readers commands use, so every command reads numbers the
 * same way on the host and on the 32-bit appliance.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarn {

namespace numread_detail {

constexpr bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr int digit_value(char c, unsigned base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v;
}

/* The leading number of a word: its sign and its magnitude, the magnitude
 * held at `limit` when it would exceed it (`overflow` then set). */
struct Leading {
    bool negative;
    bool overflow;
    uint64_t magnitude;
    size_t end; /* index of the first character after the digits */
};

constexpr std::optional<Leading> read_leading(std::string_view w, unsigned base, uint64_t limit)
{
    size_t i = 0;
    while (i < w.size() && is_blank(w[i]))
        ++i;
    bool negative = false;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) {
        negative = w[i] == '-';
        ++i;
    }
    /* A hexadecimal number may carry a "0x" prefix; "0x" not followed by a
     * hexadecimal digit is the number 0 followed by other characters. */
    if (base == 16 && i + 2 < w.size() && w[i] == '0' && (w[i + 1] == 'x' || w[i + 1] == 'X') &&
        digit_value(w[i + 2], 16) >= 0)
        i += 2;
    if (i >= w.size() || digit_value(w[i], base) < 0)
        return std::nullopt;
    uint64_t m = 0;
    bool overflow = false;
    for (; i < w.size(); ++i) {
        int d = digit_value(w[i], base);
        if (d < 0)
            break;
        if (overflow || m > (limit - static_cast<uint64_t>(d)) / base) {
            overflow = true;
            m = limit;
        } else {
            m = m * base + static_cast<uint64_t>(d);
        }
    }
    return Leading{negative, overflow, m, i};
}

} // namespace numread_detail

/* A number read from the start of a word and where its digits end. */
template <typename T> struct Prefix {
    T value;
    size_t end;
};

/*
 * Decimal number: a 32-bit signed value. Values beyond the 32-bit range are
 * held at INT32_MAX or INT32_MIN, so an over-long number can never wrap round
 * into a valid one.
 */
constexpr std::optional<Prefix<int32_t>> read_dec_prefix(std::string_view word)
{
    auto r = numread_detail::read_leading(word, 10, uint64_t{1} << 31);
    if (!r)
        return std::nullopt;
    int32_t v;
    if (r->negative)
        v = static_cast<int32_t>(-static_cast<int64_t>(r->magnitude));
    else
        v = static_cast<int32_t>(r->magnitude > INT32_MAX ? INT32_MAX : r->magnitude);
    return Prefix<int32_t>{v, r->end};
}

constexpr std::optional<int32_t> read_dec(std::string_view word)
{
    auto r = read_dec_prefix(word);
    if (!r)
        return std::nullopt;
    return r->value;
}

/*
 * Hexadecimal number (tag types, flags, Ethernet types, bit masks): a 32-bit
 * unsigned value, with or without a "0x" prefix. A value beyond 32 bits is
 * held at 0xffffffff; otherwise a leading "-" negates modulo 2^32 as the C library's
 * unsigned reader does, so "-1" reads as 0xffffffff and fails every range
 * check below it.
 */
constexpr std::optional<uint32_t> read_hex(std::string_view word)
{
    auto r = numread_detail::read_leading(word, 16, UINT32_MAX);
    if (!r)
        return std::nullopt;
    uint32_t v = static_cast<uint32_t>(r->magnitude);
    if (r->negative && !r->overflow)
        v = static_cast<uint32_t>(0u - v);
    return v;
}

/*
 * Unsigned decimal number (raw counter values, debug words): a 32-bit
 * unsigned value read as the C library's "%lu" reads it on the appliance. A
 * value beyond 32 bits is held at 0xffffffff; a leading "-" negates modulo
 * 2^32.
 */
constexpr std::optional<uint32_t> read_udec(std::string_view word)
{
    auto r = numread_detail::read_leading(word, 10, UINT32_MAX);
    if (!r)
        return std::nullopt;
    uint32_t v = static_cast<uint32_t>(r->magnitude);
    if (r->negative && !r->overflow)
        v = static_cast<uint32_t>(0u - v);
    return v;
}

} // namespace tarn
