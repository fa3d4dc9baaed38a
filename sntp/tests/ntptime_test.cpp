#include "ntptime.h"

#include <gtest/gtest.h>

namespace sntp {
namespace {

// Unix seconds of two dates that break 32-bit arithmetic: NTP's era rolls
// over at 2036-02-07 06:28:16 UTC, a signed 32-bit time_t at 2038-01-19.
constexpr int64_t kEraRollover = 2085978496;
constexpr int64_t kYear2040 = 2208988800;  // 2040-01-01 00:00:00 UTC

TEST(NtpTime, TimestampsBothWays)
{
    struct Case {
        Time posix;
        NtpStamp ntp;
    } cases[] = {
        {{0, 0}, {kNtpEraOffset, 0}},
        {{1797545906, 1}, {4006534706u, 4295}},
        {{1797545906, 999992}, {4006534706u, 999992u * 4295}},
        {{kEraRollover - 1, 500000}, {0xffffffffu, 500000u * 4295}},
        {{kEraRollover, 0}, {0, 0}},
        {{kYear2040, 250000}, {kYear2040 - kEraRollover, 250000u * 4295}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(to_ntp(c.posix), c.ntp) << c.posix.sec;
        EXPECT_EQ(from_ntp(c.ntp), c.posix) << c.posix.sec;
    }
    // Fractions are read on the request's own scale (4295 per microsecond).
    EXPECT_EQ(from_ntp({0, 0x80000000u}).usec, 499996);
    EXPECT_EQ(from_ntp({0, 0xffffffffu}).usec, 999992);
    // The fraction of a send time never overflows: late microseconds move to
    // the next second.
    EXPECT_EQ(send_time({10, 999992}), (Time{10, 999992}));
    EXPECT_EQ(send_time({10, 999993}), (Time{11, 0}));
}

TEST(NtpTime, Request)
{
    uint8_t p[kPacketSize];
    build_request({kYear2040, 1}, p);
    Packet q = parse_packet(p);
    EXPECT_EQ(p[0], 0x23);
    for (int i = 1; i < kTransmitSec; ++i)
        EXPECT_EQ(q.w[i], 0u) << i;
    EXPECT_EQ(q.w[kControl], kRequestControl);
    EXPECT_EQ(q.w[kTransmitSec], static_cast<uint32_t>(kYear2040 - kEraRollover));
    EXPECT_EQ(q.w[kTransmitFrac], 4295u);
}

TEST(NtpTime, Arithmetic)
{
    struct Case {
        Time in;
        Time half;
        Time limited;
        int hours;
    } cases[] = {
        {{3, 500000}, {1, 750000}, {3, 500000}, 1},
        {{-3, -500000}, {-1, -750000}, {-3, -500000}, 1},
        {{0, 1}, {0, 0}, {0, 1}, 0},
        {{1, 799000}, {0, 899500}, {1, 799000}, 0},
        {{1, 800000}, {0, 900000}, {1, 800000}, 1},
        {{2000, 250000}, {1000, 125000}, {1800, 250000}, 500},
        {{-2000, -250000}, {-1000, -125000}, {-1800, -250000}, 500},
        {{1800, 999999}, {900, 499999}, {1800, 999999}, 500},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(half(c.in), c.half) << c.in.sec;
        EXPECT_EQ(limit_slew(c.in), c.limited) << c.in.sec;
        EXPECT_EQ(slew_hours(limit_slew(c.in)), c.hours) << c.in.sec;
    }
    EXPECT_EQ((Time{5, 100} - Time{6, 200}), (Time{-1, -100}));
    EXPECT_EQ((Time{-1, -600000} + Time{0, 700000}), (Time{0, -900000}));
}

// A reply to a request sent at t1, built by the case.
struct ReplyCase {
    const char *name;
    int leap;
    int poll;
    int64_t orig_usec_shift;  // originate time minus t1, microseconds
    Time t1, t2, t3, t4;
    int interval;
    int result;
    int next_interval;
    Time delay, server, offset;
};

Packet reply_for(const ReplyCase &c)
{
    Packet p{};
    p.w[kControl] = (static_cast<uint32_t>(c.leap) << 30) | (4u << 27) | (4u << 24) | (2u << 16) |
                    (static_cast<uint32_t>(c.poll & 0xff) << 8);
    NtpStamp o = to_ntp(from_usec(to_usec(c.t1) + c.orig_usec_shift));
    NtpStamp r = to_ntp(c.t2), t = to_ntp(c.t3);
    p.w[kOriginateSec] = o.sec;
    p.w[kOriginateFrac] = o.frac;
    p.w[kReceiveSec] = r.sec;
    p.w[kReceiveFrac] = r.frac;
    p.w[kTransmitSec] = t.sec;
    p.w[kTransmitFrac] = t.frac;
    return p;
}

TEST(NtpTime, ReplyChecksAndReckoning)
{
    const Time t1{1000, 0};
    const ReplyCase cases[] = {
        // Leap 3 is checked before the originate time.
        {"not ready", 3, 0, 1, t1, t1, t1, t1, 600, kNotReady, 600, {}, {}, {}},
        {"one microsecond late", 0, 0, 1, t1, t1, t1, t1, 600, kWrongFrame, 600, {}, {}, {}},
        {"one second early", 0, 0, -1000000, t1, t1, t1, t1, 600, kWrongFrame, 600, {}, {}, {}},
        // d1 = 3.5 s, d2 = 0.5 s: delay (3.5 - 0.5) / 2; offset t3 + delay - t4.
        {"slow network", 0, 6, 0, t1, {3000, 0}, {3000, 500000}, {1003, 500000}, 600, kOk, 600,
         {1, 500000}, {3002, 0}, {1998, 500000}},
        // d1 not above d2: the delay is half of d1.
        {"server slower", 0, 0, 0, t1, {900, 0}, {902, 0}, {1001, 0}, 600, kOk, 600, {0, 500000},
         {902, 500000}, {-98, -500000}},
        {"poll 11", 0, 11, 0, t1, t1, t1, t1, 600, kOk, 2048, {}, t1, {}},
        {"poll 9", 0, 9, 0, t1, t1, t1, t1, 600, kOk, 600, {}, t1, {}},
        {"poll beyond NTP's range", 0, 127, 0, t1, t1, t1, t1, 600, kOk, 131072, {}, t1, {}},
        {"negative poll", 0, -6, 0, t1, t1, t1, t1, 600, kOk, 600, {}, t1, {}},
        // Across NTP's era rollover and past January 2038.
        {"era rollover", 0, 0, 0, {kEraRollover - 5, 0}, {kEraRollover + 5, 0},
         {kEraRollover + 5, 0}, {kEraRollover - 5, 0}, 600, kOk, 600, {}, {kEraRollover + 5, 0},
         {10, 0}},
        {"2040", 0, 0, 0, {kYear2040, 0}, {kYear2040 - 3, 0}, {kYear2040 - 3, 0},
         {kYear2040, 2}, 600, kOk, 600, {0, 1}, {kYear2040 - 3, 1}, {-3, -1}},
    };
    for (const ReplyCase &c : cases) {
        int interval = c.interval;
        Reckoning r{};
        ASSERT_EQ(reckon(reply_for(c), c.t1, c.t4, &interval, &r), c.result) << c.name;
        EXPECT_EQ(interval, c.next_interval) << c.name;
        if (c.result != kOk)
            continue;
        EXPECT_EQ(r.delay, c.delay) << c.name;
        EXPECT_EQ(r.server, c.server) << c.name;
        EXPECT_EQ(r.offset, c.offset) << c.name;
    }
}

TEST(NtpTime, ResultTexts)
{
    EXPECT_STREQ(result_text(kNoServer), "sntp setver is not set");
    EXPECT_STREQ(result_text(kSendError), "sendto error");
    EXPECT_EQ(result_text(0), nullptr);
    EXPECT_EQ(result_text(11), nullptr);
}

}  // namespace
}  // namespace sntp
