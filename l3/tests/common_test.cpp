// What the L3 programs share: vif names, the NP-port map, the command text
// and running a script without a shell.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "l3/l3util.h"

namespace {

// The edges are 255, the last number taken, and 256, the first refused. A leading zero is
// accepted, but anything after the digits, such as ".100", refuses the whole name.
TEST(VifNumber, OnlyVifAndADecimalNumberUpTo255)
{
    const struct {
        const char *name;
        int number;
    } rows[] = {{"vif0", 0},    {"vif3", 3},     {"vif255", 255}, {"vif256", -1}, {"vif300", -1},
                {"vif", -1},    {"vif3.100", -1}, {"vifx", -1},   {"eth0", -1},   {"vif03", 3},
                {"VIF3", -1},   {"vif-1", -1}};
    for (const auto &r : rows)
        EXPECT_EQ(l3::vif_number(r.name), r.number) << r.name;
}

// The rows fix both ends of two ranges: ports 1 to 10 keep their number, 11 to 74 gain 90 (12
// gives 102), and 0 or 75 and above have none.
TEST(BridgePort, OfNpPort)
{
    const int rows[][2] = {{0, -1}, {1, 1}, {10, 10}, {11, 101}, {12, 102}, {74, 164}, {75, -1}, {255, -1}};
    for (const auto &r : rows)
        EXPECT_EQ(l3::bridge_port_of_npport(r[0]), r[1]) << r[0];
}

TEST(VifBridgePort, ANameWithoutAVifNumberHasNone)
{
    l3::VifFail fail;
    int err;
    EXPECT_EQ(l3::vif_bridge_port("vif300", fail, err), -1);
    EXPECT_EQ(fail, l3::VifFail::name);
}

// Eight bytes leave room for seven characters and the terminator, hence "/a/b ad".
TEST(CommandText, WordsJoinedBySingleBlanksAndCut)
{
    const char *argv[] = {"/a/b", "add", "x", nullptr};
    char buf[64];
    l3::command_text(argv, buf, sizeof buf);
    EXPECT_STREQ(buf, "/a/b add x");
    char small[8];
    l3::command_text(argv, small, sizeof small);
    EXPECT_STREQ(small, "/a/b ad");
}

// The second "sh" becomes $0, so the word with the semicolon and dollar arrives as $1.
TEST(Run, TheWordsReachTheProgramWithoutAShellAndTheStatusCounts)
{
    const char *ok[] = {"/bin/sh", "-c", "test \"$1\" = 'a;b $x'", "sh", "a;b $x", nullptr};
    EXPECT_EQ(l3::run(ok, false), 0);
    const char *fails[] = {"/bin/false", nullptr};
    EXPECT_EQ(l3::run(fails, false), -1);
    const char *missing[] = {"/nonexistent/program", nullptr};
    EXPECT_EQ(l3::run(missing, false), -1);
}

TEST(Classify, OtherNamesThanVifAreLeftAlone)
{
    EXPECT_EQ(do_set_local_classify(1, "eth0", "10.0.0.0/8", 1, 1), 0);
}

} // namespace
