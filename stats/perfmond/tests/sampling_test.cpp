// perfmond's schedule and what its samplings make of the NP's counters.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "fixture.h"
#include "npc.h"
#include "support/wait.h"

namespace {

using perfmond_test::Daemon;
using perfmond_test::set_clock;

void octets(int kind, std::initializer_list<int32_t> keys, uint32_t in, uint32_t out)
{
    ASSERT_EQ(npsim_octets_set(kind, keys.begin(), in, out, 0), 0);
}

TEST_F(Daemon, ScheduleOfOV1AndTheCycle)
{
    ASSERT_TRUE(start());
    // OV1 every 8 s; a sampling due within its 1000 ms window runs now.
    ASSERT_TRUE(advance(107));
    EXPECT_EQ(seqno(SMTNCE_OV1, 0), 3u);
    ASSERT_TRUE(advance(115));
    ASSERT_TRUE(advance(123));
    EXPECT_EQ(seqno(SMTNCE_OV1, 0), 5u);
    EXPECT_EQ(desc(SMTNCE_OV2FE).last_sec, 100u);
    EXPECT_EQ(seqno(SMTNCE_OV2FE, 0), 1u);
    // The cycle is due at 130.12: within its window at 129.12, and it
    // samples OV1 too.
    ASSERT_TRUE(advance(129, SMTNCE_OV2FE));
    for (int m = 1; m <= SMTNCE_MTYPES; ++m)
        EXPECT_EQ(desc(m).last_sec, 129u) << m;
    EXPECT_EQ(seqno(SMTNCE_OV1, 0), 6u);
    EXPECT_EQ(seqno(SMTNCE_RATE1, 1), 2u);
    EXPECT_EQ(header(SMTNCE_RATE1).current, 2);
    // Nothing is due at 131: OV1 next at 137.12, the cycle at 159.12.
    set_clock(131);
    sleep(2);
    EXPECT_EQ(desc(SMTNCE_OV1).last_sec, 129u);
#ifdef PERFMOND_WITH_TCL
    EXPECT_EQ(flushes(), 5);
#endif
}

TEST_F(Daemon, WrapsOf31And32BitCounters)
{
    octets(NPC_PACK_ETHER, {1}, 0x7FFFFF00u, 0);
    octets(NPC_PACK_ETHER, {3}, 0, 0xFFFFFF00u);
    ASSERT_TRUE(start());
    ASSERT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "1"), 0);
    ASSERT_EQ(libsmtnce_Set_Counter(0, "ether", "outoctets", "3"), 0);
    ASSERT_TRUE(advance(108));
    uint64_t v;
    ASSERT_EQ(value("ether", "inoctets", "1", 0x7FFFFF00u, v), 0);
    EXPECT_EQ(v, 0x7FFFFF00u);
    octets(NPC_PACK_ETHER, {1}, 0x100, 0);
    // Between two samplings the client extends a fresh reading itself.
    ASSERT_EQ(value("ether", "inoctets", "1", 0x100, v), 0);
    EXPECT_EQ(v, 0x80000100u);
    ASSERT_TRUE(advance(116));
    EXPECT_EQ(sample(SMTNCE_OV1, 0, 0).low, 0x80000100u);
    ASSERT_EQ(value("ether", "inoctets", "1", 0x100, v), 0);
    EXPECT_EQ(v, 0x7FFFFF00u + 0x200);
    octets(NPC_PACK_ETHER, {1}, 0x7FFFFF00u, 0);
    ASSERT_TRUE(advance(124));
    octets(NPC_PACK_ETHER, {1}, 0x10, 0);
    ASSERT_TRUE(advance(130, SMTNCE_OV2FE));
    ASSERT_EQ(value("ether", "inoctets", "1", 0x10, v), 0);
    EXPECT_EQ(v, 0x100000010u);
    // The 32-bit one, read at 130 after its first reading at 100... which
    // it did not have: registered after the start, it has one reading now.
    octets(NPC_PACK_ETHER, {3}, 0, 0x100);
    ASSERT_TRUE(advance(160, SMTNCE_OV2FE));
    ASSERT_EQ(value("ether", "outoctets", "3", 0x100, v), 0);
    EXPECT_EQ(v, 0x100000100u);
    EXPECT_EQ(sample(SMTNCE_OV2FE, 0, 0).flags, SMTNCE_SAMPLE_VALID);
}

TEST_F(Daemon, RatesFollowTheirValueCounters)
{
    octets(NPC_PACK_ETHER, {4}, 1000, 0);
    ASSERT_TRUE(start());
    ASSERT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "4"), 0);
    ASSERT_EQ(libsmtnce_Set_Counter(0, "ether", "inrate", "4"), 0);
    double s, l;
    ASSERT_EQ(rates("ether", "inrate", "4", s, l), 0);
    EXPECT_EQ(s, 0);
    // 3,750,000 octets every 30 s: 1000 kb/s.
    for (uint32_t k = 1; k <= 7; ++k) {
        octets(NPC_PACK_ETHER, {4}, 1000 + 3750000u * k, 0);
        ASSERT_TRUE(advance(100 + 30 * k, SMTNCE_RATE2FE));
    }
    ASSERT_EQ(rates("ether", "inrate", "4", s, l), 0);
    EXPECT_DOUBLE_EQ(s, 1000.0);
    EXPECT_DOUBLE_EQ(l, 1000.0);
    EXPECT_EQ(rates("ether", "inoctets", "4", s, l), SMTNCE_ERR_NOTREG);
    // The rate is the NP's reading extended: the samples hold the 64-bit
    // value and its time.
    // Eight clicks written (the first at the start): the newest at 0.
    EXPECT_EQ(header(SMTNCE_RATE2FE).current, 1);
    const smtnce_sample_t x = sample(SMTNCE_RATE2FE, 0, 0);
    EXPECT_EQ(x.low, 1000 + 3750000u * 7);
    EXPECT_EQ(x.sec, 310u);
    EXPECT_EQ(x.flags, SMTNCE_SAMPLE_VALID);
    // Unregistered, the value counter's samples are zeroed; registered
    // again it starts from the next reading.
    ASSERT_EQ(libsmtnce_Clear_Counter(0, "ether", "inoctets", "4"), 0);
    EXPECT_EQ(sample(SMTNCE_OV2FE, 0, 0).low, 0u);
    EXPECT_EQ(sample(SMTNCE_OV2FE, 0, 0).sec, 0u);
    ASSERT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "4"), 0);
    octets(NPC_PACK_ETHER, {4}, 77, 0);
    ASSERT_TRUE(advance(340, SMTNCE_RATE2FE));
    EXPECT_EQ(sample(SMTNCE_OV2FE, 0, 0).low, 77u);
    // The rate across the drop is 0, never negative.
    ASSERT_EQ(rates("ether", "inrate", "4", s, l), 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(l, 0);
}

TEST_F(Daemon, FailedItemsMarkTheirCounters)
{
    ASSERT_TRUE(start());
    ASSERT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "1"), 0);
    ASSERT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "5"), 0);
    ASSERT_EQ(libsmtnce_Set_Counter(0, "ether", "inrate", "5"), 0);
    ASSERT_EQ(libsmtnce_Set_Counter(0, "portvlan", "inoctets", "5:nosuch"), 0);
    ASSERT_TRUE(advance(130, SMTNCE_OV2FE));
    EXPECT_EQ(sample(SMTNCE_OV2FE, 0, 0).flags, SMTNCE_SAMPLE_FAILED);
    EXPECT_EQ(sample(SMTNCE_RATE2FE, 1, 0).flags, SMTNCE_SAMPLE_FAILED);
    // A VLAN the database does not hold marks its counter too.
    EXPECT_EQ(sample(SMTNCE_OV2PVLAN, 0, 0).flags, SMTNCE_SAMPLE_FAILED);
    testing::internal::CaptureStdout();
    EXPECT_EQ(libsmtnce_print_log(SMTNCE_RATE2FE), 0);
    const std::string doc = testing::internal::GetCapturedStdout();
    EXPECT_NE(doc.find("      <clicks>E U</clicks>\n      <high>E U</high>\n"), std::string::npos) << doc;
    // A failed exchange marks nothing.
    ASSERT_EQ(npsim_fault("get_statis_pack", -1, NPSIM_FAULT_CALL), 0);
    ASSERT_TRUE(advance(138));
    EXPECT_NE(log().find("LIB-ACCESS error(1:-1)\n"), std::string::npos);
}

TEST_F(Daemon, ResetAndMissedWrapAreMarked)
{
    octets(NPC_PACK_ETHER, {1}, 0x10000000u, 0);
    octets(NPC_PACK_ETHER, {3}, 0x80000000u, 0);
    ASSERT_TRUE(start());
    ASSERT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "1"), 0);
    ASSERT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "3"), 0);
    ASSERT_TRUE(advance(108));
    // Down to 5 within 8 s: a wrap would mean more than 1 Gb/s, so the
    // 31-bit counter was reset.
    octets(NPC_PACK_ETHER, {1}, 5, 0);
    ASSERT_TRUE(advance(116));
    smtnce_sample_t x = sample(SMTNCE_OV1, 0, 0);
    EXPECT_EQ(x.high, 0u);
    EXPECT_EQ(x.low, 5u);
    EXPECT_EQ(x.flags, SMTNCE_SAMPLE_VALID | SMTNCE_SAMPLE_RESET);
    EXPECT_NE(log().find("WARN:counter reset [ether/inoctets/1]\n"), std::string::npos);
    // Only the latest reading carries the mark.
    ASSERT_TRUE(advance(124));
    EXPECT_EQ(sample(SMTNCE_OV1, 0, 0).flags, SMTNCE_SAMPLE_VALID);
    // The 32-bit counter's next sampling comes 70 s after its first: a wrap
    // may have been missed.
    ASSERT_TRUE(advance(130, SMTNCE_OV2FE));
    octets(NPC_PACK_ETHER, {3}, 0x80000010u, 0);
    ASSERT_TRUE(advance(200, SMTNCE_OV2FE));
    x = sample(SMTNCE_OV2FE, 0, 0);
    EXPECT_EQ(x.low, 0x80000010u);
    EXPECT_EQ(x.flags, SMTNCE_SAMPLE_VALID | SMTNCE_SAMPLE_WRAP_MAYBE_MISSED);
    EXPECT_NE(log().find("WARN:wrap may be missed [ether/inoctets/3] 70 s\n"), std::string::npos);
}

TEST_F(Daemon, ClearLogStartsAgainAtOne)
{
    ASSERT_TRUE(start());
    ASSERT_EQ(libsmtnce_Set_Counter(0, "ether", "inrate", "1"), 0);
    ASSERT_TRUE(advance(130, SMTNCE_OV2FE));
    EXPECT_EQ(seqno(SMTNCE_RATE1, 1), 2u);
    ASSERT_EQ(libsmtnce_Clear_Log(0), 0);
    for (unsigned k = 0; k < 7; ++k)
        EXPECT_EQ(seqno(SMTNCE_RATE1, k), 0u);
    EXPECT_EQ(header(SMTNCE_RATE1).current, 0);
    ASSERT_TRUE(advance(160, SMTNCE_OV2FE));
    for (int m = 2; m <= SMTNCE_MTYPES; ++m) {
        EXPECT_EQ(desc(m).start_sec, 160u) << m;
        EXPECT_EQ(seqno(m, 0), 1u) << m;
    }
}

TEST_F(Daemon, ASilentClientHoldsNothingOff)
{
    ASSERT_TRUE(start());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    strcpy(a.sun_path, SMTNCE_DIR "/" SMTNCE_SOCKET_NAME);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // Samplings go on while it says nothing...
    ASSERT_TRUE(advance(108));
    // ...and it is closed unanswered after 2 s, so the next client is served.
    char c;
    EXPECT_EQ(read(fd, &c, 1), 0);
    close(fd);
    EXPECT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "1"), 0);
}

}  // namespace
