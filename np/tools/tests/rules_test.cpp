// The rule commands against the bridge database library and the simulated
// NP: the arguments land at their columns of the rule text line (proto in
// decimal), the translation's rule reaches the NP, and every refusal sends
// nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "npsim.h"
#include "support/golden.h"
#include "tarnfdb.h"

namespace {

using tarn::test::run_golden;
using tarn::test::run_program;

// The captured error text must begin with this line. The tests check it with rfind(..., 0), which
// yields 0 just when the match sits at the very start, so text after the line does not matter
// here.
const std::string kLocUsage =
    "USAGE : loc_rule <action> <dst_ip> <src_ip> <dst_port> <src_port> <proto> <tos> <loc_num> <offset>\n";
const std::string kPrefilterUsage =
    "USAGE : prefilter_rule <action> <dst_ip> <src_ip> <dst_port> <src_port> <proto> <tos> <prefil_num> <offset>\n";

// Copies the stored bytes into a typed rule with memcpy, so the simulator's storage needs no cast.
// The index i is not checked, so the caller first asserts nloc.
tarnfdb_loc_t loc_rule(int profile, uint32_t i)
{
    tarnfdb_loc_t r{};
    memcpy(&r, npsim_state()->cls.rules[profile].loc[i], sizeof r);
    return r;
}

TEST(RuleCommands, LocalRules)
{
    ASSERT_EQ(npsim_reset(), 0);
    // Without a database there is no descriptor.
    run_golden("loc_rule", {{{"high", "10.0.0.1", "-", "6", "80", "-", "-", "1", "0"}, 255,
                             "libtarnfdb: open_descriptor shmget fail\n", "Can't open libtarnfdb descriptor.\n"}});
    // This run has to stay below the case above, which expects the failure seen while no database
    // exists.
    ASSERT_EQ(run_program("tarninit", {}).status, 0);
    // A run without arguments yields the full usage text. It is kept as the expected error output
    // for the table's refusals over argument count and field length.
    const tarn::test::Result none = run_program("loc_rule", {});
    ASSERT_EQ(none.status, 255);
    ASSERT_EQ(none.err.rfind(kLocUsage, 0), 0u);
    const std::string &u = none.err;
    // One character longer than the longest accepted field below, which is 27 zeros plus "80", or
    // 29 characters.
    const std::string field30(30, '1');
    // Empties the trace after tarninit, so that the comparison at the end sees just what the
    // table's commands sent.
    npsim_trace_clear();
    // Each case gives arguments, exit status, standard output and standard error. The first four
    // succeed and the other ten are refused. The proto column follows C number prefixes: 0x11 is
    // 17, 017 is octal 15, and 09 fails because 9 is no octal digit.
    run_golden("loc_rule", {
        {{"high", "10.0.0.1", "-", "6", "80", "-", "-", "1", "0"}, 0, "1\n", ""},
        {{"low", "10.0.0.0/8", "-", "0x11", "53", "-", "-", "1", "2"}, 0, "1\n", ""},
        {{"low", "10.0.0.2", "-", "017", "-", "-", "-", "1", "3"}, 0, "1\n", ""},
        {{"low", "10.0.0.3", "-", "-", std::string(27, '0') + "80", "-", "-", "1", "4"}, 0, "1\n", ""},
        {{"high", "10.0.0.1"}, 255, "", u},
        {{"high", "10.0.0.1", "-", "6", "80", "-", "-", "1", "0", "x"}, 255, "", u},
        {{"medium", "10.0.0.1", "-", "6", "80", "-", "-", "1", "0"}, 255, "", "Action parameter error.\n"},
        {{"high", "10.0.0.1", "-", "09", "80", "-", "-", "1", "0"}, 255, "", "Illegal number string.\n"},
        {{"high", "10.0.0.1", "-", "tcp", "80", "-", "-", "1", "0"}, 255, "", "Illegal number string.\n"},
        {{"high", "10.0.0.1", "-", "0x", "80", "-", "-", "1", "0"}, 255, "", "Illegal number string.\n"},
        {{"high", "10.0.0.1", "-", "-6", "80", "-", "-", "1", "0"}, 255, "", "Illegal number string.\n"},
        {{"high", "10.0.0.1", field30, "6", "80", "-", "-", "1", "1"}, 255, "", u},
        {{"high", "10.0.0.1", "-", "6", "80", "-", field30, "1", "1"}, 255, "", u},
        {{"high", "10.0.0.1", "-", "6", "80", "-", "-", "1", "16"}, 255, "", "linedata_to_param_loc() error.\n"},
    });
    // Index 1 is the loc_num typed in the cases. The offsets 0, 2, 3 and 4 end up packed at
    // indexes 0 to 3, and asserting the count first keeps the four reads below within the stored
    // rules.
    const npsim_rule_profile_t &p = npsim_state()->cls.rules[1];
    ASSERT_EQ(p.nloc, 4u);
    const tarnfdb_loc_t a = loc_rule(1, 0), b = loc_rule(1, 1), c = loc_rule(1, 2), d = loc_rule(1, 3);
    EXPECT_EQ(a.action, 1);
    // A column given as "-" leaves its flag clear, so src_ip, src_port and tos are absent from the
    // mask.
    EXPECT_EQ(a.flags, TARNFDB_LOC_M_PROTO | TARNFDB_LOC_M_DST_IP | TARNFDB_LOC_M_DST_PORT);
    EXPECT_EQ(a.proto, 6);  // proto and dst_port are read in that order
    EXPECT_EQ(a.dst_port, 80);
    EXPECT_EQ(a.dst_ip, 0x0A000001u);
    EXPECT_EQ(b.action, 0);
    EXPECT_EQ(b.proto, 17);
    // The /8 prefix keeps the top eight bits, hence 0xFF000000.
    EXPECT_EQ(b.dst_ip_mask, 0xFF000000u);
    EXPECT_EQ(c.proto, 15);
    // The destination port was "-" in this case, so its flag is missing here.
    EXPECT_EQ(c.flags, TARNFDB_LOC_M_PROTO | TARNFDB_LOC_M_DST_IP);
    // A field of 29 characters still ends before the next column.
    EXPECT_EQ(d.dst_port, 80);
    EXPECT_EQ(d.flags & TARNFDB_LOC_M_PROTO, 0);
    // Only the four rules went out: line 0 removed the profile's rules first.
    std::vector<std::string> sent;
    char buf[NPSIM_TRACE_TEXT];
    // The command name has 11 characters and a space follows at index 11. Searching from 12 finds
    // the space after the profile number, so "rem_loc_act 1 ..." is cut to "rem_loc_act 1".
    for (uint32_t i = 0; i < npsim_trace_count(); ++i)
        if (npsim_trace_get(i, buf, sizeof buf) == 0)
            sent.push_back(std::string(buf).substr(0, std::string(buf).find(' ', 12)));
    EXPECT_EQ(sent, (std::vector<std::string>{"rem_loc_act 1", "add_loc_act 1", "add_loc_act 1", "add_loc_act 1",
                                              "add_loc_act 1"}));
}

TEST(RuleCommands, PrefilterRules)
{
    // Clears what the test before left in the simulator, so the rule count below starts from
    // nothing.
    ASSERT_EQ(npsim_reset(), 0);
    ASSERT_EQ(run_program("tarninit", {}).status, 0);
    const tarn::test::Result none = run_program("prefilter_rule", {});
    ASSERT_EQ(none.status, 255);
    ASSERT_EQ(none.err.rfind(kPrefilterUsage, 0), 0u);
    const std::string &u = none.err;
    // Offset 128 is accepted and 129 refused, which pins the upper limit. The last case leaves out
    // the offset and gets the usage text.
    run_golden("prefilter_rule", {
        {{"deny", "10.0.0.0/8", "192.168.1.1", "17", "53", "1024-2047", "-", "4", "0"}, 0, "1\n", ""},
        {{"accept", "-", "192.168.1.2", "0x6", "-", "-", "8-15", "4", "128"}, 0, "1\n", ""},
        {{"accept", "-", "-", "-", "-", "-", "-", "4", "129"}, 255, "", "linedata_to_param_prefilter() error.\n"},
        {{"allow", "-", "-", "-", "-", "-", "-", "4", "1"}, 255, "", "Action parameter error.\n"},
        {{"deny", std::string(30, '9'), "-", "-", "-", "-", "-", "4", "1"}, 255, "", u},
        {{"deny", "-", "-", "-", "-", "-", "-", "4"}, 255, "", u},
    });
    // Profile 4 comes from the prefil_num column. The two accepted rules sit at indexes 0 and 1
    // although the second was typed with offset 128.
    const npsim_rule_profile_t &p = npsim_state()->cls.rules[4];
    ASSERT_EQ(p.nprefilter, 2u);
    tarnfdb_prefilter_t a, b;
    memcpy(&a, p.prefilter[0], sizeof a);
    memcpy(&b, p.prefilter[1], sizeof b);
    EXPECT_EQ(a.deny, 1u);
    EXPECT_EQ(a.flags, uint32_t(TARNFDB_PF_M_DST_IP | TARNFDB_PF_M_SRC_IP | TARNFDB_PF_M_PROTO | TARNFDB_PF_M_DST_PORT |
                                TARNFDB_PF_M_SRC_PORT));
    EXPECT_EQ(a.proto.low, 17);
    EXPECT_EQ(a.dst_port.low, 53);
    // The typed range 1024-2047 is split into its two ends.
    EXPECT_EQ(a.src_port.low, 1024);
    EXPECT_EQ(a.src_port.high, 2047);
    EXPECT_EQ(a.dst_ip.mask, 0xFF000000u);
    // The word accept is stored as deny 0; there is no separate action field checked here.
    EXPECT_EQ(b.deny, 0u);
    EXPECT_EQ(b.flags, uint32_t(TARNFDB_PF_M_SRC_IP | TARNFDB_PF_M_PROTO | TARNFDB_PF_M_TOS));
    EXPECT_EQ(b.proto.low, 6);
    EXPECT_EQ(b.tos.high, 15);
}

}  // namespace
