// The statistics queries against the counters the simulated NP keeps: each
// family answers the words set for its key (zeros for a key never set), the
// octet forms read the same words, numbers that are no key are refused,
// clear_statis zeroes the families of its mask, and `npsim counter` sets
// and prints the words.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "npc.h"
#include "npsim.h"
#include "support/program.h"

namespace {

class Statis : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(npsim_reset(), 0);
        h = npc_init();
        ASSERT_NE(h, nullptr);
        h->channel = 1;
        h->seq = 0;
    }
    void TearDown() override
    {
        // Frees the last command sent, which send keeps instead of freeing. The pointer is still
        // null when a test stops before its first send.
        npc_cmdNFreeB(cmd);
        npc_release(h);
    }

    // Sends `c` (kept in `cmd` for the decoders) and answers its reply status.
    int send(npc_cmd_t *c)
    {
        // The previous command lives until the next send, so a test can run several decoders on
        // one reply. What a decoder handed out is read before the next send, not after it.
        npc_cmdNFreeB(cmd);
        cmd = c;
        EXPECT_NE(c, nullptr);
        // 1000 stands for a call that failed outright, which keeps it apart from the reply
        // statuses 0 and -1 that the tests expect.
        return npc_call(h, 0, c, nullptr, 0) == 0 ? npc_status(c) : 1000;
    }

    static std::string last_trace()
    {
        char buf[NPSIM_TRACE_TEXT];
        return npsim_trace_get(npsim_trace_count() - 1, buf, sizeof buf) == 0 ? buf : "<none>";
    }

    // Sets a key's words to base, base + 1, ...
    static void fill(int family, std::vector<int32_t> keys, uint32_t base)
    {
        // The width comes from the simulator, so every word of the key is set and word i holds
        // base + i. The tests below rely on this: the difference between a field's value and the
        // base is the field's position among the key's words.
        std::vector<uint32_t> w(static_cast<size_t>(npsim_counter_width(family)));
        std::iota(w.begin(), w.end(), base);
        ASSERT_EQ(npsim_counter_set(family, keys.data(), w.data(), static_cast<int>(w.size())), 0);
    }

    npc_handle_t *h = nullptr;
    npc_cmd_t *cmd = nullptr;
};

TEST_F(Statis, EthernetPortsAnswerTheirWordsAndTheOctetPairs)
{
    // With base 100, outOctets is word 0 (100), inOctets word 9 (109) and inJabber word 20 (120).
    fill(NPSIM_CNT_ETHER, {2}, 100);
    const npc_ph_statis_t *ph = nullptr;
    ASSERT_EQ(send(npc_mk_get_ph_statis(2)), 0);
    EXPECT_EQ(last_trace(), "get_ph_statis 2 -> ok");
    ASSERT_EQ(npc_rd_get_ph_statis(cmd, &ph), 0);
    EXPECT_EQ(ph->outOctets, 100u);
    EXPECT_EQ(ph->inOctets, 109u);
    EXPECT_EQ(ph->inJabber, 120u);

    ASSERT_EQ(send(npc_mk_get_ph_statis(3)), 0);  // never set
    ASSERT_EQ(npc_rd_get_ph_statis(cmd, &ph), 0);
    EXPECT_EQ(ph->outOctets, 0u);
    EXPECT_EQ(ph->inJabber, 0u);

    const npc_octet_pair_t *pairs = nullptr;
    int n = 0;
    // The arguments are the first port and the number of ports, so pairs[1] belongs to port 2, the
    // one that was filled. A pair picks words 9 and 0 out of the port's full set, hence 109 and
    // 100 again.
    ASSERT_EQ(send(npc_mk_get_ph_statis_octet(1, 4)), 0);
    EXPECT_EQ(last_trace(), "get_ph_statis_octet 1 4 -> ok");
    ASSERT_EQ(npc_rd_get_ph_statis_octet(cmd, &pairs, &n), 0);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(pairs[1].inOctets, 109u);
    EXPECT_EQ(pairs[1].outOctets, 100u);
    EXPECT_EQ(pairs[0].inOctets, 0u);
    ASSERT_EQ(send(npc_mk_get_ph_statis_octet(2, 1)), 0);
    ASSERT_EQ(npc_rd_get_ph_statis_octet(cmd, &pairs, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(pairs[0].inOctets, 109u);
}

TEST_F(Statis, BridgePortsGiveTheirBlockAndEightClasses)
{
    // With base 1, word i holds i + 1. The port's own block takes ten words (1 to 10), then come
    // eight classes of three words each. Class k starts at 11 + 3k, so the last word of class 7 is
    // 11 + 21 + 2 = 34.
    fill(NPSIM_CNT_PORT, {101}, 1);
    const npc_port_statis_t *p = nullptr;
    const npc_class_statis_t *cls = nullptr;
    ASSERT_EQ(send(npc_mk_get_port_statis(101)), 0);
    ASSERT_EQ(npc_rd_get_port_statis(cmd, &p, &cls), 0);
    EXPECT_EQ(p->inDisable, 1u);
    EXPECT_EQ(p->otherVlanOutDiscards, 10u);
    EXPECT_EQ(cls[0].inOctets, 11u);
    EXPECT_EQ(cls[7].inDiscards, 34u);
    const uint32_t *oct = nullptr;
    ASSERT_EQ(send(npc_mk_get_port_statis_octet(101)), 0);
    ASSERT_EQ(npc_rd_get_port_statis_octet(cmd, &oct), 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(oct[k], 11u + 3 * k);
    // Port 164 is a valid key that was never set, so it answers zeros; 165 is refused in the table
    // further down.
    ASSERT_EQ(send(npc_mk_get_port_statis(164)), 0);
    ASSERT_EQ(npc_rd_get_port_statis(cmd, &p, &cls), 0);
    EXPECT_EQ(cls[7].inDiscards, 0u);
}

TEST_F(Statis, PortVlanPairsStreamsInterfacesAndMeminfo)
{
    // This family's key is made of two numbers. Its six words run from 60 to 65: inOctets is word
    // 0, outOctets word 3 and outDiscards word 5.
    fill(NPSIM_CNT_PV, {10, 5}, 60);
    const npc_pv_statis_t *pv = nullptr;
    ASSERT_EQ(send(npc_mk_get_pv_statis(10, 5)), 0);
    EXPECT_EQ(last_trace(), "get_pv_statis 10 5 -> ok");
    ASSERT_EQ(npc_rd_get_pv_statis(cmd, &pv), 0);
    EXPECT_EQ(pv->inOctets, 60u);
    EXPECT_EQ(pv->outDiscards, 65u);
    const npc_octet_pair_t *pair = nullptr;
    ASSERT_EQ(send(npc_mk_get_pv_statis_octet(10, 5)), 0);
    ASSERT_EQ(npc_rd_get_pv_statis_octet(cmd, &pair), 0);
    EXPECT_EQ(pair->inOctets, 60u);
    EXPECT_EQ(pair->outOctets, 63u);
    ASSERT_EQ(send(npc_mk_get_pv_statis(10, 6)), 0);  // another port: never set
    ASSERT_EQ(npc_rd_get_pv_statis(cmd, &pv), 0);
    EXPECT_EQ(pv->inOctets, 0u);

    // Each of the eight classes takes ten words: flags at 0, outOctets at 1 and the discards of
    // color 2 at 9. For class 7 that gives 1000 + 70 + 9 = 1079, and its octet word is 1000 + 70 +
    // 1 = 1071.
    fill(NPSIM_CNT_STREAM, {512}, 1000);
    const npc_stream_class_statis_t *sc = nullptr;
    ASSERT_EQ(send(npc_mk_get_stream_statis(512)), 0);
    EXPECT_EQ(last_trace(), "get_stream_statis 512 -> ok");
    ASSERT_EQ(npc_rd_get_stream_statis(cmd, &sc), 0);
    EXPECT_EQ(sc[0].flags, 1000u);
    EXPECT_EQ(sc[0].outOctets, 1001u);
    EXPECT_EQ(sc[0].color[2].discards, 1009u);
    EXPECT_EQ(sc[7].color[2].discards, 1079u);
    const uint32_t *oct = nullptr;
    ASSERT_EQ(send(npc_mk_get_stream_statis_octet(512)), 0);
    ASSERT_EQ(npc_rd_get_stream_statis_octet(cmd, &oct), 0);
    EXPECT_EQ(oct[0], 1001u);
    EXPECT_EQ(oct[7], 1071u);

    fill(NPSIM_CNT_L3, {64}, 7);
    const npc_l3_statis_t *l3 = nullptr;
    ASSERT_EQ(send(npc_mk_get_l3_statis(64)), 0);
    ASSERT_EQ(npc_rd_get_l3_statis(cmd, &l3), 0);
    EXPECT_EQ(l3->inFrames, 7u);
    EXPECT_EQ(l3->outDiscards, 10u);

    const npc_fb_pool_t *pools = nullptr;
    ASSERT_EQ(send(npc_mk_get_fb_meminfo(0)), 0);
    EXPECT_EQ(last_trace(), "get_fb_meminfo 0 -> ok");
    // This decoder returns the status word of the reply, not just success or failure. The 0 here
    // is the unset counter word, and after the fill below the same call returns 3.
    EXPECT_EQ(npc_rd_get_fb_meminfo(cmd, &pools), 0);
    ASSERT_NE(pools, nullptr);
    EXPECT_EQ(pools[1].maxBlocks, 0u);
    // Meminfo has no key, so the key list is empty. Word 0 is the status (3), pools[0].blockBase
    // is word 1 (4) and pools[1].maxAllocated is word 12 (15), the last of thirteen.
    fill(NPSIM_CNT_MEMINFO, {}, 3);  // status 3, then the pools
    ASSERT_EQ(send(npc_mk_get_fb_meminfo(0)), 0);
    EXPECT_EQ(npc_rd_get_fb_meminfo(cmd, &pools), 3);
    EXPECT_EQ(pools[0].blockBase, 4u);
    EXPECT_EQ(pools[1].maxAllocated, 15u);
}

// Numbers that are no key of their family are refused, and their decoders
// hand back nothing.
TEST_F(Statis, NumbersOutsideTheFamiliesAreRefused)
{
    // Each row holds a function that makes the command, not the command itself, because send takes
    // the command over and frees it at the next send. The rows include numbers next to accepted
    // ones, such as 165 after 164 and 65 after 64, and a range that starts validly but runs past
    // the end: ports 2 to 5, where 5 is no key.
    struct Row {
        npc_cmd_t *(*make)();
        const char *line;
    } rows[] = {
        {[] { return npc_mk_get_ph_statis(5); }, "get_ph_statis 5 -> bad status"},
        {[] { return npc_mk_get_ph_statis(0); }, "get_ph_statis 0 -> bad status"},
        {[] { return npc_mk_get_ph_statis_octet(2, 4); }, "get_ph_statis_octet 2 4 -> bad status"},
        {[] { return npc_mk_get_ph_statis_octet(0, 1); }, "get_ph_statis_octet 0 1 -> bad status"},
        {[] { return npc_mk_get_port_statis(11); }, "get_port_statis 11 -> bad status"},
        {[] { return npc_mk_get_port_statis_octet(165); }, "get_port_statis_octet 165 -> bad status"},
        {[] { return npc_mk_get_pv_statis(8192, 5); }, "get_pv_statis 8192 5 -> bad status"},
        {[] { return npc_mk_get_pv_statis_octet(10, 100); }, "get_pv_statis_octet 10 100 -> bad status"},
        {[] { return npc_mk_get_stream_statis(1024); }, "get_stream_statis 1024 -> bad status"},
        {[] { return npc_mk_get_stream_statis_octet(-1); }, "get_stream_statis_octet -1 -> bad status"},
        {[] { return npc_mk_get_l3_statis(65); }, "get_l3_statis 65 -> bad status"},
        {[] { return npc_mk_get_l3_statis(0); }, "get_l3_statis 0 -> bad status"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        // The call goes through and the NP answers -1; a failed call would give 1000 instead.
        EXPECT_EQ(send(r.make()), -1);
        EXPECT_EQ(npc_rd_err(cmd), NPC_ERR_ARG);
        EXPECT_EQ(last_trace(), r.line);
    }
    // The pointer starts out non-null so that the null afterwards proves the decoder wrote it. cmd
    // still holds the last row's get_l3_statis 0, so this decoder meets its own command and fails
    // only because the command was refused.
    const npc_l3_statis_t *l3 = reinterpret_cast<const npc_l3_statis_t *>(1);
    EXPECT_EQ(npc_rd_get_l3_statis(cmd, &l3), -1);
    EXPECT_EQ(l3, nullptr);
    const npc_ph_statis_t *ph = nullptr;
    EXPECT_EQ(npc_rd_get_ph_statis(cmd, &ph), -1);  // not its own command
}

TEST_F(Statis, ClearZeroesTheFamiliesOfItsMask)
{
    // One word per key is enough for this test: each family gets 9 in word 0, and a later read
    // shows whether the clear reached it.
    const int32_t pv[2] = {10, 5}, l3 = 1, e = 1, p = 1, s = 0;
    const uint32_t w = 9;
    ASSERT_EQ(npsim_counter_set(NPSIM_CNT_ETHER, &e, &w, 1), 0);
    ASSERT_EQ(npsim_counter_set(NPSIM_CNT_PORT, &p, &w, 1), 0);
    ASSERT_EQ(npsim_counter_set(NPSIM_CNT_PV, pv, &w, 1), 0);
    ASSERT_EQ(npsim_counter_set(NPSIM_CNT_STREAM, &s, &w, 1), 0);
    ASSERT_EQ(npsim_counter_set(NPSIM_CNT_L3, &l3, &w, 1), 0);
    ASSERT_EQ(npsim_counter_set(NPSIM_CNT_MEMINFO, nullptr, &w, 1), 0);
    // The lambda returns a value, so it uses EXPECT; the ASSERT macros need a function returning
    // void.
    auto first = [](int family, const int32_t *keys) {
        uint32_t out[1] = {};
        EXPECT_GT(npsim_counter_get(family, keys, out, 1), 0);
        return out[0];
    };
    // The two mask bits together make the 0x14 in the trace. Families outside the mask have to
    // keep their 9.
    ASSERT_EQ(send(npc_mk_clear_statis(NPC_STATIS_PV | NPC_STATIS_L3)), 0);
    EXPECT_EQ(last_trace(), "clear_statis 0x14 -> ok");
    EXPECT_EQ(first(NPSIM_CNT_PV, pv), 0u);
    EXPECT_EQ(first(NPSIM_CNT_L3, &l3), 0u);
    EXPECT_EQ(first(NPSIM_CNT_ETHER, &e), 9u);
    EXPECT_EQ(first(NPSIM_CNT_STREAM, &s), 9u);
    // Bits that name no family do not make the command fail. Even with every bit set, the meminfo
    // words stay as they were.
    ASSERT_EQ(send(npc_mk_clear_statis(0xFFFFFFFFu)), 0);
    EXPECT_EQ(last_trace(), "clear_statis 0xffffffff -> ok");
    EXPECT_EQ(first(NPSIM_CNT_ETHER, &e), 0u);
    EXPECT_EQ(first(NPSIM_CNT_PORT, &p), 0u);
    EXPECT_EQ(first(NPSIM_CNT_STREAM, &s), 0u);
    EXPECT_EQ(first(NPSIM_CNT_MEMINFO, nullptr), 9u);  // no family of the mask
}

TEST_F(Statis, FaultsArmByTheQueryNames)
{
    // Each fault is armed for one send. NPSIM_FAULT_CALL makes npc_call itself fail, seen as 1000,
    // while NPSIM_FAULT_STATUS lets the call through with a -1 reply and NPC_ERR_REFUSED. The last
    // send shows that the query works again once its fault is used up.
    ASSERT_EQ(npsim_fault("get_stream_statis", 1, NPSIM_FAULT_CALL), 0);
    ASSERT_EQ(npsim_fault("clear_statis", 1, NPSIM_FAULT_STATUS), 0);
    EXPECT_EQ(send(npc_mk_get_stream_statis(512)), 1000);
    EXPECT_EQ(last_trace(), "get_stream_statis 512 -> call failed");
    EXPECT_EQ(send(npc_mk_clear_statis(8)), -1);
    EXPECT_EQ(last_trace(), "clear_statis 0x8 -> bad status");
    EXPECT_EQ(npc_rd_err(cmd), NPC_ERR_REFUSED);
    EXPECT_EQ(send(npc_mk_get_stream_statis(512)), 0);
}

TEST_F(Statis, PairsTakeSlotsUntilTheTableIsFull)
{
    // A new pair takes a slot when it is first set, and the loop uses up all NPSIM_PV_PAIRS of
    // them with pairs that differ in their first number. One more new pair is then refused, but a
    // pair that already has a slot can still be written.
    const uint32_t w = 1;
    int32_t k[2] = {0, 1};
    for (int i = 0; i < NPSIM_PV_PAIRS; ++i) {
        k[0] = i;
        ASSERT_EQ(npsim_counter_set(NPSIM_CNT_PV, k, &w, 1), 0);
    }
    k[0] = NPSIM_PV_PAIRS;
    EXPECT_EQ(npsim_counter_set(NPSIM_CNT_PV, k, &w, 1), -1);
    k[0] = 3;
    EXPECT_EQ(npsim_counter_set(NPSIM_CNT_PV, k, &w, 1), 0);  // held already
    // Clearing the family gives its slots back as well as zeroing the words; otherwise the pair
    // refused above would still find no room.
    ASSERT_EQ(send(npc_mk_clear_statis(NPC_STATIS_PV)), 0);
    k[0] = NPSIM_PV_PAIRS;
    EXPECT_EQ(npsim_counter_set(NPSIM_CNT_PV, k, &w, 1), 0);
}

TEST(NpsimCounter, SetsAndPrintsAKeysWords)
{
    ASSERT_EQ(npsim_reset(), 0);
    // The rows build on each other. Words left out keep their value: "5 0x10" followed by "7"
    // reads back as 7 16 0 0. Numbers are decimal or 0x hex, so "010" is ten, not eight. Exit
    // status 2 marks arguments that cannot be used, such as 4294967296, a seventh word for pv or
    // an unknown family, while 1 marks a well-formed number that is no key, such as ether 5.
    struct Row {
        std::vector<std::string> args;
        int status;
        const char *out;
    } rows[] = {
        {{"counter", "l3", "3"}, 0, "0 0 0 0\n"},
        {{"counter", "l3", "3", "5", "0x10"}, 0, ""},
        {{"counter", "l3", "3", "7"}, 0, ""},
        {{"counter", "l3", "3"}, 0, "7 16 0 0\n"},
        {{"counter", "pv", "10", "101", "4294967295", "2", "3", "4", "5", "6"}, 0, ""},
        {{"counter", "pv", "10", "101"}, 0, "4294967295 2 3 4 5 6\n"},
        {{"counter", "pv", "10", "101", "1", "2", "3", "4", "5", "6", "7"}, 2, ""},
        {{"counter", "pv", "10", "101", "4294967296"}, 2, ""},
        {{"counter", "pv", "10", "101", "010"}, 0, ""},
        {{"counter", "pv", "10", "101"}, 0, "10 2 3 4 5 6\n"},
        {{"counter", "ether", "1", "0x"}, 2, ""},
        {{"counter", "ether", "1", "-1"}, 2, ""},
        {{"counter", "ether", "5"}, 1, ""},
        {{"counter", "port", "11", "1"}, 1, ""},
        {{"counter", "meminfo", "0", "0x1000"}, 0, ""},
        {{"counter", "meminfo"}, 0, "0 4096 0 0 0 0 0 0 0 0 0 0 0\n"},
        {{"counter", "vif", "1"}, 2, ""},
        {{"counter"}, 2, ""},
        {{"reset"}, 0, ""},
        {{"counter", "l3", "3"}, 0, "0 0 0 0\n"},
        {{"counter", "pv", "10", "101"}, 0, "0 0 0 0 0 0\n"},
    };
    for (const Row &row : rows) {
        std::string line;
        for (const std::string &a : row.args)
            line += " " + a;
        SCOPED_TRACE("npsim" + line);
        tarn::test::Result got = tarn::test::run_program("npsim", row.args);
        EXPECT_EQ(got.status, row.status);
        EXPECT_EQ(got.out, row.out);
    }
}

}  // namespace
