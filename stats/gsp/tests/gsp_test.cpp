// The statistics pack through libmossstatgsp against the simulated NP: each
// kind's words, failed items, the NP's faults, and `npsim octets`.

#include <gtest/gtest.h>

#include <string>

#include "mossstatgsp.h"
#include "npsim.h"
#include "support/program.h"

namespace {

using tarn::test::run_program;

// Drives the statistics pack against the simulated NP. The octets helper plants counters in the
// simulator, read sends a request through the library and returns its code, and the tests then
// check the reply left in the fixture's members. SetUp resets the simulator before each Pack test.
// One test sets its counters through the npsim program instead, and the last one covers the
// descriptor functions without a database.
class Pack : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(npsim_reset(), 0); }

    // Reads `n` items of `kind`; the code of the call.
    int read(int kind, int type, std::initializer_list<ms_gsp_item_t> items)
    {
        // The 0xEE fill lets a test tell an entry the library never wrote from one it set to zero.
        memset(values, 0xEE, sizeof values);
        memset(failures, 0xEE, sizeof failures);
        req.count = static_cast<uint16_t>(items.size());
        req.type = static_cast<uint16_t>(type);
        // The request only borrows the list's array, which lives until the caller's full
        // expression ends. After read has returned, req.items must not be used again.
        req.items = items.begin();
        rep = {0xEEEE, 0xEEEE, values, failures};
        return libmossstat_gsp_octets_multi(static_cast<uint16_t>(kind), &req, &rep);
    }
    void octets(int kind, std::initializer_list<int32_t> keys, uint32_t in, uint32_t out, int add = 0)
    {
        ASSERT_EQ(npsim_octets_set(kind, keys.begin(), in, out, add), 0);
    }

    ms_gsp_request_t req{};
    ms_gsp_reply_t rep{};
    // Together with failures this has room for four items at two values each; a longer list given
    // to read needs larger arrays.
    uint32_t values[8];
    uint8_t failures[4];
};

ms_gsp_item_t ether(uint8_t port) { return ms_gsp_item_t{{port, 0, 0, 0}}; }

TEST_F(Pack, EthernetPairs)
{
    octets(NPC_PACK_ETHER, {1}, 100, 200);
    octets(NPC_PACK_ETHER, {4}, 300, 400);
    // A type 3 request of two items fills four values and two failure bytes.
    ASSERT_EQ(read(MS_GSP_ETHER, MS_GSP_INOUT, {ether(1), ether(4)}), 0);
    EXPECT_EQ(rep.count, 2);
    EXPECT_EQ(rep.status, 0);
    EXPECT_EQ(values[0], 100u);
    EXPECT_EQ(values[1], 200u);
    EXPECT_EQ(values[2], 300u);
    EXPECT_EQ(values[3], 400u);
    // Two items at two values fill indexes 0 to 3, so index 4 must still hold the fill pattern.
    EXPECT_EQ(values[4], 0xEEEEEEEEu);
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
    EXPECT_EQ(failures[2], 0xEE);
    // The same words as the full Ethernet statistics.
    uint32_t words[NPSIM_ETHER_WORDS];
    const int32_t key = 4;
    ASSERT_EQ(npsim_counter_get(NPSIM_CNT_ETHER, &key, words, NPSIM_ETHER_WORDS), NPSIM_ETHER_WORDS);
    EXPECT_EQ(words[9], 300u);  // inOctets
    EXPECT_EQ(words[0], 400u);  // outOctets
}

TEST_F(Pack, FailedItemsAndKinds)
{
    // The simulator's key names the bridge port first, the item the VLAN first: {101, 20} here is
    // ms_gsp_item(20, 101, 0) below.
    octets(NPC_PACK_PORTVLAN, {101, 20}, 7, 8);
    octets(NPC_PACK_CLASSIFY, {5, 3}, 9, 0);
    octets(NPC_PACK_CLASS, {2, 4, 7}, 0, 11);  // stream 2 of port 4, class 7
    // Ports 5 and 0 lie just outside 1 to 4. The call still answers 0, and only the failure bytes
    // show that the items failed.
    ASSERT_EQ(read(MS_GSP_ETHER, MS_GSP_INOUT, {ether(5), ether(0)}), 0);
    EXPECT_NE(failures[0], 0);
    EXPECT_NE(failures[1], 0);
    ASSERT_EQ(read(MS_GSP_PORTVLAN, MS_GSP_INOUT, {ms_gsp_item(20, 101, 0), ms_gsp_item(21, 101, 0),
                                                    ms_gsp_item(20, 11, 0)}),
              0);
    EXPECT_EQ(values[0], 7u);
    EXPECT_EQ(values[1], 8u);
    EXPECT_EQ(values[2], 0u);  // a pair never set reads 0
    EXPECT_EQ(failures[1], 0);
    EXPECT_NE(failures[2], 0);  // no bridge port 11
    ms_gsp_item_t classify = {{5, 3, 0, 0}}, bad_class = {{5, 8, 0, 0}};
    // A one-way type gives one value per item, so values[0] belongs to the first item and
    // failures[1] to the second.
    ASSERT_EQ(read(MS_GSP_CLASSIFY, MS_GSP_IN, {classify, bad_class}), 0);
    EXPECT_EQ(values[0], 9u);
    EXPECT_EQ(failures[0], 0);
    EXPECT_NE(failures[1], 0);
    ASSERT_EQ(read(MS_GSP_CLASS, MS_GSP_OUT, {ms_gsp_item(2, 4, 7), ms_gsp_item(2, 5, 7)}), 0);
    EXPECT_EQ(values[0], 11u);
    EXPECT_NE(failures[1], 0);  // no stream port 5
    uint32_t words[NPSIM_STREAM_WORDS];
    // Port and stream both count from zero in this id: stream 2 of port 4 is 3 * 256 + 1 = 769.
    // The out octets of class 7 are then expected at word 71.
    const int32_t id = 3 * 256 + 1;
    ASSERT_EQ(npsim_counter_get(NPSIM_CNT_STREAM, &id, words, NPSIM_STREAM_WORDS), NPSIM_STREAM_WORDS);
    EXPECT_EQ(words[7 * 10 + 1], 11u);
}

TEST_F(Pack, TheNPsFaults)
{
    // The three faults stop the call at different places: a refused status, a failed send and a
    // channel that does not open. Each affects one read only, which is why the plain read further
    // down succeeds.
    ASSERT_EQ(npsim_fault("get_statis_pack", 1, NPSIM_FAULT_STATUS), 0);
    EXPECT_EQ(read(MS_GSP_ETHER, MS_GSP_INOUT, {ether(1)}), NPC_ERR_REFUSED);
    EXPECT_EQ(rep.count, 0xEEEE);  // left as it was
    ASSERT_EQ(npsim_fault("get_statis_pack", 1, NPSIM_FAULT_CALL), 0);
    EXPECT_EQ(read(MS_GSP_ETHER, MS_GSP_INOUT, {ether(1)}), -1);
    ASSERT_EQ(npsim_init_fault(1), 0);
    EXPECT_EQ(read(MS_GSP_ETHER, MS_GSP_INOUT, {ether(1)}), 12);
    // A kind the NP does not know is refused.
    EXPECT_EQ(read(7, MS_GSP_INOUT, {ether(1)}), NPC_ERR_ARG);
    ASSERT_EQ(read(MS_GSP_ETHER, MS_GSP_INOUT, {ether(1)}), 0);
    char text[NPSIM_TRACE_TEXT];
    // The newest trace entry belongs to the read just above; its numbers are kind 1, type 3 and
    // one item.
    ASSERT_EQ(npsim_trace_get(npsim_trace_count() - 1, text, sizeof text), 0);
    EXPECT_STREQ(text, "get_statis_pack 1 3 1 -> ok");
}

TEST_F(Pack, OctetsCommandWrapsAsTheHardware)
{
    // Status 0 marks an accepted command, 1 a key out of range (port 5, stream 257) and 2 wrong
    // arguments, such as a missing value or an unknown verb.
    struct Row {
        std::vector<std::string> args;
        int status;
    } rows[] = {
        {{"octets", "set", "ether", "1", "0x7FFFFF00", "0xFFFFFFF0"}, 0},
        {{"octets", "add", "ether", "1", "0x200", "0x20"}, 0},
        {{"octets", "set", "ether", "3", "0xFFFFFFF0", "5"}, 0},
        {{"octets", "add", "ether", "3", "0x20", "5"}, 0},
        {{"octets", "set", "portvlan", "5", "100", "1", "2"}, 0},
        {{"octets", "set", "classify", "101", "7", "3", "4"}, 0},
        {{"octets", "set", "class", "256", "4", "0", "5", "6"}, 0},
        {{"octets", "set", "ether", "5", "1", "2"}, 1},
        {{"octets", "set", "class", "257", "4", "0", "5", "6"}, 1},
        {{"octets", "set", "ether", "1", "2"}, 2},
        {{"octets", "bump", "ether", "1", "2", "3"}, 2},
    };
    for (const Row &r : rows)
        EXPECT_EQ(run_program("npsim", r.args).status, r.status) << r.args[1] << " " << r.args[2];
    // Sums keep their low 31 bits: 0x7FFFFF00 + 0x200 is 0x80000100, which leaves 0x100 = 256.
    // Classify entries show 0 for out and class entries 0 for in, although both values were given.
    EXPECT_EQ(run_program("npsim", {"octets"}).out,
              "ether 1 256 16\n"   // 31 bits: both wrapped
              "ether 3 16 10\n"
              "portvlan 5 100 1 2\n"
              "classify 101 7 3 0\n"
              "class 256 4 0 0 6\n");
    // Reading the wrapped values through the library shows that the npsim program and this process
    // work on the same simulated counters.
    ASSERT_EQ(read(MS_GSP_ETHER, MS_GSP_INOUT, {ether(1)}), 0);
    EXPECT_EQ(values[0], 0x100u);
    EXPECT_EQ(values[1], 0x10u);
}

TEST(VlanDesc, NoDatabase)
{
    // This holds only where no bridge database can be opened. The marker must then be harmless to
    // both other functions.
    EXPECT_EQ(libmossstat_vlan_open_desc(), LIBMOSSSTAT_NO_DESC);
    EXPECT_EQ(libmossstat_vlan_get_vid(LIBMOSSSTAT_NO_DESC, "office"), -1);
    libmossstat_vlan_close_desc(LIBMOSSSTAT_NO_DESC);
}

}  // namespace
