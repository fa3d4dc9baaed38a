// A datagram socket bound at the event daemon's address, in place of the
// daemon: tests read what the event library posts. Tests that use it link
// libeventpost, whose headers give the address and the record.
#pragma once

#include "eventwire.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn::test {

class EventReceiver {
public:
    EventReceiver()
    {
        mkdir(LIBEV_SOCK_DIR, 0755);
        const sockaddr_un a = libev_daemon_address();
        unlink(a.sun_path);
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~EventReceiver()
    {
        if (fd_ >= 0)
            close(fd_);
        unlink(LIBEV_SOCK_PATH);
    }
    EventReceiver(const EventReceiver &) = delete;
    EventReceiver &operator=(const EventReceiver &) = delete;

    bool ok() const { return fd_ >= 0; }

    // Size of the next waiting datagram (its first bytes into `out`, the
    // rest of `out` 0xee), or -1 when none waits.
    template <std::size_t N>
    ssize_t take(std::array<uint8_t, N> &out)
    {
        out.fill(0xee);
        return recv(fd_, out.data(), out.size(), MSG_DONTWAIT | MSG_TRUNC);
    }

    // Every whole record waiting, oldest first.
    std::vector<EventRecord> take_all()
    {
        std::vector<EventRecord> v;
        EventRecord e;
        while (recv(fd_, &e, sizeof e, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof e))
            v.push_back(e);
        return v;
    }

    bool nothing_waiting()
    {
        std::array<uint8_t, LIBEV_RECORD_SIZE> b;
        return take(b) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

private:
    int fd_ = -1;
};

}  // namespace tarn::test
