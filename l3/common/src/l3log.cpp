// The L3 programs' log: the system log opened for each text and closed
// after (a library leaves its host's log as it found it), or kept open by a
// daemon whose own log it is; standard output in debug mode.
#include <cstdarg>
#include <cstdio>
#include <syslog.h>

#include "l3/l3util.h"
#include "tarn/export.h"

extern "C" {
__attribute__((visibility("default"))) int debug_flag = 0;
}

namespace {
bool g_keep_open;
bool g_open;
} // namespace

namespace l3 {
void keep_log_open() { g_keep_open = true; }
} // namespace l3

TARN_EXPORT void my_log(int priority, const char *format, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (debug_flag) {
        fputs(text, stdout);
        fflush(stdout);
        return;
    }
    const int level = priority & LOG_PRIMASK;
    const int facility = level <= 4 ? LOG_LOCAL4 : LOG_LOCAL5;
    if (!g_open)
        openlog("ifwatchd", LOG_NDELAY, facility);
    syslog(facility | level, "%s", text);
    if (g_keep_open)
        g_open = true;
    else
        closelog();
}
