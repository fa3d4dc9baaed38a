// The maintenance types of counters and the 64-bit extension rules.

#include <gtest/gtest.h>

#include "perfmon.h"

namespace {

TEST(Mtype, Resolution)
{
    struct Row {
        const char *group, *statistic, *index;
        int mtype;
    } rows[] = {
        {"ether", "inoctets", "1", 1},   {"ether", "outoctets", "2", 1},
        {"ether", "inoctets", "3", 2},   {"ether", "inoctets", "0", 2},
        {"ether", "inoctets", "-4", 2},  {"ether", "inoctets", "x", -1},
        {"ether", "inrate", "1", 6},     {"ether", "outrate", "4", 7},
        {"portvlan", "inoctets", "5:office", 3}, {"portvlan", "outrate", "5:office", 8},
        {"classify", "inoctets", "5/1", 4}, {"classify", "inrate", "5/1", 9},
        {"class", "outoctets", "1/2/3", 5}, {"class", "outrate", "1/2/3", 10},
        {"class", "xratey", "", 10},     {"stream", "outoctets", "1", -1},
        {"Ether", "inoctets", "1", -1},
    };
    for (const Row &r : rows)
        EXPECT_EQ(libsmtnce_get_mtntype(r.group, r.statistic, r.index), r.mtype)
            << r.group << " " << r.statistic << " " << r.index;
    EXPECT_STREQ(libsmtnce_mtype_name(4), "OV2CLASSIFY");
    EXPECT_EQ(libsmtnce_mtype_name(11), nullptr);
}

struct RuleRow {
    int bits;
    uint32_t low, high, raw;
    uint32_t want_low, want_high;
};

TEST(Extension, PlainRules)
{
    const RuleRow rows[] = {
        {32, 0xFFFFFFF0u, 0, 0x10, 0x10, 1},
        {32, 5, 7, 9, 9, 7},
        {32, 9, 7, 9, 9, 7},
        {31, 0x7FFFFFF0u, 0, 0x10, 0x80000010u, 0},
        {31, 0x80000010u, 0, 0x5, 0x5, 1},
        {31, 0x80000010u, 3, 0x20, 0x80000020u, 3},
        {31, 0x10, 0, 0x80000020u, 0x20, 0},  // the hardware has 31 bits
        {31, 0x7FFFFF00u, 0, 0x100, 0x80000100u, 0},
    };
    for (const RuleRow &r : rows) {
        smtnce_sample_t s = {};
        s.low = r.low;
        s.high = r.high;
        if (r.bits == 31)
            libsmtnce_ovtype1_octet_mainte(&s, r.raw);
        else
            libsmtnce_ovtype2_octet_mainte(&s, r.raw);
        EXPECT_EQ(s.low, r.want_low) << r.bits << " " << r.low << " " << r.raw;
        EXPECT_EQ(s.high, r.want_high) << r.bits << " " << r.low << " " << r.raw;
    }
}

TEST(Extension, WrapOrReset)
{
    struct Row {
        int bits;
        uint32_t low, sec, raw, now;  // the sample's reading at `sec`, the new one at `now`
        uint32_t want_low, want_high;
        unsigned marks;
    } rows[] = {
        // 0x200 octets in 8 s: a wrap.
        {31, 0x7FFFFF00u, 100, 0x100, 108, 0x80000100u, 0, 0},
        {32, 0xFFFFFF00u, 100, 0x100, 130, 0x100, 1, 0},
        // Down by nearly the whole range within one second: more than
        // 1 Gb/s, so the counter was reset.
        {32, 0x80000000u, 100, 5, 101, 5, 0, SMTNCE_SAMPLE_RESET},
        {31, 0x40000000u, 100, 5, 101, 5, 0, SMTNCE_SAMPLE_RESET},
        // At most 125,000,000 bytes a second plus one second's worth.
        {32, 0xFFFFFFFFu - 249999999u, 100, 0, 101, 0, 1, 0},
        {32, 0xFFFFFFFFu - 250000000u, 100, 0, 101, 0, 0, SMTNCE_SAMPLE_RESET},
        // A reading older than the wrap time at 1 Gb/s.
        {31, 10, 100, 20, 118, 20, 0, SMTNCE_SAMPLE_WRAP_MAYBE_MISSED},
        {31, 10, 100, 20, 117, 20, 0, 0},
        {32, 10, 100, 20, 135, 20, 0, SMTNCE_SAMPLE_WRAP_MAYBE_MISSED},
        {32, 10, 100, 20, 134, 20, 0, 0},
        // No reading before: the plain rule.
        {32, 0, 0, 77, 500, 77, 0, 0},
    };
    for (const Row &r : rows) {
        smtnce_sample_t s = {};
        s.low = r.low;
        s.sec = r.sec;
        unsigned marks = libsmtnce_octet_mainte_checked(&s, r.raw, r.bits, r.now, 0);
        EXPECT_EQ(s.low, r.want_low) << r.bits << " " << r.low << " " << r.raw << " " << r.now;
        EXPECT_EQ(s.high, r.want_high) << r.bits << " " << r.low << " " << r.raw << " " << r.now;
        EXPECT_EQ(marks, r.marks) << r.bits << " " << r.low << " " << r.raw << " " << r.now;
    }
}

TEST(Keys, SegmentKeys)
{
    EXPECT_EQ(libsmtnce_getshmkey(0), 0x6D746E00);
    EXPECT_EQ(libsmtnce_getshmkey(10), 0x6D746E0A);
}

}  // namespace
