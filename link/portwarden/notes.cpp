// portwarden's notes in the system log.
#include "notes.h"

#include "tarn/daemon.h"

#include <cstdarg>
#include <cstdio>
#include <syslog.h>

namespace portwarden {

namespace {

// Formats printf-style messages and hands them to tarn::daemon::log at a priority chosen by the
// kind of message and, for some kinds, by the debug level held in g_debug. The variadic functions
// pass their argument lists to note, which does the formatting.
int g_debug = 0;

constexpr int kLinkPriority = LOG_LOCAL4 | LOG_WARNING;
constexpr int kDebugPriority = LOG_LOCAL5 | LOG_EMERG;

void note(int priority, const char *format, va_list args)
{
    // Longer messages are cut to 511 characters and the terminator. The finished text goes on as
    // an argument to "%s", so a percent sign in it is not read as a format again.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    tarn::daemon::log(priority, "%s", text);
}

}  // namespace

void set_debug_level(int level)
{
    g_debug = level;
}

int debug_level()
{
    return g_debug;
}

void note_link(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    note(kLinkPriority, format, args);
    va_end(args);
}

void note_debug(const char *format, ...)
{
    if (g_debug <= 2)
        return;
    va_list args;
    va_start(args, format);
    note(kDebugPriority, format, args);
    va_end(args);
}

void note_np(const char *format, ...)
{
    if (g_debug <= 1)
        return;
    va_list args;
    va_start(args, format);
    note(kDebugPriority, format, args);
    va_end(args);
}

void note_fatal(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    note(g_debug > 2 ? kDebugPriority : LOG_LOCAL4 | LOG_ERR, format, args);
    va_end(args);
}

void note_warning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    note(g_debug > 2 ? kDebugPriority : LOG_LOCAL4 | LOG_WARNING, format, args);
    va_end(args);
}

}  // namespace portwarden
