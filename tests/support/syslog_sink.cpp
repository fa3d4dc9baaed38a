/*
 * Binds a datagram socket where syslog(3) sends and drains it without blocking when asked. fd_ is
 * set only once the bind has succeeded, so a failed sink removes nothing when destroyed.
 * take_texts() reads through take(), and each message is handed out once, by whichever is called
 * first.
 */
#include "support/syslog_sink.h"

#include "support/private_dev.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarn::test {
namespace {

constexpr const char *kLogPath = "/dev/log";

} // namespace

SyslogSink::SyslogSink()
{
    if (!getenv("TARN_IN_SANDBOX")) {
        error_ = "not inside the sandbox";
        return;
    }
    if (!private_dev(error_))
        return;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    strcpy(a.sun_path, kLogPath);
    // A name left by an earlier socket would make bind fail with EADDRINUSE.
    unlink(kLogPath);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        error_ = std::string("binding /dev/log: ") + strerror(errno);
        if (fd >= 0)
            close(fd);
        return;
    }
    fd_ = fd;
}

SyslogSink::~SyslogSink()
{
    if (fd_ >= 0) {
        close(fd_);
        unlink(kLogPath);
    }
}

std::vector<std::string> SyslogSink::take()
{
    std::vector<std::string> out;
    char buf[2048];
    for (;;) {
        // One recv takes one datagram, so messages never run together; bytes beyond 2048 are
        // dropped.
        const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0)
            break;
        std::string line(buf, size_t(n));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\0'))
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> SyslogSink::take_texts()
{
    std::vector<std::string> out;
    for (const std::string &m : take()) {
        const size_t close_pri = m.find('>');
        // "<13>Jan  1 00:00:00 app[7]: hi" becomes "<13>hi". The colons of the time have no space
        // after them, so the first ": " ends the tag.
        const size_t tag_end = m.find(": ", close_pri == std::string::npos ? 0 : close_pri);
        if (close_pri == std::string::npos || tag_end == std::string::npos) {
            out.push_back(m);
            continue;
        }
        out.push_back(m.substr(0, close_pri + 1) + m.substr(tag_end + 2));
    }
    return out;
}

} // namespace tarn::test
