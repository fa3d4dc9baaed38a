// Expected event records, built byte by byte in host order.
#pragma once

#include "eventpost.h"
#include "eventwire.h"
#include "support/event_receiver.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using RecordBytes = std::array<uint8_t, 64>;

// Builds a record by chained writes at byte offsets. The constructor fills four 16-bit fields at
// offsets 0 to 7, and bytes that are never set stay zero, so a whole record can be compared.
struct Expect {
    RecordBytes b{};

    Expect(uint16_t evID, uint16_t flags, uint16_t dataID, uint16_t dataLen)
    {
        u16(0, evID).u16(2, flags).u16(4, dataID).u16(6, dataLen);
    }
    Expect &u16(std::size_t off, uint16_t v)
    {
        // The copy keeps host order and needs no alignment; off may be at most 62.
        std::memcpy(&b[off], &v, sizeof v);
        return *this;
    }
    Expect &u32(std::size_t off, uint32_t v)
    {
        std::memcpy(&b[off], &v, sizeof v);
        return *this;
    }
    Expect &str(std::size_t off, std::string_view s)
    {
        // No terminator is copied; the zero fill supplies it.
        std::memcpy(&b[off], s.data(), s.size());
        return *this;
    }
    operator RecordBytes() const { return b; }
};

inline std::string hex(const RecordBytes &b)
{
    std::string s;
    char buf[3];
    for (uint8_t c : b) {
        // Two digits and the terminator fill buf exactly.
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

using tarn::test::EventReceiver;
