// IPv4 addresses as sntpclockd and sntpadm take them: host-order words
// (a.b.c.d as 0xaabbccdd), as the state record keeps them.
#pragma once

#include <cstdint>

namespace sntp {

// A dotted address; false when the text is not one.
bool parse_ipv4(const char *text, uint32_t *addr);

// The first IPv4 address the system's host look-up gives for a name, or 0.
uint32_t lookup_ipv4(const char *name);

}  // namespace sntp
