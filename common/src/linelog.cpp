/*
 * Formats one message into a stack buffer and passes it to standard error, to a file, or to both.
 * The file is opened and closed for each message, so nothing stays open between calls.
 */
#include "tarn/linelog.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tarn {

namespace {
constexpr int kLine = 361;
}

void linelog(const char *file, bool to_stderr, const char *fmt, va_list ap)
{
    char line[kLine];
    const int n = vsnprintf(line, sizeof line, fmt, ap);
    if (n < 0) {
        if (to_stderr)
            fputs("Could not format log-string\n", stderr);
        return;
    }
    // vsnprintf answers the length the whole text needs, not what fitted: 359 characters pass,
    // while 360 or more are refused and never reach the file.
    if (n > kLine - 2) {
        if (to_stderr)
            fprintf(stderr, "Oversize Log-String(%d:%s)\n", n, line);
        return;
    }
    if (to_stderr)
        fputs(line, stderr);
    if (!file)
        return;
    // The log file may be in a folder others write: never follow a link.
    int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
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

}  // namespace tarn
