/*
 * Feeds fixed words and numbers to the readers, scalers and range checks of tarnconfig's arguments
 * and compares each result with a known one. The readers answer an empty optional for a word they
 * refuse, so the table tests check first whether there is a value and only then what it is.
 * Reading and range checking are separate steps: a reader may pass a number that is out of range,
 * and the scaled value is judged by its own check. The tests share no state and can run in any
 * order.
 */
#include "parse.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tarnconfig;

namespace {

// The same word goes through both readers because they accept different prefixes of it: 1/2/- is a
// good stream id 1/2 but no queue id, and 1/2/3/4 gives stream 1/2 and queue 1/2/3. Text after the
// last number needed is ignored, and 1/-2 passes as stream -2, so a caller must check the range
// itself.
TEST(Parse, StreamAndQueueIds)
{
    struct Case {
        const char *word;
        std::optional<std::pair<int, int>> stream;
        std::optional<std::array<int, 3>> queue;
    } cases[] = {
        {"1/3", std::pair{1, 3}, std::nullopt},
        {"1/3x", std::pair{1, 3}, std::nullopt},
        {"4/256/7", std::pair{4, 256}, std::array{4, 256, 7}},
        {"1/2/3/4", std::pair{1, 2}, std::array{1, 2, 3}},
        {"1/2/3red", std::pair{1, 2}, std::array{1, 2, 3}},
        {"1/-2", std::pair{1, -2}, std::nullopt},
        {"1", std::nullopt, std::nullopt},
        {"1/", std::nullopt, std::nullopt},
        {"/3", std::nullopt, std::nullopt},
        {"1-3", std::nullopt, std::nullopt},
        {"a/b", std::nullopt, std::nullopt},
        {"1/2/", std::pair{1, 2}, std::nullopt},
        {"1/2/-", std::pair{1, 2}, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        // A mismatch here ends the whole test, which keeps the lines below from dereferencing an
        // empty expected value.
        auto s = read_stream_id(c.word);
        ASSERT_EQ(s.has_value(), c.stream.has_value()) << c.word;
        if (s) {
            EXPECT_EQ(std::pair(s->port, s->stream), *c.stream) << c.word;
        }
        auto q = read_queue_id(c.word);
        ASSERT_EQ(q.has_value(), c.queue.has_value()) << c.word;
        if (q) {
            EXPECT_EQ((std::array{q->port, q->stream, q->cls}), *c.queue) << c.word;
        }
    }
}

// Here the tail matters: exactly count numbers, each followed by a slash, then a word that may not
// be empty. So 1/1/3 with count 2 yields the word 3, while 1/2/red with count 3 fails because red
// stands where a number is due.
TEST(Parse, NumbersThenWord)
{
    struct Case {
        const char *word;
        int count;
        bool ok;
        std::array<int32_t, 3> number;
        const char *rest;
    } cases[] = {
        {"1/1/-", 2, true, {1, 1, 0}, "-"},
        {"1/1/3", 2, true, {1, 1, 0}, "3"},
        {"2/0/red", 2, true, {2, 0, 0}, "red"},
        {"1/2/3/yellow", 3, true, {1, 2, 3}, "yellow"},
        {"1/2/red", 3, false, {}, ""},
        {"1/1/", 2, false, {}, ""},
        {"1/1", 2, false, {}, ""},
        {"1/x/red", 2, false, {}, ""},
        {"1/1-red", 2, false, {}, ""},
    };
    for (const auto &c : cases) {
        auto r = read_numbers_then_word(c.word, c.count);
        ASSERT_EQ(r.has_value(), c.ok) << c.word;
        if (r) {
            // Only the first count numbers are compared; the third 0 in the rows with count 2 is
            // filler.
            for (int i = 0; i < c.count; ++i)
                EXPECT_EQ(r->number[i], c.number[i]) << c.word;
            EXPECT_EQ(r->word, c.rest) << c.word;
        }
    }
}

// Ports and streams count from 1, classes from 0, and the indexes are dense. Port 2 stream 3 is 1
// * 256 + 2 = 258, and the last queue is 1023 * 8 + 7 = 8191.
TEST(Parse, Indexes)
{
    EXPECT_EQ(stream_index(1, 1), 0);
    EXPECT_EQ(stream_index(2, 3), 258);
    EXPECT_EQ(stream_index(4, 256), 1023);
    EXPECT_EQ(queue_index(1, 1, 0), 0);
    EXPECT_EQ(queue_index(2, 3, 5), 258 * 8 + 5);
    EXPECT_EQ(queue_index(4, 256, 7), 8191);
}

// Discard is a colour for policing only, where it reads as 255; the plain reader refuses it. Names
// are matched with their case.
TEST(Parse, Colours)
{
    EXPECT_EQ(read_colour("green"), 0);
    EXPECT_EQ(read_colour("yellow"), 1);
    EXPECT_EQ(read_colour("red"), 2);
    EXPECT_EQ(read_colour("discard"), std::nullopt);
    EXPECT_EQ(read_colour("Red"), std::nullopt);
    EXPECT_EQ(read_policing_colour("discard"), 255);
    EXPECT_EQ(read_policing_colour("yellow"), 1);
    EXPECT_EQ(read_policing_colour("blue"), std::nullopt);
}

TEST(Parse, RatesAndBursts)
{
    EXPECT_EQ(scale_rate(100), 100000);
    EXPECT_FALSE(rate_in_range(scale_rate(63)));
    EXPECT_TRUE(rate_in_range(scale_rate(64)));
    EXPECT_TRUE(rate_in_range(scale_rate(100000)));
    EXPECT_FALSE(rate_in_range(scale_rate(100001)));
    // The product 2147483647 * 1000 needs more than 32 bits, so the scaled rate must be held in a
    // wider type.
    EXPECT_FALSE(rate_in_range(scale_rate(INT32_MAX))); /* no wrap into the range */
    EXPECT_FALSE(rate_in_range(scale_rate(-100)));

    EXPECT_EQ(read_burst_unit("kbyte"), 1000);
    EXPECT_EQ(read_burst_unit("byte"), 1);
    EXPECT_EQ(read_burst_unit("bytes"), std::nullopt);
    EXPECT_EQ(scale_burst(33), 33000);
    // Both bounds are on bytes after scaling: 32 kbyte passes and 33 does not, while with a unit
    // of 1 the smallest burst is 80.
    EXPECT_FALSE(burst_in_range(scale_burst(33)));
    EXPECT_TRUE(burst_in_range(scale_burst(32)));
    EXPECT_TRUE(burst_in_range(scale_burst(500, 1)));
    EXPECT_FALSE(burst_in_range(scale_burst(79, 1)));
    EXPECT_TRUE(burst_in_range(scale_burst(80, 1)));
    EXPECT_TRUE(burst_in_range(kDefaultBurst));
    EXPECT_EQ(kDefaultBurst, 8000);
}

TEST(Parse, Mac)
{
    // Two hex digits of either case and a colon, six times, 17 characters in all. Length alone
    // does not decide: 001:1:22:33:44:55 also has 17 characters but its first colon is misplaced,
    // and the word with a blank before the 5 has the right length too.
    struct Case {
        const char *word;
        std::optional<Mac> mac;
    } cases[] = {
        {"01:80:c2:00:00:05", Mac{0x01, 0x80, 0xc2, 0x00, 0x00, 0x05}},
        {"01:80:C2:00:00:0F", Mac{0x01, 0x80, 0xc2, 0x00, 0x00, 0x0f}},
        {"00:11:22:33:44:55", Mac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"ff:ff:ff:ff:ff:ff", Mac{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"0:11:22:33:44:55", std::nullopt},   /* 16 characters */
        {"00:11:22:33:44:555", std::nullopt}, /* 18 characters */
        {"00-11-22-33-44-55", std::nullopt},
        {"001:1:22:33:44:55", std::nullopt},
        {"00:11:22:33:44:5g", std::nullopt},
        {"00:11:22:33:44: 5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_mac(c.word), c.mac) << c.word;
}

} // namespace
