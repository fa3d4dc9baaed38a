// The match-field readers as tables of inputs, and the protocol database.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tarn/matchfield.h"
#include "tarn/protocols.h"

using tarn::MatchRange;

namespace {

struct Case {
    const char *text;
    bool used;
    uint32_t low, high, mask;
    bool range;
};

void check(const Case &c, std::optional<MatchRange> got)
{
    // A failed ASSERT leaves only check(), so the caller's loop goes on with the next row. Fields
    // that a refused row omits are zero and are not compared.
    ASSERT_EQ(got.has_value(), c.used) << c.text;
    if (!got)
        return;
    EXPECT_EQ(got->low, c.low) << c.text;
    EXPECT_EQ(got->high, c.high) << c.text;
    EXPECT_EQ(got->mask, c.mask) << c.text;
    EXPECT_EQ(got->range, c.range) << c.text;
}

} // namespace

TEST(MatchField, Ipv4)
{
    const Case cases[] = {
        {"10.1.2.3", true, 0x0A010203, 0x0A010203, 0xFFFFFFFF, false},
        {"10.0.0.0/8", true, 0x0A000000, 0x0A000000, 0xFF000000, false},
        {"10.1.2.3/8", true, 0x0A000000, 0x0A000000, 0xFF000000, false},  // masked
        {"10.0.0.1-10.0.0.9", true, 0x0A000001, 0x0A000009, 0xFFFFFFFF, true},
        {"10.0.1.0-10.0.9.0/16", true, 0x0A000000, 0x0A000000, 0xFFFF0000, true},
        {"1.2.3.4/0", true, 0, 0, 0, false},
        {"1.2.3.4/32", true, 0x01020304, 0x01020304, 0xFFFFFFFF, false},
        {"10.1.2.3/33", false},
        {"10.0.0.9-10.0.0.1", false},  // low above high
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4x", false},
        {"-", false},
        {"", false},
    };
    for (const Case &c : cases)
        check(c, tarn::read_ipv4_match(c.text));
}

TEST(MatchField, Numbers)
{
    struct Row {
        tarn::NumberField field;
        Case c;
    };
    // Base, greatest value, full mask and a flag. The flag is false for etype, which refuses "-5"
    // where kMatch8 reads 0 to 5.
    const tarn::NumberField cos{10, 7, 0xFF, true};
    const tarn::NumberField vid{10, 4095, 0xFFFF, true};
    const tarn::NumberField etype{16, 0xFFFF, 0xFFFF, false};
    // The value is masked first and limited afterwards: 300 & 0xFF is 44, but 5000 passes vid's
    // mask unchanged and then drops to 4095. The part after the slash is hexadecimal in decimal
    // fields too: 100-200/f0 gives 0x64 & 0xF0 = 96 and 0xC8 & 0xF0 = 192.
    const Row rows[] = {
        {tarn::kMatch8, {"6", true, 6, 6, 0xFF, false}},
        {tarn::kMatch8, {"6/f0", true, 0, 0, 0xF0, false}},
        {tarn::kMatch8, {"100-200", true, 100, 200, 0xFF, true}},
        {tarn::kMatch8, {"100-200/f0", true, 96, 192, 0xF0, true}},
        {tarn::kMatch8, {"-5", true, 0, 5, 0xFF, true}},
        {tarn::kMatch8, {"200-100", false}},
        {tarn::kMatch8, {"8-4", false}},
        {tarn::kMatch8, {"300", true, 44, 44, 0xFF, false}},   // masked before clamping
        {tarn::kMatch8, {"6/1ff", true, 6, 6, 0xFF, false}},   // mask cut to the field
        {tarn::kMatch8, {"-", false}},
        {tarn::kMatch8, {"tcp", false}},
        {tarn::kMatch8, {"6x", false}},
        {cos, {"9", true, 7, 7, 0xFF, false}},
        {tarn::kMatch16, {"80", true, 80, 80, 0xFFFF, false}},
        {tarn::kMatch16, {"1024-65535", true, 1024, 65535, 0xFFFF, true}},
        {tarn::kMatch16, {"70000", true, 4464, 4464, 0xFFFF, false}},
        {tarn::kMatch16, {"-5", true, 0, 5, 0xFFFF, true}},
        {vid, {"5000", true, 4095, 4095, 0xFFFF, false}},
        {etype, {"0800", true, 0x800, 0x800, 0xFFFF, false}},
        {etype, {"8100-88a8", true, 0x8100, 0x88A8, 0xFFFF, true}},
        {etype, {"86dd/ff00", true, 0x8600, 0x8600, 0xFF00, false}},
        {etype, {"-5", false}},
    };
    for (const Row &r : rows)
        check(r.c, tarn::read_number_match(r.c.text, r.field));
}

TEST(MatchField, ValueAndMask)
{
    // Both parts are hexadecimal, and without a slash the mask is all 32 bits. 0x1234 & 0xFF gives
    // 0x34; a slash with nothing after it is refused, not taken as a full mask.
    const Case cases[] = {
        {"ff", true, 0xFF, 0xFF, 0xFFFFFFFF, false},
        {"1234/ff", true, 0x34, 0x34, 0xFF, false},
        {"x", false},
        {"12/", false},
    };
    for (const Case &c : cases)
        check(c, tarn::read_value_mask(c.text));
}

TEST(Protocols, NamesAndNumbers)
{
    const std::string path = testing::TempDir() + "protocols";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Tabs and spaces both separate the columns, and the third one is an alias, which is how "UDP"
    // finds 17.
    fputs("# protocols\nip\t0\tIP\t\t# internet protocol\ntcp\t6\tTCP\nudp 17 UDP\n", f);
    fclose(f);
    tarn::set_protocols_file(path.c_str());
    EXPECT_EQ(tarn::protocol_number("tcp"), 6);
    EXPECT_EQ(tarn::protocol_number("UDP"), 17);
    EXPECT_EQ(tarn::protocol_number("internet"), std::nullopt);  // a comment
    EXPECT_EQ(tarn::protocol_number("6"), std::nullopt);
    char name[16];
    EXPECT_TRUE(tarn::protocol_name(6, name, sizeof name));
    EXPECT_STREQ(name, "tcp");
    EXPECT_FALSE(tarn::protocol_name(99, name, sizeof name));
    // The setting belongs to no object, so it is undone before path ends and other tests run.
    tarn::set_protocols_file(nullptr);
}
