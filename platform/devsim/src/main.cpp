// devsimd: the simulated NP, PHY and environment drivers, serving
// "/dev/wren/0", "/dev/ephy/0" and "/dev/mossenv" as UNIX stream sockets in
// the framed form of the device layer (tarn/devio.h).
//
//   devsimd [-f] [-p <pid file>]
//
// Default pid file: /var/run/devsimd.pid. Each connection is one open of a
// device; every request on it is answered from the shared state (devsim.h)
// in the caller's byte order, which the request's magic tells. The folders
// of the paths are made when missing; a socket left at a path is replaced,
// anything else there is refused. SIGTERM removes the sockets and ends it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <syslog.h>
#include <sys/un.h>
#include <unistd.h>

#include "devsim.h"
#include "tarn/daemon.h"
#include "tarn/devio.h"

namespace {

using tarn::daemon::Loop;

constexpr const char *kPaths[DEVSIM_DEVICES] = {"/dev/wren/0", "/dev/ephy/0", "/dev/mossenv"};
constexpr uint32_t kMaxBlock = 65536;
int kDevices[DEVSIM_DEVICES] = {DEVSIM_DEV_WREN, DEVSIM_DEV_EPHY, DEVSIM_DEV_MOSSENV};

uint8_t g_block[kMaxBlock];

bool read_all(int fd, void *p, size_t n)
{
    auto *c = static_cast<uint8_t *>(p);
    while (n > 0) {
        const ssize_t r = read(fd, c, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        c += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool send_all(int fd, const void *p, size_t n)
{
    auto *c = static_cast<const uint8_t *>(p);
    while (n > 0) {
        const ssize_t r = send(fd, c, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        c += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

uint32_t order(uint32_t v, bool swap) { return swap ? __builtin_bswap32(v) : v; }

// One request of a connection; false when the connection is to end (closed,
// or out of step).
bool serve_one(int fd, int device)
{
    tarn::DevRequestHeader h;
    if (!read_all(fd, &h, sizeof h))
        return false;
    bool swap;
    if (h.magic == tarn::kDevMagic)
        swap = false;
    else if (h.magic == __builtin_bswap32(tarn::kDevMagic))
        swap = true;
    else
        return false;
    const uint32_t code = order(h.code, swap), n = order(h.size, swap);
    if (n > kMaxBlock || !read_all(fd, g_block, n))
        return false;
    int32_t error = 0;
    const int result = devsim_serve(device, code, g_block, n, swap, &error);
    tarn::DevAnswerHeader a = {order(tarn::kDevMagic, swap), static_cast<int32_t>(order(result, swap)),
                               static_cast<int32_t>(order(result < 0 ? error : 0, swap)),
                               order(n, swap)};
    return send_all(fd, &a, sizeof a) && send_all(fd, g_block, n);
}

void on_request(Loop &loop, int fd, short, void *ctx)
{
    if (!serve_one(fd, *static_cast<int *>(ctx))) {
        loop.unwatch(fd);
        close(fd);
    }
}

void on_connect(Loop &loop, int fd, short, void *ctx)
{
    const int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0)
        return;
    // A caller that stops half-way through a frame holds the others up for
    // a moment only.
    struct timeval tv = {2, 0};
    setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(conn, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (!loop.watch(conn, POLLIN, on_request, ctx)) {
        tarn::daemon::log(LOG_WARNING, "too many open devices; one refused");
        close(conn);
    }
}

// Binds the socket of `path`, making its folder when missing; -1 (with a
// message) when it cannot.
int listen_at(const char *path)
{
    char dir[64];
    std::snprintf(dir, sizeof dir, "%s", path);
    if (char *slash = std::strrchr(dir, '/'); slash && slash != dir) {
        *slash = 0;
        if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
            tarn::daemon::log(LOG_ERR, "cannot make %s: %m", dir);
            return -1;
        }
    }
    struct stat st;
    if (lstat(path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            tarn::daemon::log(LOG_ERR, "%s exists and is no socket", path);
            return -1;
        }
        unlink(path);
    }
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        chmod(path, 0600) != 0 || listen(fd, 64) != 0) {
        tarn::daemon::log(LOG_ERR, "cannot serve %s: %m", path);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

int usage()
{
    std::fputs("usage: devsimd [-f] [-p <pid file>]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace tarn::daemon;
    bool foreground = false;
    const char *pid_path = "/var/run/devsimd.pid";
    const Option options[] = {flag('f', foreground), text('p', pid_path)};
    if (parse_options(argc, argv, options) != argc)
        return usage();
    open_log("devsimd", LOG_DAEMON);
    if (!devsim_state()) {
        log(LOG_ERR, "cannot have the state segment: %m");
        return 1;
    }
    int fds[DEVSIM_DEVICES];
    int bound = 0;
    for (; bound < DEVSIM_DEVICES; ++bound)
        if ((fds[bound] = listen_at(kPaths[bound])) < 0)
            break;
    int status = 1;
    if (bound == DEVSIM_DEVICES) {
        PidFile pid;
        Loop loop;
        loop.stop_on(SIGTERM);
        for (int i = 0; i < DEVSIM_DEVICES; ++i)
            loop.watch(fds[i], POLLIN, on_connect, &kDevices[i]);
        if (foreground ? pid.write(pid_path, getpid()) : detach(pid, pid_path))
            status = loop.run();
    }
    for (int i = 0; i < bound; ++i) {
        close(fds[i]);
        unlink(kPaths[i]);
    }
    return status;
}
