// The L3 programs' log: the system log opened for each text and closed
// after, or standard output in debug mode.
#include <cstdarg>
#include <cstdio>
#include <syslog.h>

#include "l3/l3util.h"
#include "tarn/export.h"

extern "C" {
__attribute__((visibility("default"))) int debug_flag = 0;
}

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
    openlog("ifwatchd", LOG_NDELAY, level <= 4 ? LOG_LOCAL4 : LOG_LOCAL5);
    syslog(level, "%s", text);
    closelog();
}
