// The value readers of the port, stream and queue commands, as tables.

#include <gtest/gtest.h>

#include "qos_words.h"

namespace tarnconfig {
namespace {

// A digit fills the next of eight positions, and a comma after it merely ends that position, so
// 76,5 fills positions 0 to 2. A comma with no digit before it skips a position: in 7,6,5,,3,2,1,0
// position 3 stays empty, giving mask 0xf7. The mask is what tells a skipped position from a typed
// 0, since both have value 0.
TEST(QosWords, CosMaps)
{
    struct Row {
        const char *word;
        bool ok;
        uint32_t mask;
        std::array<uint32_t, 8> value;
    } rows[] = {
        {"01234567", true, 0xff, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"0,1,2,3,4,5,6,7", true, 0xff, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"7,6,5,,3,2,1,0", true, 0xf7, {7, 6, 5, 0, 3, 2, 1, 0}},
        {"76,5", true, 0x07, {7, 6, 5}},
        {",,,,,,,7", true, 0x80, {0, 0, 0, 0, 0, 0, 0, 7}},
        {",,,,,,,,", true, 0x00, {}},
        {"", true, 0x00, {}},
        {"0,1,2,3,4,5,6,7,", false, 0, {}},  // a "," after the eighth position
        {"012345670", false, 0, {}},         // a ninth position
        {",,,,,,,,,", false, 0, {}},
        {"0123456x", false, 0, {}},
        {"8", false, 0, {}},
        {"0 1", false, 0, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.word);
        auto m = read_cosmap(r.word);
        ASSERT_EQ(m.has_value(), r.ok);
        if (!r.ok)
            continue;
        EXPECT_EQ(m->mask, r.mask);
        EXPECT_EQ(m->value, r.value);
    }
}

// Link n sets bit n - 1, so 1,3-4 is 1 + 4 + 8 = 0xd. Ranges may run downwards, repeats and empty
// items do no harm, and 0 is accepted but sets no bit. Anything above 4 refuses the whole list, a
// number too long for 32 bits included.
TEST(QosWords, LinkDependLists)
{
    struct Row {
        const char *word;
        std::optional<uint32_t> mask;
    } rows[] = {
        {"1,3-4", 0xd}, {"4-1", 0xf},  {"2", 0x2},     {"0", 0x0},      {"0-2", 0x3},
        {"1,1,1", 0x1}, {"", 0x0},     {"1,,2", 0x3},  {"5", std::nullopt}, {"1-5", std::nullopt},
        {"1-2-3", std::nullopt},       {"1;2", std::nullopt}, {"a", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const Row &r : rows)
        EXPECT_EQ(read_link_depend_list(r.word), r.mask) << r.word;
}

// Each position is hex, a value with an optional mask after a slash; without the slash the mask is
// ff. In 1ff,b8/fc,,3/ the positions 0, 1 and 3 are given, hence 0xb: 1ff comes out as ff, and the
// empty mask of 3/ leaves both value and mask 0. A 0x prefix is refused.
TEST(QosWords, TosMaps)
{
    struct Row {
        const char *word;
        bool ok;
        uint32_t given;
        std::array<uint32_t, 8> value, mask;
    } rows[] = {
        {"10", true, 0x1, {0x10}, {0xff}},
        {"1ff,b8/fc,,3/", true, 0xb, {0xff, 0xb8, 0, 0}, {0xff, 0xfc, 0, 0}},
        {",,,,,,,a0/F0", true, 0x80, {0, 0, 0, 0, 0, 0, 0, 0xa0}, {0, 0, 0, 0, 0, 0, 0, 0xf0}},
        {"/", true, 0x1, {}, {}},
        {"", true, 0x0, {}, {}},
        {"1,2,3,4,5,6,7,8,9", false, 0, {}, {}},
        {"1/2/3", false, 0, {}, {}},
        {"0x10", false, 0, {}, {}},
        {"g", false, 0, {}, {}},
        {"123456789", false, 0, {}, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.word);
        auto m = read_tosmap(r.word);
        ASSERT_EQ(m.has_value(), r.ok);
        if (!r.ok)
            continue;
        EXPECT_EQ(m->given, r.given);
        EXPECT_EQ(m->value, r.value);
        EXPECT_EQ(m->mask, r.mask);
    }
}

// Lengths are raised to at least 1536 and rounded up to a multiple of 64. A unit is 64 bytes up to
// 262144, 128 up to 1048576 and 256 above, with the quotient rounded down: 262145 becomes 262208,
// and 262208 / 128 gives 2048.
TEST(QosWords, QueueLengthsRoundAndScale)
{
    struct Row {
        int64_t typed, length;
        uint32_t units;
        bool fits;
    } rows[] = {
        {1000, 1536, 24, true},          {-5, 1536, 24, true},
        {1537, 1600, 25, true},          {16384, 16384, 256, true},
        {262144, 262144, 4096, true},    {262145, 262208, 2048, true},
        {300000, 300032, 2344, true},    {1048576, 1048576, 8192, true},
        {1048577, 1048640, 4096, true},  {4194304, 4194304, 16384, true},
        {4194305, 4194368, 16384, false}, {5000000, 5000000, 19531, false},
    };
    for (const Row &r : rows) {
        QueueSize q = queue_size(r.typed);
        EXPECT_EQ(q.length, r.length) << r.typed;
        EXPECT_EQ(q.units, r.units) << r.typed;
        // Whether the size fits cannot be told from the units: 4194304 and 4194305 both give
        // 16384, yet only the first fits.
        EXPECT_EQ(q.fits, r.fits) << r.typed;
    }
}

// A single number fills both ends and leaves second false, so a caller can tell 100 from a typed
// range. The order is kept as typed, 100-80 is not swapped, and a dash with no number after it is
// refused.
TEST(QosWords, NumberRanges)
{
    struct Row {
        const char *word;
        bool ok;
        int32_t first, last;
        bool second;
    } rows[] = {
        {"100", true, 100, 100, false}, {"100-80", true, 100, 80, true}, {"10x", true, 10, 10, false},
        {"100-", false, 0, 0, false},   {"-", false, 0, 0, false},      {"x-5", false, 0, 0, false},
    };
    for (const Row &r : rows) {
        auto n = read_number_range(r.word);
        ASSERT_EQ(n.has_value(), r.ok) << r.word;
        if (r.ok) {
            EXPECT_EQ(n->first, r.first) << r.word;
            EXPECT_EQ(n->last, r.last) << r.word;
            EXPECT_EQ(n->second, r.second) << r.word;
        }
    }
}

} // namespace
} // namespace tarnconfig
