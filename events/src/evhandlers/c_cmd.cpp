// A program run as a child of the daemon, waited for until it ends.

#include "internal.h"
#include "tarn/export.h"

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

TARN_EXPORT int libevhdr_C_cmd(const HandlerContext *context, const char *file, char *const argv[])
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The program is looked up through the search path, as its callers
        // name it.
        execvp(file, argv);
        EVH_TRACE(context, "____HandlerC_Command Error(%d)\n", errno);
        _exit(1);
    }

    // Only the child started here counts: the end of another child of the
    // daemon must not stand for this one's.
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, WUNTRACED)) < 0 && errno == EINTR) {
    }
    if (r < 0) {
        EVH_TRACE(context, "____HandlerC_Command No process.\n");
        return -1;
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) {
            EVH_TRACE(context, "____HandlerC_Command Normal Exit(pid=%d)\n", static_cast<int>(r));
            return 0;
        }
        EVH_TRACE(context, "____HandlerC_Command Illegal exitcode.\n");
        return -1;
    }
    if (WIFSTOPPED(status)) {
        EVH_TRACE(context, "____HandlerC_Command Abnormal Exit.\n");
        // A stopped child would never be waited for again: end it, by the
        // pid this call started, and reap it.
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    EVH_TRACE(context, "____HandlerC_Command Killed.(SIG=%d)\n", WTERMSIG(status));
    return -1;
}
