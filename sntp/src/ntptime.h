// SNTP time arithmetic and the 48-byte NTP packet.
//
// A Time is seconds and microseconds since the Unix epoch (or a difference
// of two), 64-bit throughout, with the microseconds in -999999..999999 and of
// the same sign as the seconds. NTP timestamps carry 32-bit seconds since
// 1900 that roll over in February 2036; they are read back as unsigned Unix
// seconds, so both eras map onto 1970..2106.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sntp {

struct Time {
    int64_t sec;
    int32_t usec;
    friend bool operator==(const Time &, const Time &) = default;
};

constexpr int64_t kUsecPerSec = 1000000;

constexpr int64_t to_usec(Time t)
{
    return t.sec * kUsecPerSec + t.usec;
}

constexpr Time from_usec(int64_t us)
{
    // Division rounds toward zero, so both parts keep the sign of the whole.
    return Time{us / kUsecPerSec, static_cast<int32_t>(us % kUsecPerSec)};
}

constexpr Time operator-(Time a, Time b) { return from_usec(to_usec(a) - to_usec(b)); }
constexpr Time operator+(Time a, Time b) { return from_usec(to_usec(a) + to_usec(b)); }

// Half of a time, rounding toward zero.
constexpr Time half(Time t) { return from_usec(to_usec(t) / 2); }

// The largest slew, in whole seconds either way; the microseconds are kept.
constexpr int64_t kSlewLimitSec = 1800;
constexpr Time limit_slew(Time t)
{
    if (t.sec > kSlewLimitSec)
        t.sec = kSlewLimitSec;
    else if (t.sec < -kSlewLimitSec)
        t.sec = -kSlewLimitSec;
    return t;
}

// Seconds from 1900 (NTP) to 1970 (Unix).
constexpr uint32_t kNtpEraOffset = 2208988800u;
// One microsecond in NTP fraction units, as the request writes it.
constexpr uint32_t kFracPerUsec = 4295;

struct NtpStamp {
    uint32_t sec;
    uint32_t frac;
    friend bool operator==(const NtpStamp &, const NtpStamp &) = default;
};

// A send time as the request carries it. The fraction is usec x 4295, which
// fits 32 bits up to 999992 microseconds; a later time is sent as the next
// whole second (send_time does that rounding).
constexpr NtpStamp to_ntp(Time t)
{
    return NtpStamp{static_cast<uint32_t>(t.sec + kNtpEraOffset),
                    static_cast<uint32_t>(t.usec) * kFracPerUsec};
}

constexpr Time send_time(Time now)
{
    if (now.usec > 999992)
        return Time{now.sec + 1, 0};
    return now;
}

constexpr Time from_ntp(NtpStamp s)
{
    uint32_t unix_sec = s.sec - kNtpEraOffset;  // modulo 2^32
    auto usec = static_cast<int32_t>((static_cast<uint64_t>(s.frac) * 1023992203u) >> 42);
    return Time{static_cast<int64_t>(unix_sec), usec};
}

// The 48-byte NTP header as twelve 32-bit words (host order once parsed).
constexpr size_t kPacketSize = 48;
enum Word {
    kControl,
    kRootDelay,
    kRootDispersion,
    kReferenceId,
    kReferenceSec,
    kReferenceFrac,
    kOriginateSec,
    kOriginateFrac,
    kReceiveSec,
    kReceiveFrac,
    kTransmitSec,
    kTransmitFrac,
    kWords
};

struct Packet {
    uint32_t w[kWords];

    int leap() const { return static_cast<int>(w[kControl] >> 30); }
    int version() const { return static_cast<int>((w[kControl] >> 27) & 7); }
    int mode() const { return static_cast<int>((w[kControl] >> 24) & 7); }
    int stratum() const { return static_cast<int>((w[kControl] >> 16) & 0xff); }
    int poll() const { return static_cast<int8_t>((w[kControl] >> 8) & 0xff); }
    int precision() const { return static_cast<int8_t>(w[kControl] & 0xff); }
    NtpStamp stamp(Word sec) const { return NtpStamp{w[sec], w[sec + 1]}; }
};

// The client request: leap 0, version 4, mode 3, transmit time t1.
constexpr uint32_t kRequestControl = 0x23000000;
void build_request(Time t1, uint8_t out[kPacketSize]);
Packet parse_packet(const uint8_t in[kPacketSize]);
void encode_packet(const Packet &p, uint8_t out[kPacketSize]);

// Result codes of a poll; their texts are result_text().
enum Result {
    kOk = 0,
    kSendError = 1,
    kNoResponse = 2,
    kRecvError = 3,
    kNotReady = 4,
    kWrongFrame = 5,
    kAdjustTooLarge = 6,
    kSocketError = 7,
    kBindError = 8,
    kResolveError = 9,
    kNoServer = 10,
};
// The text of codes 1-10, or nullptr.
const char *result_text(int code);

// NTP's largest poll exponent: a reply asking for more is taken as this.
constexpr int kMaxPollExponent = 17;

// What a reply gives, once checked.
struct Reckoning {
    Time t2, t3;      // the server's receive and transmit times
    Time d1, d2;      // local and server round-trip parts
    Time delay;       // half the network round trip
    Time server;      // server time at t4
    Time offset;      // server - t4
};

// Checks a reply to the request sent at t1 and received at t4, in order:
// leap indicator 3 gives kNotReady, an originate time other than t1 gives
// kWrongFrame; then a larger interval asked for by the poll field replaces
// *interval, and the times are reckoned. Returns the result code.
int reckon(const Packet &reply, Time t1, Time t4, int *interval, Reckoning *out);

// Hours the kernel needs to slew an offset away (0 when under half an hour).
int slew_hours(Time offset);

}  // namespace sntp
