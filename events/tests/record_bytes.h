// Expected event records, built byte by byte in host order, and the test's
// own datagram socket at the daemon's address.
#pragma once

#include "eventpost.h"
#include "eventwire.h"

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

struct Expect {
    RecordBytes b{};

    Expect(uint16_t evID, uint16_t flags, uint16_t dataID, uint16_t dataLen)
    {
        u16(0, evID).u16(2, flags).u16(4, dataID).u16(6, dataLen);
    }
    Expect &u16(std::size_t off, uint16_t v)
    {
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
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

// A datagram socket bound at the daemon's address, read without blocking.
class Receiver {
public:
    Receiver()
    {
        mkdir(LIBEV_SOCK_DIR, 0755);
        sockaddr_un a = libev_daemon_address();
        unlink(a.sun_path);
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Receiver()
    {
        if (fd_ >= 0)
            close(fd_);
        unlink(libev_daemon_address().sun_path);
    }
    Receiver(const Receiver &) = delete;
    Receiver &operator=(const Receiver &) = delete;

    bool ok() const { return fd_ >= 0; }

    // Size of the next waiting datagram (its first 64 bytes into `out`), or
    // -1 when none waits.
    ssize_t take(RecordBytes &out)
    {
        out.fill(0xee);
        return recv(fd_, out.data(), out.size(), MSG_DONTWAIT | MSG_TRUNC);
    }

    bool nothing_waiting()
    {
        RecordBytes b;
        return take(b) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

private:
    int fd_ = -1;
};
