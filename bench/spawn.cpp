/*
 * Starts programs with posix_spawn and waits for them, either discarding their output or
 * collecting it, and finds the directory the tools are run from. A Command owns its words together
 * with the null-terminated pointer array made from them, and the run functions pass that array
 * straight to the child. A result of -1 stands for a failed start or wait, or a child that did not
 * exit normally.
 */
#include "spawn.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace bench {

Command::Command(std::vector<std::string> w) : words(std::move(w))
{
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
}

Command &Command::operator=(const Command &other)
{
    if (this != &other) {
        words = other.words;
        // The pointers must lead into this object's own strings; copied ones would dangle once
        // `other` is gone.
        argv.clear();
        for (auto &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
    }
    return *this;
}

Command Command::as(const std::string &program) const
{
    std::vector<std::string> w = words;
    w[0] = program;
    return Command(std::move(w));
}

namespace {

int wait_for(pid_t pid)
{
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* File actions shared by every timed start: standard output to /dev/null. */
const posix_spawn_file_actions_t *to_devnull()
{
    static posix_spawn_file_actions_t actions;
    static bool ready = false;
    if (!ready) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ready = true;
    }
    return &actions;
}

} // namespace

int run(const Command &c)
{
    pid_t pid;
    if (posix_spawn(&pid, c.argv[0], to_devnull(), nullptr, c.argv.data(), environ) != 0)
        return -1;
    return wait_for(pid);
}

double run_timed(const Command &c, int &status)
{
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    status = run(c);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    // The nanosecond difference may be negative: from 1.9 s to 2.1 s it is 1 - 0.8 = 0.2.
    return double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
}

int run_capture(const Command &c, std::string &out)
{
    out.clear();
    int fd[2];
    if (pipe2(fd, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd[1], 1);
    pid_t pid;
    int rc = posix_spawn(&pid, c.argv[0], &actions, nullptr, c.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, read() never reports end of file.
    close(fd[1]);
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        // Drained before waiting, since a child blocked on a full pipe would never exit.
        while ((n = read(fd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                out.append(buf, static_cast<size_t>(n));
    }
    close(fd[0]);
    return rc == 0 ? wait_for(pid) : -1;
}

const std::string &bin_dir()
{
    static const std::string dir = [] {
        if (const char *env = getenv("TARN_BIN"); env && *env)
            return std::string(env);
        char self[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        // readlink() adds no terminating null, hence the explicit length.
        std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
        return path.substr(0, path.rfind('/'));
    }();
    return dir;
}

} // namespace bench
