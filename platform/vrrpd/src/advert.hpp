// VRRP version 2 advertisements: building one, and checking a received one
// against this router's configuration.
//
//   0 version 2 << 4 | type 1     1 vrid      2 priority   3 count of addresses
//   4 auth type                   5 interval (s)           6 checksum (2)
//   8 addresses (4 each)          then 8 bytes of authentication data
//
// Sent as IP protocol 112 to 224.0.0.18 with TTL 255.
#ifndef VRRPD_ADVERT_HPP
#define VRRPD_ADVERT_HPP

#include <cstddef>
#include <cstdint>

namespace vrrpd {

inline constexpr int kProtocol = 112;
inline constexpr uint32_t kGroup = 0xE0000012;  // 224.0.0.18, host order
inline constexpr int kTtl = 255;
inline constexpr int kMaxAddrs = 8;
inline constexpr size_t kHeadLen = 8;
inline constexpr size_t kAuthLen = 8;
inline constexpr size_t kMaxLen = kHeadLen + 4 * 255 + kAuthLen;

// What a router puts in its advertisements and expects in its peers'.
struct Config {
    int vrid = 0;
    int adver_int = 1;              // seconds
    int auth_type = 0;              // 0 none, 1 simple password
    char auth[kAuthLen] = {};       // the password, zero-padded
    int naddr = 0;
    uint32_t addrs[kMaxAddrs] = {}; // network order
};

// Writes an advertisement with `priority` into `buf` (kMaxLen bytes will
// do); answers its length.
size_t build(uint8_t *buf, const Config &c, int priority);

enum class Verdict {
    accept,
    other_vrid,  // for another virtual router: not ours, no error
    err_ttl,
    err_ver,
    err_plen,
    err_sumchk,
    err_autyp,
    err_autpas,
    err_interval,
    err_addrlist,
};

// Checks a received advertisement (the VRRP part, `len` bytes, and the TTL
// of its IP header) in the order of the receiving rules; on accept,
// *priority is the sender's priority.
Verdict check(const Config &c, const uint8_t *pkt, size_t len, int ttl, int *priority);

// The Internet checksum of `len` bytes.
uint16_t checksum(const uint8_t *p, size_t len);

}  // namespace vrrpd

#endif
