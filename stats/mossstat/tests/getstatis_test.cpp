// The C-callable interface of tclmossstat: the structures it fills from
// the simulated NP and a maintenance store of the test's own, and the rules
// of its numbers (rates, percentages).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ms.h"
#include "mossstat.h"
#include "npsim.h"
#include "store_fixture.h"

namespace {

// Checks the C interface's structure layouts, the values it fills in and the helpers that shape
// its numbers. The fixture resets the simulated NP for each test. A test then loads counters as
// flat arrays of words, registers matching 64-bit values and rates in the store, and calls the
// library. Most expected numbers follow from a word's position in its array, so a shifted field
// shows up as a wrong value.
static_assert(sizeof(mossstat_ether_t) == 108);
// The 21 counter words take 84 bytes, so the high words start right behind them.
static_assert(offsetof(mossstat_ether_t, outOctetsHigh) == 84);
static_assert(offsetof(mossstat_ether_t, outRateL) == 104);
static_assert(sizeof(mossstat_bport_t) == 40);
static_assert(sizeof(mossstat_classify_t) == 24);
static_assert(offsetof(mossstat_classify_t, rateL) == 20);
static_assert(sizeof(mossstat_stream_t) == 24);
static_assert(sizeof(mossstat_color_t) == 8);

class Fill : public perfmon_test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_EQ(npsim_reset(), 0);
    }
    void value(int m, unsigned slot, const char *g, const char *s, const char *i, uint32_t high,
               uint32_t low)
    {
        // A slot is registered under its key before a sample is put into it.
        reg(m, slot, g, s, i);
        put(m, 0, slot, 100, 0, high, low);
    }
    // 3,750,000 octets in the last 30 s of a rate counter: 1000 kb/s.
    void rate(int m, unsigned slot, const char *g, const char *s, const char *i, uint32_t octets = 3750000)
    {
        reg(m, slot, g, s, i);
        // The samples lie 30 apart, at 100 and 130: 3750000 octets times 8 over 30 seconds are
        // 1000000 bits a second.
        put(m, 0, slot, 100, 0, 0, 0, SMTNCE_SAMPLE_VALID, 1);
        put(m, 1, slot, 130, 0, 0, octets, SMTNCE_SAMPLE_VALID, 2);
        ring(m, 2, 2);
    }
    void counter(int family, std::vector<int32_t> keys, std::vector<uint32_t> words)
    {
        ASSERT_EQ(npsim_counter_set(family, keys.data(), words.data(), static_cast<int>(words.size())), 0);
    }
};

TEST_F(Fill, Ether)
{
    std::vector<uint32_t> w(21);
    for (unsigned i = 0; i < 21; ++i)
        w[i] = 100 + i;
    counter(NPSIM_CNT_ETHER, {4}, w);
    mossstat_ether_t e;
    // The pattern makes sure that a zero expected later, such as inRateL, was really written.
    memset(&e, 0xEE, sizeof e);
    // Not registered: a maintenance failure.
    EXPECT_EQ(libmossstat_getStatisEther(4, &e), MOSSSTAT_E_MAINTE);
    // The low words 109 and 100 equal words 9 and 0 of w, so the comparison of all 84 bytes holds
    // whether they come from the NP or from the store.
    value(SMTNCE_OV2FE, 0, "ether", "inoctets", "4", 3, 109);
    value(SMTNCE_OV2FE, 1, "ether", "outoctets", "4", 2, 100);
    rate(SMTNCE_RATE2FE, 0, "ether", "inrate", "4");
    rate(SMTNCE_RATE2FE, 1, "ether", "outrate", "4", 7500000);
    ASSERT_EQ(libmossstat_getStatisEther(4, &e), 0);
    EXPECT_EQ(memcmp(&e, w.data(), 84), 0);
    EXPECT_EQ(e.inOctetsHigh, 3u);
    EXPECT_EQ(e.outOctetsHigh, 2u);
    EXPECT_EQ(e.inRateS, 1000u);
    EXPECT_EQ(e.inRateL, 0u);
    EXPECT_EQ(e.outRateS, 2000u);
    EXPECT_EQ(libmossstat_getStatisEther(5, &e), MOSSSTAT_E_IO);  // the NP knows no port 5
}

TEST_F(Fill, BridgePortAndClassify)
{
    // Ten words for the port and three for each of eight classes. Class 2 starts at word 10 + 2 *
    // 3 = 16, which holds 17; hence the 17, 18 and 19 expected below.
    std::vector<uint32_t> w(34);
    for (unsigned i = 0; i < 34; ++i)
        w[i] = i + 1;
    counter(NPSIM_CNT_PORT, {7}, w);
    mossstat_bport_t b;
    ASSERT_EQ(libmossstat_getStatisBPort(7, &b), 0);
    EXPECT_EQ(memcmp(&b, w.data(), sizeof b), 0);
    EXPECT_EQ(libmossstat_getStatisBPort(11, &b), MOSSSTAT_E_IO);  // no such bridge port
    value(SMTNCE_OV2CLASSIFY, 0, "classify", "inoctets", "7/2", 9, 17);
    rate(SMTNCE_RATE2CLASSIFY, 0, "classify", "inrate", "7/2");
    mossstat_classify_t c;
    ASSERT_EQ(libmossstat_getStatisClassify(7, 2, &c), 0);
    EXPECT_EQ(c.inOctets, 17u);
    EXPECT_EQ(c.inFrames, 18u);
    EXPECT_EQ(c.inDiscards, 19u);
    EXPECT_EQ(c.inOctetsHigh, 9u);
    EXPECT_EQ(c.rateS, 1000u);
    // Class 3 has counts in the NP but no registered value, so the maintenance query fails. Class
    // 8 is already refused by the range check.
    EXPECT_EQ(libmossstat_getStatisClassify(7, 3, &c), MOSSSTAT_E_MAINTE);
    EXPECT_EQ(libmossstat_getStatisClassify(7, 8, &c), MOSSSTAT_E_PARAM);
}

TEST_F(Fill, Stream)
{
    // Eight classes of ten words: flags, octets, frames and discards, then frames and discards for
    // each of three colours. Words not set stay 0, which leaves every class but 0 and 2 unused.
    std::vector<uint32_t> w(80);
    const uint32_t c0[10] = {1, 4294967295u, 10, 1, 2, 3, 4, 5, 6, 7};
    const uint32_t c2[10] = {1, 1, 20, 2, 0, 0, 0, 0, 0, 1};
    std::copy(c0, c0 + 10, &w[0]);
    std::copy(c2, c2 + 10, &w[20]);
    w[50] = 0;  // class 5 not in use
    counter(NPSIM_CNT_STREAM, {2 * 256 + 3 - 257}, w);
    // Only classes 0 and 2 are registered, so the stream's sum succeeds only if the unused classes
    // are never queried.
    value(SMTNCE_OV2CLASS, 0, "class", "outoctets", "2/3/0", 0, 4294967295u);
    value(SMTNCE_OV2CLASS, 1, "class", "outoctets", "2/3/2", 0, 1);
    rate(SMTNCE_RATE2CLASS, 0, "class", "outrate", "2/3/0");
    rate(SMTNCE_RATE2CLASS, 1, "class", "outrate", "2/3/2");
    mossstat_stream_t s;
    ASSERT_EQ(libmossstat_getStatisStream(2, 3, &s), 0);
    EXPECT_EQ(s.outOctets, 0u);  // the low words carried into the high word
    EXPECT_EQ(s.outOctetsHigh, 1u);
    EXPECT_EQ(s.outFrames, 30u);
    // Class 0 adds 1 + 3 + 5 + 7 and class 2 adds 2 + 1, which makes 19.
    EXPECT_EQ(s.outDiscards, 1u + 3 + 5 + 7 + 2 + 1);
    EXPECT_EQ(s.rateS, 2000u);
    mossstat_class_t k;
    ASSERT_EQ(libmossstat_getStatisClassQueue(2, 3, 2, &k), 0);
    EXPECT_EQ(k.outOctets, 1u);
    EXPECT_EQ(k.outFrames, 20u);
    EXPECT_EQ(k.outDiscards, 3u);
    EXPECT_EQ(libmossstat_getStatisClassQueue(2, 3, 5, &k), MOSSSTAT_E_NOTUSED);
    // Filled with a pattern to show that a refused colour leaves the structure as it was.
    mossstat_color_t col{0xEEEEEEEE, 0xEEEEEEEE};
    EXPECT_EQ(libmossstat_getStatisClassColor(2, 3, 0, 3, &col), MOSSSTAT_E_MAINTE);
    EXPECT_EQ(col.outFrames, 0xEEEEEEEEu);
    EXPECT_EQ(col.outDiscards, 0xEEEEEEEEu);
    EXPECT_EQ(libmossstat_getStatisClassColor(2, 3, 5, 0, &col), MOSSSTAT_E_NOTUSED);
    // Yellow is colour 1, words 6 and 7 of c0, which hold 4 and 5.
    ASSERT_EQ(libmossstat_getStatisClassColor(2, 3, 0, MOSSSTAT_YELLOW, &col), 0);
    EXPECT_EQ(col.outFrames, 4u);
    EXPECT_EQ(col.outDiscards, 5u);
}

TEST_F(Fill, SelectorsOutsideTheTable)
{
    // One byte is enough, as both calls must fail before they print.
    char byte[1];
    ms::Doc d(byte, sizeof byte);
    mossstat_bport_t b;
    // Selector 3 is the first one past the port's range, as 4 is for the stream. ms:: is needed
    // because the fixture is also called Fill.
    const ms::Fill port{3, 0, 0, &b};
    EXPECT_EQ(ms::ms_port_get_statis(7, d, 0, &port), MOSSSTAT_E_PARAM);
    const ms::Fill stream{4, 0, 0, &b};
    EXPECT_EQ(ms::ms_stream_get_statis(1, 1, d, 0, &stream), MOSSSTAT_E_PARAM);
}

TEST(Numbers, RatesAsWords)
{
    EXPECT_EQ(ms::ms_rate_word(-0.5), 0u);
    EXPECT_EQ(ms::ms_rate_word(-1e12), 0u);
    // Zero over zero gives NaN, which must become 0 and not reach the integer cast.
    EXPECT_EQ(ms::ms_rate_word(0.0 / 0.0), 0u);
    EXPECT_EQ(ms::ms_rate_word(12.9), 12u);
    EXPECT_EQ(ms::ms_rate_word(4294967295.0), 4294967295u);
    EXPECT_EQ(ms::ms_rate_word(5e12), 4294967295u);
}

TEST(Numbers, Percent)
{
    // Hundredths are cut, not rounded: 2/3 gives 66.66. A whole of 0 gives 0 even for a part of 5.
    // The large rows exceed a signed 32-bit integer once multiplied by 100, and 3/2 shows that
    // results above 100 are not capped.
    struct Row {
        uint32_t part, whole;
        uint64_t integer, hundredths;
    } rows[] = {
        {1, 3, 33, 33},
        {2, 3, 66, 66},
        {0, 0, 0, 0},
        {5, 0, 0, 0},
        {21474837, 21474837, 100, 0},
        {4294967295u, 4294967295u, 100, 0},
        {3, 2, 150, 0},
    };
    for (const Row &r : rows) {
        // Starting from 99 shows that percent writes both results even when they are 0.
        uint64_t i = 99, h = 99;
        ms::percent(r.part, r.whole, &i, &h);
        EXPECT_EQ(i, r.integer) << r.part << "/" << r.whole;
        EXPECT_EQ(h, r.hundredths) << r.part << "/" << r.whole;
    }
}

}  // namespace
