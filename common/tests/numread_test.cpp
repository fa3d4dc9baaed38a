/*
 * Runs the decimal, hexadecimal and unsigned decimal readers over tables of words and expected
 * values, where std::nullopt means that no number was found. Reading skips leading blanks, takes a
 * sign and stops at the first character that is no digit. A number too large for the type ends at
 * its limit.
 */
#include "tarn/numread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

struct DecCase {
    const char *word;
    std::optional<int32_t> value;
};

TEST(NumRead, Decimal)
{
    // A sign must touch its digit, so "- 5" has no value. The row of nines overflows 64 bits as
    // well, so a wider intermediate alone would not clamp it.
    const DecCase cases[] = {
        {"5", 5},
        {"5x", 5},
        {"0", 0},
        {"007", 7},
        {"-12", -12},
        {"+12", 12},
        {" 42", 42},
        {"\t-3/4", -3},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"4294967301", INT32_MAX}, /* never wraps round to 5 */
        {"", std::nullopt},
        {"x5", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"- 5", std::nullopt},
        {"--5", std::nullopt},
        {"ab", std::nullopt},
        {"office", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tarn::read_dec(c.word), c.value) << '"' << c.word << '"';
}

struct HexCase {
    const char *word;
    std::optional<uint32_t> value;
};

TEST(NumRead, Hexadecimal)
{
    // A prefix counts only before a hexadecimal digit: "0x" and "0xg" give the 0 and stop at x.
    const HexCase cases[] = {
        {"8100", 0x8100},
        {"ffff", 0xffff},
        {"FFFF", 0xffff},
        {"0x8100", 0x8100},
        {"0X1f", 0x1f},
        {"1ffz", 0x1ff},
        {"0x", 0},   /* "0" followed by "x" */
        {"0xg", 0},
        {"10000", 0x10000},
        {"ffffffff", 0xffffffff},
        {"100000000", 0xffffffff},
        {"-1", 0xffffffff},
        {"-0", 0},
        {"+a", 0xa},
        {" 7", 7},
        {"", std::nullopt},
        {"g", std::nullopt},
        {"x10", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tarn::read_hex(c.word), c.value) << '"' << c.word << '"';
}

TEST(NumRead, UnsignedDecimal)
{
    // Base 10 knows no prefix, so "0x10" stops at x with 0.
    const HexCase cases[] = {
        {"0", 0},
        {"4294967295", 0xffffffff},
        {"4294967296", 0xffffffff},
        {"12abc", 12},
        {"-1", 0xffffffff},
        {" 7", 7},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"0x10", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tarn::read_udec(c.word), c.value) << '"' << c.word << '"';
}

} // namespace
