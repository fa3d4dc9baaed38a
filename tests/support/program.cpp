/*
 * Builds an argv from the environment and the caller's arguments and spawns it, either to its end
 * with captured output or in the background. run_program drains both pipes to end of file before
 * it reaps the child. A pid from start_program should go to stop_program, which reaps it;
 * otherwise the ended child stays a zombie while the test process lives.
 */
#include "support/program.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tarn::test {

namespace {

// The emulator's words, then the program's path in $TARN_BIN ("." when unset).
std::vector<std::string> program_argv(const std::string &program)
{
    // With TARN_EMULATOR="emu -L /lib" and TARN_BIN=/b, program "p" gives emu, -L, /lib, /b/p. The
    // split is on white space alone, so quotes do not group words.
    std::vector<std::string> words;
    const char *emulator = std::getenv("TARN_EMULATOR");
    std::istringstream split(emulator ? emulator : "");
    for (std::string w; split >> w;)
        words.push_back(w);
    const char *bin = std::getenv("TARN_BIN");
    words.push_back(std::string(bin ? bin : ".") + "/" + program);
    return words;
}

// The full argv of a run, kept alive by `words`.
std::vector<char *> argv_of(std::vector<std::string> &words)
{
    // The pointers refer into the strings of `words`: append all arguments first, and do not
    // change or destroy `words` before the spawn.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

int start_program(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<std::string> words = program_argv(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv = argv_of(words);
    pid_t pid;
    // posix_spawnp returns an error number instead of setting errno, so the test is against 0.
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int stop_program(int pid, int signo)
{
    if (pid <= 0)
        return -1;
    if (signo)
        kill(pid, signo);
    int status = 0;
    pid_t w;
    // A signal caught by the test process interrupts waitpid without the child having ended, so
    // only EINTR repeats the wait.
    while ((w = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return w == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Result run_program(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<std::string> words = program_argv(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv = argv_of(words);

    // Close-on-exec, so that only the child's standard output and error
    // hold the pipes: a program that detaches a daemon ends the output when
    // the daemon lets go of it.
    Result r;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return r;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not inherit close-on-exec, so descriptors 1 and 2 survive the
    // exec while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write ends, or the reads below would never see end of file.
    close(out[1]);
    close(err[1]);
    if (rc == 0) {
        // Both pipes at once, so a child that fills one while the test
        // reads the other never stalls.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string *into[2] = {&r.out, &r.err};
        int open_pipes = 2;
        while (open_pipes > 0) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                // Any event leads to a read, not just POLLIN: a closed pipe may report only
                // POLLHUP, and the read then returns 0.
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                char buf[4096];
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    into[i]->append(buf, static_cast<size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    // poll ignores negative descriptors. The real one is still held in `out` or
                    // `err` and is closed at the end.
                    fds[i].fd = -1;
                    --open_pipes;
                }
            }
        }
        int status = 0;
        pid_t w;
        while ((w = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        // An exit with 3 gives status 3 and signal 0; death by signal 9 leaves status -1 and sets
        // signal 9.
        if (w == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
        if (w == pid && WIFSIGNALED(status))
            r.signal = WTERMSIG(status);
    }
    close(out[0]);
    close(err[0]);
    return r;
}

}  // namespace tarn::test
