// Finding a running daemon through its pid file and the lock it holds on it.
#include "tarn/daemon.h"

#include "tarn/numread.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarn::daemon {

namespace {

// A descriptor of process `pid` that stays its own after the pid is given
// to another process; -1 where the kernel has none (the caller then falls
// back to the pid, checked just before each use).
int open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

bool pidfd_signal(int pidfd, int signo)
{
#ifdef SYS_pidfd_send_signal
    return syscall(SYS_pidfd_send_signal, pidfd, signo, nullptr, 0) == 0;
#else
    (void)pidfd;
    (void)signo;
    errno = ENOSYS;
    return false;
#endif
}

// Whether someone holds the lock on the open file `fd`: a shared lock
// cannot be had while a daemon holds its exclusive one.
bool lock_held(int fd)
{
    int rc;
    while ((rc = flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
        flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

} // namespace

Running::Running(const char *pid_path, bool remove_stale)
{
    const int fd = open(pid_path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[32] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    const auto pid = n > 0 ? tarn::read_dec(text) : std::nullopt;
    // The pidfd is taken before the lock is looked at: when the lock is
    // still held then, the daemon lived all along, so the pidfd is its own.
    const int pidfd = pid && *pid > 0 ? open_pidfd(*pid) : -1;
    if (pid && *pid > 0 && lock_held(fd)) {
        pid_ = *pid;
        pidfd_ = pidfd;
        file_ = fd;
        return;
    }
    if (pidfd >= 0)
        close(pidfd);
    if (remove_stale && !lock_held(fd))
        unlink(pid_path);
    close(fd);
}

Running::~Running()
{
    if (pidfd_ >= 0)
        close(pidfd_);
    if (file_ >= 0)
        close(file_);
}

bool Running::signal(int signo)
{
    if (pid_ <= 0)
        return false;
    if (pidfd_ >= 0)
        return pidfd_signal(pidfd_, signo);
    // Without a pidfd the lock is asked again just before the signal: the
    // pid is still the daemon's while the lock is held.
    return lock_held(file_) && kill(pid_, signo) == 0;
}

bool Running::ended() const
{
    if (pid_ <= 0)
        return true;
    if (pidfd_ >= 0) {
        struct pollfd p = {pidfd_, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }
    if (kill(pid_, 0) != 0)
        return errno == ESRCH;
    // A process that ended and is not yet collected still has its pid.
    char path[32], stat[64] = {};
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    const char *state = n > 0 ? std::strrchr(stat, ')') : nullptr;
    return state != nullptr && state[1] == ' ' && (state[2] == 'Z' || state[2] == 'X');
}

} // namespace tarn::daemon
