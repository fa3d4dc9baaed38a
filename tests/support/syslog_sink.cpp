#include "support/syslog_sink.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarn::test {
namespace {

constexpr const char *kLogPath = "/dev/log";
constexpr const char *kUpper = "/tmp/.devlog/upper";
constexpr const char *kWork = "/tmp/.devlog/work";

// A writable /dev of this namespace only: an overlay whose lower layer is
// the host's /dev. Done once per process.
bool private_dev(std::string &error)
{
    static bool done = false;
    if (done)
        return true;
    mkdir("/tmp/.devlog", 0700);
    mkdir(kUpper, 0755);
    mkdir(kWork, 0700);
    if (mount("overlay", "/dev", "overlay", 0,
              "lowerdir=/dev,upperdir=/tmp/.devlog/upper,workdir=/tmp/.devlog/work") != 0) {
        error = std::string("overlay over /dev: ") + strerror(errno);
        return false;
    }
    done = true;
    return true;
}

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
