// The clock since boot that samples and descriptors are stamped with: the
// first number of /proc/uptime, in hundredths of a second. The kernel
// computes it from CLOCK_BOOTTIME, which is read here without opening the
// file (the daemon stamps every bulk read); the file is the fallback. A
// test moves the clock through a file of the same form as /proc/uptime:
// while that file exists it is read instead.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "perfmon.h"
#include "tarn/export.h"

namespace {

// 0 with the text read, -1 when it cannot be read, -2 when there is no
// such file.
int read_uptime(const char *path, char *buf, size_t cap)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? -2 : -1;
    ssize_t n;
    do {
        n = read(fd, buf, cap - 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0)
        return -1;
    buf[n] = 0;
    return 0;
}

}  // namespace

TARN_EXPORT int libsmtnce_get_time(uint32_t *sec, uint32_t *ms)
{
    char buf[51];
    long whole = 0, hundredths = 0;
    int idle_whole = 0, idle_part = 0;
    *sec = 0;
    *ms = 0;
    int r = read_uptime(SMTNCE_UPTIME_SIM, buf, sizeof buf);
    if (r == -2) {
        struct timespec ts;
        if (clock_gettime(CLOCK_BOOTTIME, &ts) == 0) {
            *sec = static_cast<uint32_t>(ts.tv_sec);
            *ms = static_cast<uint32_t>(ts.tv_nsec / 10000000 * 10);
            return 0;
        }
        r = read_uptime(SMTNCE_UPTIME, buf, sizeof buf);
    }
    if (r != 0)
        return -1;
    if (sscanf(buf, "%ld.%ld %d.%d", &whole, &hundredths, &idle_whole, &idle_part) < 2)
        return -1;
    *sec = static_cast<uint32_t>(whole);
    *ms = static_cast<uint32_t>(hundredths * 10);
    return 0;
}
