/*
 * Packs and unpacks the NTP packet as big-endian words and works out the clock offset from one
 * request and its reply. build_request writes t1 as the transmit time, and reckon later expects it
 * back as the originate time.
 */
#include "ntptime.h"

namespace sntp {

namespace {

uint32_t get_be32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void put_be32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

const char *const kResultTexts[] = {
    nullptr,
    "sendto error",
    "ntp server no response",
    "recvfrom error",
    "ntp server not ready",
    "receive wrong frame",
    "adjust time too large",
    "socket error",
    "bind error",
    "server name resolve error",
    "sntp setver is not set",
};

}  // namespace

void encode_packet(const Packet &p, uint8_t out[kPacketSize])
{
    for (int i = 0; i < kWords; ++i)
        put_be32(out + 4 * i, p.w[i]);
}

Packet parse_packet(const uint8_t in[kPacketSize])
{
    Packet p;
    for (int i = 0; i < kWords; ++i)
        p.w[i] = get_be32(in + 4 * i);
    return p;
}

void build_request(Time t1, uint8_t out[kPacketSize])
{
    Packet p{};
    p.w[kControl] = kRequestControl;
    NtpStamp s = to_ntp(t1);
    p.w[kTransmitSec] = s.sec;
    p.w[kTransmitFrac] = s.frac;
    encode_packet(p, out);
}

const char *result_text(int code)
{
    if (code < 1 || code > kNoServer)
        return nullptr;
    return kResultTexts[code];
}

int reckon(const Packet &reply, Time t1, Time t4, int *interval, Reckoning *out)
{
    if (reply.leap() == 3)
        return kNotReady;
    NtpStamp sent = to_ntp(t1);
    if (reply.w[kOriginateSec] != sent.sec ||
        reply.w[kOriginateFrac] / kFracPerUsec != static_cast<uint32_t>(t1.usec))
        return kWrongFrame;

    // The interval only grows: exponent 7 turns 60 into 128, exponent 5 leaves it at 60. A
    // negative exponent must not reach the shift.
    int exponent = reply.poll();
    if (exponent > kMaxPollExponent)
        exponent = kMaxPollExponent;
    if (exponent >= 0 && (int64_t{1} << exponent) > *interval)
        *interval = 1 << exponent;

    Reckoning r;
    r.t2 = from_ntp(reply.stamp(kReceiveSec));
    r.t3 = from_ntp(reply.stamp(kTransmitSec));
    r.d1 = t4 - t1;
    r.d2 = r.t3 - r.t2;
    // With t1 10.00, t2 12.04, t3 12.06 and t4 10.10, d1 is 0.10 and d2 0.02, so the delay is
    // 0.04, the server time 12.10 and the offset 2.00. When d2 is not below d1 it is left out,
    // which keeps a stepped server clock from making the trip negative.
    Time rtt = to_usec(r.d1) > to_usec(r.d2) ? r.d1 - r.d2 : r.d1;
    r.delay = half(rtt);
    r.server = r.t3 + r.delay;
    r.offset = r.server - t4;
    *out = r;
    return kOk;
}

int slew_hours(Time offset)
{
    int64_t ms = to_usec(offset) / 1000;
    if (ms < 0)
        ms = -ms;
    // Counts 3600 ms to the hour, rounded to the nearest: 1799 ms gives 0, 1800 ms gives 1.
    return static_cast<int>((ms + 1800) / 3600);
}

}  // namespace sntp
