// perfmond's log: each line formatted into a bounded buffer, then written to
// standard error (-e) and appended to the log file named on the command
// line, which is opened for each line and closed again.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "daemon.h"

namespace perfmond {
namespace {

constexpr size_t kLine = 361;

void vlog(const Daemon &d, const char *fmt, va_list ap)
{
    char line[kLine];
    const int n = vsnprintf(line, sizeof line, fmt, ap);
    const bool to_stderr = d.flags & kLogStderr;
    if (n < 0) {
        if (to_stderr)
            fputs("Could not format log-string\n", stderr);
        return;
    }
    if (n > static_cast<int>(kLine) - 2) {
        if (to_stderr)
            fprintf(stderr, "Oversize Log-String(%d:%s)\n", n, line);
        return;
    }
    if (to_stderr)
        fputs(line, stderr);
    if (!d.log_name)
        return;
    // The log file may be in a folder others write: never follow a link.
    int fd = open(d.log_name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0) {
        if (to_stderr)
            perror("fopen");
        return;
    }
    ssize_t w;
    do {
        w = write(fd, line, static_cast<size_t>(n));
    } while (w < 0 && errno == EINTR);
    if (w != n && to_stderr)
        perror("fputs");
    close(fd);
}

}  // namespace

void plog(const Daemon &d, const char *fmt, ...)
{
    if (!(d.flags & kLogOn))
        return;
    va_list ap;
    va_start(ap, fmt);
    vlog(d, fmt, ap);
    va_end(ap);
}

void plog_always(const Daemon &d, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog(d, fmt, ap);
    va_end(ap);
}

Time clock_now(const Daemon &d)
{
    Time t;
    if (libsmtnce_get_time(&t.sec, &t.ms) == 0)
        return t;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    const int64_t us = int64_t{tv.tv_sec} * 1000000 + tv.tv_usec - d.started_us;
    t.sec = static_cast<uint32_t>(us / 1000000);
    t.ms = static_cast<uint32_t>(us % 1000000 / 1000);
    return t;
}

}  // namespace perfmond
