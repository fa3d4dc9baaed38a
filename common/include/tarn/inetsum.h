/*
 * The Internet checksum (the ones' complement of the ones' complement sum of
 * 16-bit words, a last odd byte padded with zero) over bytes in network
 * order, as IPv4 headers, ICMP messages and VRRP advertisements carry it. A
 * message that holds its own correct checksum sums to 0.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarn {

inline uint16_t inet_checksum(const uint8_t *p, std::size_t len)
{
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < len; i += 2)
        sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    if (len & 1)
        sum += static_cast<uint32_t>(p[len - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

} // namespace tarn
