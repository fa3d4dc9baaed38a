// sntpclockd's reading of a server's reply: any 48 bytes, with any send and
// receive times and poll interval, must be checked and reckoned without
// overflow or any other undefined behaviour, and an accepted reply must be
// consistent with the times it was reckoned from.
#include "ntptime.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < sntp::kPacketSize + 16)
        return 0;
    sntp::Packet reply = sntp::parse_packet(data);
    uint32_t words[4];
    std::memcpy(words, data + sntp::kPacketSize, sizeof words);
    // Local times anywhere from 1970 to 2106, as the clock may stand.
    sntp::Time t1{static_cast<int64_t>(words[0]), static_cast<int32_t>(words[1] % 999993)};
    sntp::Time t4 = t1 + sntp::from_usec(static_cast<int64_t>(words[2] % 100000000));
    int interval = static_cast<int>(words[3] % 100000);
    const int before = interval;
    sntp::Reckoning r{};
    int result = sntp::reckon(reply, t1, t4, &interval, &r);
    if (result != sntp::kOk)
        return 0;
    if (interval < before || interval > (1 << sntp::kMaxPollExponent) + before)
        std::abort();
    if (sntp::to_usec(r.offset) != sntp::to_usec(r.server) - sntp::to_usec(t4))
        std::abort();
    sntp::Time limited = sntp::limit_slew(r.offset);
    if (limited.sec > sntp::kSlewLimitSec || limited.sec < -sntp::kSlewLimitSec)
        std::abort();
    return 0;
}
