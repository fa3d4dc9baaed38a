// VRRP version 2 advertisements.
#include "advert.hpp"

#include "tarn/inetsum.h"

#include <cstring>

namespace vrrpd {

// Writes and verifies VRRP packets as raw bytes, with both directions sharing one layout and one
// checksum routine. What build() writes from a Config, check() compares field by field with the
// receiver's own Config, stopping at the first mismatch. The order of those tests matters: the
// length is settled before bytes past the head are read.
uint16_t checksum(const uint8_t *p, size_t len)
{
    return tarn::inet_checksum(p, len);
}

size_t build(uint8_t *buf, const Config &c, int priority)
{
    const size_t len = kHeadLen + 4 * static_cast<size_t>(c.naddr) + kAuthLen;
    std::memset(buf, 0, len);
    buf[0] = 0x21;
    buf[1] = static_cast<uint8_t>(c.vrid);
    buf[2] = static_cast<uint8_t>(priority);
    buf[3] = static_cast<uint8_t>(c.naddr);
    buf[4] = static_cast<uint8_t>(c.auth_type);
    buf[5] = static_cast<uint8_t>(c.adver_int);
    std::memcpy(buf + kHeadLen, c.addrs, 4 * static_cast<size_t>(c.naddr));
    if (c.auth_type == 1)
        std::memcpy(buf + kHeadLen + 4 * c.naddr, c.auth, kAuthLen);
    // Taken last, while the memset still leaves bytes 6 and 7 zero, since the sum covers them too.
    const uint16_t sum = checksum(buf, len);
    buf[6] = static_cast<uint8_t>(sum >> 8);
    buf[7] = static_cast<uint8_t>(sum);
    return len;
}

Verdict check(const Config &c, const uint8_t *pkt, size_t len, int ttl, int *priority)
{
    if (ttl != kTtl)
        return Verdict::err_ttl;
    if (len < kHeadLen)
        return Verdict::err_plen;
    if ((pkt[0] >> 4) != 2 || (pkt[0] & 0x0f) != 1)
        return Verdict::err_ver;
    const size_t count = pkt[3];
    // The authentication data follows the addresses; older senders leave it
    // out when they use none, so it is optional.
    const size_t need = kHeadLen + 4 * count;
    // With a count of 2, need is 16 and lengths 16 to 24 pass.
    if (len < need || len > need + kAuthLen)
        return Verdict::err_plen;
    // An intact packet, summed with its stored checksum included, gives 0.
    if (checksum(pkt, len) != 0)
        return Verdict::err_sumchk;
    if (pkt[1] != c.vrid)
        return Verdict::other_vrid;
    if (pkt[4] != c.auth_type)
        return Verdict::err_autyp;
    // A password needs the full trailer, which the length test above left optional; testing len
    // first keeps memcmp inside the packet.
    if (c.auth_type == 1 &&
        (len != need + kAuthLen || std::memcmp(pkt + need, c.auth, kAuthLen) != 0))
        return Verdict::err_autpas;
    if (pkt[5] != c.adver_int)
        return Verdict::err_interval;
    if (count != static_cast<size_t>(c.naddr))
        return Verdict::err_addrlist;
    // The same addresses, in any order.
    for (size_t i = 0; i < count; ++i) {
        uint32_t a;
        std::memcpy(&a, pkt + kHeadLen + 4 * i, 4);
        bool found = false;
        for (int k = 0; k < c.naddr && !found; ++k)
            found = c.addrs[k] == a;
        if (!found)
            return Verdict::err_addrlist;
    }
    *priority = pkt[2];
    return Verdict::accept;
}

}  // namespace vrrpd
