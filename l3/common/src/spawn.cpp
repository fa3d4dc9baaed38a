// Scripts run without a shell: their words as separate arguments.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "l3/l3util.h"

// Starts a program from an argument vector, waits for it and reduces its end to 0 or -1. run
// chains spawn and wait_child, while a caller that reaps the child itself, such as the route
// flush, uses spawn alone. command_text only renders such a vector for a log line.
extern char **environ;

namespace l3 {

pid_t spawn(const char *const argv[], bool quiet)
{
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t files;
    if (posix_spawnattr_init(&attr) != 0)
        return -1;
    if (posix_spawn_file_actions_init(&files) != 0) {
        posix_spawnattr_destroy(&attr);
        return -1;
    }
    // The child starts with no signal blocked and every caught or ignored
    // signal back at its default.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (quiet)
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int e = posix_spawn(&pid, argv[0], &files, &attr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (e != 0) {
        // posix_spawn returns its error code instead of setting errno, so it is stored here for
        // callers that read errno.
        errno = e;
        return -1;
    }
    return pid;
}

int wait_child(pid_t pid)
{
    int status;
    for (;;) {
        if (waitpid(pid, &status, 0) == pid)
            return status;
        // EINTR means a signal came before the child ended, so the wait is repeated.
        if (errno != EINTR)
            return -1;
    }
}

int run(const char *const argv[], bool quiet)
{
    const pid_t pid = spawn(argv, quiet);
    if (pid < 0)
        return -1;
    const int status = wait_child(pid);
    // A child killed by a signal counts as failed, like one with a nonzero exit code.
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

void command_text(const char *const argv[], char *buf, size_t len)
{
    if (len == 0)
        return;
    size_t at = 0;
    buf[0] = '\0';
    // snprintf returns the length it wanted, so at can pass len after a cut; the test then stops
    // the loop before len - at wraps. With len 8, "add" and " action" bring at to 3 and then 10,
    // which ends it.
    for (int i = 0; argv[i] && at + 1 < len; ++i) {
        const int n = snprintf(buf + at, len - at, i ? " %s" : "%s", argv[i]);
        if (n < 0)
            break;
        at += static_cast<size_t>(n);
    }
}

} // namespace l3
