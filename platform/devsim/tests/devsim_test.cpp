// The device simulator through the device layer, as the system's programs
// reach it: vifs and their map, QoS maps, bridge ports reaching the NP, the
// PHY words and faults, the environment device, callers of the other byte
// order, and the tool.
#include "devsim.h"
#include "npc.h"
#include "npsim.h"
#include "support/device_sim.h"
#include "support/program.h"
#include "tarn/devio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using tarn::Device;

// Every test opens its own /dev/wren/0 after both simulators are reset, so no vif, map, fault or
// port state carries over and the tests can run in any order.
class DevsimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp at once and googletest skips the test body, so no
        // request is sent without a simulator.
        ASSERT_TRUE(sim.ok()) << sim.error();
        // The tests of this process share one simulator and one NP.
        ASSERT_EQ(devsim_reset(), 0);
        ASSERT_EQ(npsim_reset(), 0);
        ASSERT_EQ(wren.open("/dev/wren/0", O_RDWR | O_NONBLOCK), 0) << strerror(errno);
    }

    // The request's result: 0, or the errno of its failure.
    int req(uint32_t code, void *block, size_t n)
    {
        // Clears what an earlier call left in errno, so a failure that sets none is not reported
        // under an old code.
        errno = 0;
        return wren.request(code, block, n) < 0 ? errno : 0;
    }
    // The word is passed by value, so an answer written into the block is lost. Tests that need
    // the answer call req() with a variable of their own.
    int req32(uint32_t code, uint32_t v) { return req(code, &v, sizeof v); }

    // Declared before wren, so it is constructed first and destroyed last.
    tarn::test::DeviceSimulator sim;
    Device wren;
};

TEST_F(DevsimTest, VifsTheirMapAndTheHashesAgree)
{
    // The rows run in order and build on each other: the same map request gives ENOENT before vif
    // 5 exists, 0 once it does, and EEXIST when repeated. The bytes are vif, blade and NP port.
    struct Step {
        uint32_t code;
        uint8_t bytes[3];
        int error;
    } steps[] = {
        {0x80034b04, {5, 0, 12}, ENOENT}, // not created yet
        {0x80044b01, {}, 0},              // create vif 5 (the word below)
        {0x80034b04, {5, 1, 12}, ENXIO},  // blade 1 is not there
        {0x80034b04, {5, 0, 75}, EINVAL},
        {0x80034b04, {5, 0, 12}, 0},
        {0x80034b04, {5, 0, 12}, EEXIST},
        {0x80034b05, {5, 0, 13}, ENOENT}, // not its map
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.code);
        // The row is const here and the request takes a writable block, so it gets a copy.
        uint8_t b[3] = {s.bytes[0], s.bytes[1], s.bytes[2]};
        const int got = s.code == 0x80044b01 ? req32(s.code, 5) : req(s.code, b, 3);
        EXPECT_EQ(got, s.error);
    }
    EXPECT_EQ(req32(0x80044b01, 5), EEXIST);
    EXPECT_EQ(req32(0x80044b01, 256), EINVAL);
    EXPECT_EQ(req32(0xc0044b03, 5), 0);
    EXPECT_EQ(req32(0xc0044b03, 7), ENOENT);
    // Vif 5 is still mapped and cannot be removed. The same request succeeds further down, once
    // the map is gone.
    EXPECT_EQ(req32(0x80044b02, 5), EBUSY);

    // The nines are filler: blade 0 and port 12 can only be there afterwards if the request wrote
    // them.
    uint8_t map[3] = {5, 9, 9};
    ASSERT_EQ(req(0xc0034b06, map, 3), 0);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], 12);
    // Blade and port go in as bytes 1 and 2, and the hash comes back in byte 0.
    uint8_t ph[3] = {0, 0, 12};
    ASSERT_EQ(req(0xc0034b1b, ph, 3), 0);
    EXPECT_EQ(ph[0], devsim_port_hash(0, 12));
    // The block changes meaning on the way: hash and slot index go in, and vif, blade and port
    // come out. Slot 0 gives {5, 0, 12}, while slot 1 is still empty and gives ENOENT.
    uint32_t slot[3] = {ph[0], 0, 0};
    ASSERT_EQ(req(0xc00c4b1a, slot, sizeof slot), 0);
    EXPECT_EQ(slot[0], 5u);
    EXPECT_EQ(slot[1], 0u);
    EXPECT_EQ(slot[2], 12u);
    uint32_t next[3] = {ph[0], 1, 0};
    EXPECT_EQ(req(0xc00c4b1a, next, sizeof next), ENOENT);

    // A second vif on the same port takes the next slot; unmapping the first
    // moves it up.
    ASSERT_EQ(req32(0x80044b01, 6), 0);
    uint8_t six[3] = {6, 0, 12};
    ASSERT_EQ(req(0x80034b04, six, 3), 0);
    uint8_t five[3] = {5, 0, 12};
    ASSERT_EQ(req(0x80034b05, five, 3), 0);
    uint32_t first[3] = {ph[0], 0, 0};
    ASSERT_EQ(req(0xc00c4b1a, first, sizeof first), 0);
    EXPECT_EQ(first[0], 6u);
    // An existing vif without a map is no error: it reads back as port 0. Only after the vif
    // itself is removed does the same request give ENOENT.
    uint8_t unmapped[3] = {5, 9, 9};
    ASSERT_EQ(req(0xc0034b06, unmapped, 3), 0);
    EXPECT_EQ(unmapped[2], 0);
    EXPECT_EQ(req32(0x80044b02, 5), 0);
    uint8_t gone[3] = {5, 0, 0};
    EXPECT_EQ(req(0xc0034b06, gone, 3), ENOENT);
}

TEST_F(DevsimTest, QosMapsWithTheDefaultEntry)
{
    // Byte 0 is the priority, byte 1 class and colour, bytes 2 and 3 the stream, byte 4 the vif.
    // The 0xff bytes show that the answer overwrites class, colour and stream.
    uint8_t q[6] = {0, 0xff, 0xff, 0xff, 0, 0xff};
    ASSERT_EQ(req(0xc0064b0c, q, 6), 0);
    EXPECT_EQ(q[1], 8); // class 0, green
    uint16_t stream;
    // The stream sits inside a byte array, so it is copied out in host order instead of being read
    // through a cast pointer.
    std::memcpy(&stream, q + 2, 2);
    EXPECT_EQ(stream, 0);

    // The class is scaled by 32 and the colour by 8, so class 2 with colour 3 packs to 64 + 24 =
    // 88. The default entry's 8 is class 0 with colour 1.
    uint8_t set[6] = {3, 2 * 32 + 3 * 8, 0, 0, 5, 0};
    const uint16_t s4 = 4;
    std::memcpy(set + 2, &s4, 2);
    ASSERT_EQ(req(0x80064b0a, set, 6), 0);
    uint8_t got[6] = {3, 0, 0, 0, 5, 0};
    ASSERT_EQ(req(0xc0064b0c, got, 6), 0);
    EXPECT_EQ(got[1], 88);
    std::memcpy(&stream, got + 2, 2);
    EXPECT_EQ(stream, 4);
    EXPECT_EQ(devsim_state()->qos[5][3].clscol, 88);

    // A deleted entry reads 0, not the 8 that the default entry of vif 0 holds.
    uint8_t del[6] = {3, 0, 0, 0, 5, 0};
    ASSERT_EQ(req(0x80064b0b, del, 6), 0);
    EXPECT_EQ(devsim_state()->qos[5][3].clscol, 0);
    // Priority 18 and vif 65 each lie outside the table, and either one alone is refused.
    uint8_t beyond[6] = {18, 0, 0, 0, 0, 0};
    EXPECT_EQ(req(0xc0064b0c, beyond, 6), EINVAL);
    uint8_t vif65[6] = {0, 0, 0, 0, 65, 0};
    EXPECT_EQ(req(0xc0064b0c, vif65, 6), EINVAL);
}

TEST_F(DevsimTest, BridgePortStateReachesTheNp)
{
    // The NP holds port 12, not port 13.
    npc_handle_t *h = npc_init();
    ASSERT_NE(h, nullptr);
    // The command only describes the port; npc_call carries it out. The buffer remains the test's
    // to free after the call.
    npc_cmd_t *c = npc_mk_set_port_param(12, 0x800000FF, 0x173, 1, 0, 1, 0x8100, 0, 0xC00C);
    ASSERT_EQ(npc_call(h, 0, c, nullptr, 0), 0);
    npc_cmdNFreeB(c);

    // State carries over from row to row: link up, then admin up beside it, then link down with
    // the admin bit kept. The refused rows and the one for port 13 must leave port 12 as it was.
    struct Step {
        uint32_t code;
        uint32_t arg;
        int error;
        uint32_t state; // of NP port 12 afterwards
    } steps[] = {
        {0x80044b0f, 12, 0, DEVSIM_BP_LINK_UP},
        {0x80044b0d, 12, 0, DEVSIM_BP_LINK_UP | DEVSIM_BP_ADMIN_UP},
        {0x80044b10, 12, 0, DEVSIM_BP_ADMIN_UP},
        {0x80044b0f, 0x00C8000C, ENXIO, DEVSIM_BP_ADMIN_UP}, // blade 200
        {0x80044b0f, 0xFFC8000C, EINVAL, DEVSIM_BP_ADMIN_UP},
        {0x80044b0f, 0xFFFF, EINVAL, DEVSIM_BP_ADMIN_UP},
        {0x80044b0f, 13, 0, DEVSIM_BP_ADMIN_UP},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.code);
        EXPECT_EQ(req32(s.code, s.arg), s.error);
        // One word serves both ways: the port number goes in and its state bits come out, so it is
        // set again for each row.
        uint32_t state = 12;
        ASSERT_EQ(req(0xc0044b11, &state, 4), 0);
        EXPECT_EQ(state, s.state);
        EXPECT_EQ(npsim_state()->ports[12].hif_state, s.state);
    }
    // A port the NP does not hold is still recorded by the driver and the request succeeds; only
    // the NP's side stays 0.
    EXPECT_EQ(devsim_state()->bpstate[13], DEVSIM_BP_LINK_UP);
    EXPECT_EQ(npsim_state()->ports[13].hif_state, 0);
    npc_release(h);
}

TEST_F(DevsimTest, PhyWordsAreSetAndFailable)
{
    Device ephy;
    ASSERT_EQ(ephy.open("/dev/ephy/0", O_RDWR), 0);
    // words[i] answers for PHY first + i, so with first at 1 the words belong to PHYs 1 to 4.
    struct {
        uint32_t first, count;
        uint16_t words[4];
    } status = {1, 4, {}};
    ASSERT_EQ(devsim_set_phy(1, DEVSIM_PHY_LINK_UP | DEVSIM_PHY_1000M | DEVSIM_PHY_FULL), 0);
    ASSERT_EQ(devsim_set_phy(3, DEVSIM_PHY_LINK_UP | DEVSIM_PHY_100M), 0);
    ASSERT_EQ(ephy.request(11, &status, sizeof status), 0);
    // Link up 0x1, 1000M 0x2 and full duplex 0x8 add up to 0xb; link up with 100M 0x4 makes 0x5.
    // PHYs 2 and 4 were not set and read 0.
    EXPECT_EQ(status.words[0], 0xb);
    EXPECT_EQ(status.words[1], 0);
    EXPECT_EQ(status.words[2], 0x5);
    EXPECT_EQ(status.words[3], 0);

    // Armed from the tool: the next two requests fail with EIO.
    const auto r = tarn::test::run_program("devsim", {"fail", "11", "2", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int i = 0; i < 2; ++i) {
        errno = 0;
        EXPECT_EQ(ephy.request(11, &status, sizeof status), -1);
        EXPECT_EQ(errno, EIO);
    }
    EXPECT_EQ(ephy.request(11, &status, sizeof status), 0);
    // A count of -1 does not run down: requests go on failing until a count of 0 disarms the
    // fault.
    ASSERT_EQ(devsim_fault(11, -1, ENODEV), 0);
    EXPECT_EQ(ephy.request(11, &status, sizeof status), -1);
    EXPECT_EQ(ephy.request(11, &status, sizeof status), -1);
    EXPECT_EQ(errno, ENODEV);
    ASSERT_EQ(devsim_fault(11, 0, 0), 0);
    EXPECT_EQ(ephy.request(11, &status, sizeof status), 0);

    // The request is the PHY device's only; a short block is refused.
    status = {1, 4, {}};
    EXPECT_EQ(req(11, &status, sizeof status), ENOTTY);
    EXPECT_EQ(ephy.request(11, &status, 8), -1);
    EXPECT_EQ(errno, EFAULT);
    // Four words from PHY 2 would run to PHY 5, past the last one.
    status = {2, 4, {}};
    EXPECT_EQ(ephy.request(11, &status, sizeof status), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(DevsimTest, CountersParametersAndDumps)
{
    uint32_t stats[24];
    ASSERT_EQ(req(0x40604b07, stats, sizeof stats), 0);
    // Not zero even on the first reading, because the request that reads the counters is itself
    // counted before the answer is filled in.
    EXPECT_GT(stats[DEVSIM_ST_IBRX_COUNT], 0u);
    uint32_t clear[2] = {0xf0033, 0};
    ASSERT_EQ(req(0x80084b12, clear, sizeof clear), 0);
    ASSERT_EQ(req(0x40604b07, stats, sizeof stats), 0);
    EXPECT_EQ(stats[DEVSIM_ST_IBRX_COUNT], 1u); // the reading itself
    uint32_t bad[2] = {7, 0};
    EXPECT_EQ(req(0x80084b12, bad, sizeof bad), EINVAL);

    ASSERT_EQ(req32(0xc0044b15, 3), 0);
    uint32_t limit[2] = {2000, 700};
    ASSERT_EQ(req(0x80084b16, limit, sizeof limit), 0);
    // Two words, then two single bytes; the last two bytes stay 0. The values are read back one by
    // one from the parameters below.
    uint8_t rx[12] = {};
    const uint32_t interval = 20, up_wait = 5;
    std::memcpy(rx, &interval, 4);
    std::memcpy(rx + 4, &up_wait, 4);
    rx[8] = 4;
    rx[9] = 2;
    ASSERT_EQ(req(0x800c4b18, rx, sizeof rx), 0);
    uint32_t params[67];
    ASSERT_EQ(req(0x410c4b09, params, sizeof params), 0);
    EXPECT_EQ(params[DEVSIM_PA_DEBUG], 3u);
    EXPECT_EQ(params[DEVSIM_PA_RXCNTMAX], 2000u);
    EXPECT_EQ(params[DEVSIM_PA_RXCNTAVE], 700u);
    EXPECT_EQ(params[DEVSIM_PA_KAINTERVAL], 20u);
    EXPECT_EQ(params[DEVSIM_PA_UP_WAIT], 5u);
    EXPECT_EQ(params[DEVSIM_PA_DOWN_VAL], 4u);
    EXPECT_EQ(params[DEVSIM_PA_UP_VAL], 2u);
    // Both calls go in with 1, so the rise from 1 to 2 comes from a count the driver keeps between
    // requests.
    uint32_t ka = 1;
    ASSERT_EQ(req(0xc0044b19, &ka, 4), 0);
    EXPECT_EQ(ka, 1u);
    ASSERT_EQ(req(0xc0044b19, &ka, 4), 0);
    EXPECT_EQ(ka, 2u);

    // The first two words pick the entry. Reading it back needs only those two, and 99 in word 4
    // shows that the rest was stored.
    uint32_t cdev[8] = {1, 2, 0, 0, 99, 0, 0, 0};
    ASSERT_EQ(req(0x80204b13, cdev, sizeof cdev), 0);
    uint32_t got[8] = {1, 2};
    ASSERT_EQ(req(0xc0204b14, got, sizeof got), 0);
    EXPECT_EQ(got[4], 99u);
    uint32_t none[8] = {4, 0};
    EXPECT_EQ(req(0xc0204b14, none, sizeof none), ENODEV);

    // Word 0 chooses what is dumped and is then overwritten by the answer, so it has to be set
    // again before the next request. The answer uses the same indices as the parameters above.
    uint32_t dump[256] = {0};
    ASSERT_EQ(req(0xc4004b08, dump, sizeof dump), 0);
    EXPECT_EQ(dump[DEVSIM_PA_DEBUG], 3u);
    dump[0] = 3;
    EXPECT_EQ(req(0xc4004b08, dump, sizeof dump), ENODEV);

    // Buffer descriptors: kind 1 takes a full fragment and a part of one.
    struct {
        uint32_t kind, offset, size, address;
        uint8_t data[1920];
    } bd = {1, 0, 0, 0, {}};
    // Four words and 1920 data bytes make 1936, or 0x790, the size that also stands in the request
    // code.
    static_assert(sizeof bd == 0x790);
    ASSERT_EQ(req(0xc7904b1c, &bd, sizeof bd), 0);
    EXPECT_EQ(bd.size, 1920u);
    // The second fragment starts where the first ended and holds 1080 bytes, so this descriptor
    // has 1920 + 1080 = 3000 in all.
    bd.offset = 1920;
    ASSERT_EQ(req(0xc7904b1c, &bd, sizeof bd), 0);
    EXPECT_EQ(bd.size, 1080u);
    bd.kind = 8;
    EXPECT_EQ(req(0xc7904b1c, &bd, sizeof bd), EINVAL);
}

TEST_F(DevsimTest, EnvironmentDeviceAndAnUnknownRequest)
{
    ASSERT_EQ(devsim_set_cpuinfo(42, 7), 0);
    Device env;
    ASSERT_EQ(env.open("/dev/mossenv", O_RDONLY), 0);
    // One request fills both words, in the order they were given to devsim_set_cpuinfo.
    uint32_t pair[2] = {};
    ASSERT_EQ(env.request(0x80045607, pair, sizeof pair), 0);
    EXPECT_EQ(pair[0], 42u);
    EXPECT_EQ(pair[1], 7u);
    EXPECT_EQ(req32(0x80044b7f, 0), ENOTTY);
}

// A caller of the other byte order: every word of the frame and the block
// swapped, and the answer too.
TEST_F(DevsimTest, CallerOfTheOtherByteOrder)
{
    // Goes to the device's socket directly, since the frame has to be built word by word in
    // swapped order.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, "/dev/wren/0");
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // Sends magic, code, block size and a one-word block; receives magic, result, errno, block
    // size and the block. The returned word is back in host order.
    auto exchange = [fd](uint32_t code, uint32_t word, int32_t &result, int32_t &error) {
        const uint32_t out[4] = {__builtin_bswap32(tarn::kDevMagic), __builtin_bswap32(code),
                                 __builtin_bswap32(4), __builtin_bswap32(word)};
        EXPECT_EQ(write(fd, out, sizeof out), static_cast<ssize_t>(sizeof out));
        uint32_t in[5];
        // A stream may deliver the five words in pieces, so the call waits for all of them.
        EXPECT_EQ(recv(fd, in, sizeof in, MSG_WAITALL), static_cast<ssize_t>(sizeof in));
        EXPECT_EQ(in[0], __builtin_bswap32(tarn::kDevMagic));
        EXPECT_EQ(in[3], __builtin_bswap32(4));
        result = static_cast<int32_t>(__builtin_bswap32(in[1]));
        error = static_cast<int32_t>(__builtin_bswap32(in[2]));
        return __builtin_bswap32(in[4]);
    };
    int32_t result, error;
    exchange(0x80044b01, 9, result, error);
    EXPECT_EQ(result, 0);
    // The vif is found under 9, not under the swapped value, so the block was turned round before
    // use.
    EXPECT_TRUE(devsim_state()->vifs[9].exists);
    exchange(0x80044b01, 9, result, error);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EEXIST);
    exchange(0x80044b0f, 12, result, error);
    EXPECT_EQ(devsim_state()->bpstate[12], DEVSIM_BP_LINK_UP);
    EXPECT_EQ(exchange(0xc0044b11, 12, result, error), DEVSIM_BP_LINK_UP);
    close(fd);

    devsim_trace_entry_t t;
    // The newest entry is at count - 1 and belongs to the last exchange. Its code and words read
    // in host order although the caller sent them swapped.
    ASSERT_EQ(devsim_trace_get(devsim_trace_count() - 1, &t), 0);
    EXPECT_EQ(t.swapped, 1);
    EXPECT_EQ(t.code, 0xc0044b11u);
    EXPECT_EQ(devsim_trace_word(&t, 0), 12u);
}

TEST_F(DevsimTest, ToolShowsAndSteers)
{
    ASSERT_EQ(req32(0x80044b01, 5), 0);
    uint8_t map[3] = {5, 0, 12};
    ASSERT_EQ(req(0x80034b04, map, 3), 0);
    ASSERT_EQ(req32(0x80044b0f, 12), 0);
    auto r = tarn::test::run_program("devsim", {"phy", "2", "0x9"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = tarn::test::run_program("devsim", {"state"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 84 is the port hash of blade 0 and port 12.
    EXPECT_NE(r.out.find("  vif 5: blade 0, NP port 12, hash 84, rx 0, tx 0\n"), std::string::npos)
        << r.out;
    // This entry was never set here; it is the default that a reset puts in place.
    EXPECT_NE(r.out.find("  vif 0 priority 0: stream 0, class 0, colour green\n"), std::string::npos);
    EXPECT_NE(r.out.find("  NP port 12: admin down, link up\n"), std::string::npos);
    EXPECT_NE(r.out.find("PHY status words: 1:0x0000 2:0x0009 3:0x0000 4:0x0000\n"), std::string::npos);
    r = tarn::test::run_program("devsim", {"trace"});
    EXPECT_NE(r.out.find(" /dev/wren/0 0x80044b0f size 4: "), std::string::npos) << r.out;
    // PHY 5 is out of range, which the tool treats as a usage error: status 2, not the 1 of a
    // refusal.
    r = tarn::test::run_program("devsim", {"phy", "5", "1"});
    EXPECT_EQ(r.status, 2);
    r = tarn::test::run_program("devsim", {"reset"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(devsim_state()->vifs[5].exists);
}

} // namespace
