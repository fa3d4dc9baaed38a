#include "tarn/devio.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarn {

namespace {

/* Connects a stream socket to the UNIX socket at `path`; the descriptor, or
 * -1 with errno set. */
int connect_unix(const char *path)
{
    struct sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::size_t len = std::strlen(path);
    if (len >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path, len);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    while (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) != 0) {
        if (errno == EINTR)
            continue;
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

/* Sends or receives every byte of the vector; false when the peer closed or
 * failed (errno set, EIO for a close). */
bool transfer_all(int fd, struct iovec *iov, int count, bool sending)
{
    while (count > 0) {
        ssize_t done;
        if (sending) {
            struct msghdr msg;
            std::memset(&msg, 0, sizeof msg);
            msg.msg_iov = iov;
            msg.msg_iovlen = count;
            done = sendmsg(fd, &msg, MSG_NOSIGNAL);
        } else {
            done = readv(fd, iov, count);
        }
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0 && !sending) {
            errno = EIO;
            return false;
        }
        std::size_t left = static_cast<std::size_t>(done);
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char *>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return true;
}

} // namespace

int Device::open(const char *path, int flags)
{
    close();
    const int fd = ::open(path, flags | O_CLOEXEC);
    if (fd >= 0) {
        fd_ = fd;
        framed_ = false;
        return 0;
    }
    // open(2) refuses a UNIX socket with ENXIO: that is the simulator's form.
    if (errno != ENXIO)
        return -1;
    const int sock = connect_unix(path);
    if (sock < 0)
        return -1;
    fd_ = sock;
    framed_ = true;
    return 0;
}

int Device::request(std::uint32_t code, void *block, std::size_t n)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    if (!framed_)
        return ioctl(fd_, static_cast<unsigned long>(code), block);

    DevRequestHeader out = {kDevMagic, code, static_cast<std::uint32_t>(n)};
    struct iovec send_iov[2] = {{&out, sizeof out}, {block, n}};
    DevAnswerHeader in;
    struct iovec recv_iov[2] = {{&in, sizeof in}, {block, n}};
    if (n != out.size || !transfer_all(fd_, send_iov, n > 0 ? 2 : 1, true) ||
        !transfer_all(fd_, recv_iov, n > 0 ? 2 : 1, false) || in.magic != kDevMagic ||
        in.size != out.size) {
        // The exchange is out of step: nothing later on this connection could
        // be trusted.
        close();
        errno = EIO;
        return -1;
    }
    if (in.result < 0) {
        errno = in.error;
        return -1;
    }
    return in.result;
}

void Device::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    framed_ = false;
}

} // namespace tarn
