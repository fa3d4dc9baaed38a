/*
 * Sends each log line to one of two places, chosen in open: with a non-negative g_fd, write builds
 * the datagram itself, otherwise it hands the line to syslog.
 */
#include "syslogger.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sntp::syslogger {

namespace {

constexpr int kFacility = LOG_LOCAL5;
const char *g_ident = "sntpclockd";
int g_fd = -1;
struct sockaddr_un g_addr;

}  // namespace

void open(const char *ident)
{
    g_ident = ident;
    const char *path = std::getenv("TARN_SYSLOG_PATH");
    // The strict comparison leaves room for the terminating zero; an unset, empty or overlong path
    // falls through to the system log.
    if (path != nullptr && *path != '\0' && std::strlen(path) < sizeof g_addr.sun_path) {
        g_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        std::memset(&g_addr, 0, sizeof g_addr);
        g_addr.sun_family = AF_UNIX;
        std::strcpy(g_addr.sun_path, path);
        return;
    }
    openlog(ident, LOG_PID, kFacility);
}

void write(int priority, const char *format, ...)
{
    // Callers may still need errno after logging, so the calls below must not change it.
    int saved = errno;
    va_list args;
    va_start(args, format);
    if (g_fd >= 0) {
        char line[2048];
        int n = std::snprintf(line, sizeof line, "<%d>%s[%d]: ", kFacility | priority, g_ident,
                              static_cast<int>(getpid()));
        if (n > 0 && static_cast<size_t>(n) < sizeof line) {
            int m = std::vsnprintf(line + n, sizeof line - n, format, args);
            // vsnprintf returns the length it wanted, not what fitted: with n = 20 and m = 3000
            // the sum 3020 is cut to 2047.
            size_t len = m < 0 ? n : std::min(sizeof line - 1, static_cast<size_t>(n + m));
            sendto(g_fd, line, len, MSG_NOSIGNAL, reinterpret_cast<struct sockaddr *>(&g_addr),
                   sizeof g_addr);
        }
    } else {
        vsyslog(kFacility | priority, format, args);
    }
    va_end(args);
    errno = saved;
}

}  // namespace sntp::syslogger
