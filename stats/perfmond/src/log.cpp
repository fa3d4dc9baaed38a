// perfmond's log: the statistics daemons' log lines (tarn/linelog.h), to
// standard error with -e and to the log file named on the command line.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "daemon.h"
#include "tarn/linelog.h"

namespace perfmond {
namespace {

void vlog(const Daemon &d, const char *fmt, va_list ap)
{
    tarn::linelog(d.log_name, d.flags & kLogStderr, fmt, ap);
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
