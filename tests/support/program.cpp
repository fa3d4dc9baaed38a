#include "support/program.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tarn::test {

namespace {

// The emulator's words, then the program's path in $TARN_BIN ("." when unset).
std::vector<std::string> program_argv(const std::string &program)
{
    std::vector<std::string> words;
    const char *emulator = std::getenv("TARN_EMULATOR");
    std::istringstream split(emulator ? emulator : "");
    for (std::string w; split >> w;)
        words.push_back(w);
    const char *bin = std::getenv("TARN_BIN");
    words.push_back(std::string(bin ? bin : ".") + "/" + program);
    return words;
}

std::vector<char *> argv_of(std::vector<std::string> &words)
{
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
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

Result run_program(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<std::string> words = program_argv(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv = argv_of(words);

    // Close-on-exec, so that only the child's standard output holds the
    // pipe: a program that detaches a daemon ends the output when the daemon
    // lets go of it.
    Result r;
    int fd[2];
    if (pipe2(fd, O_CLOEXEC) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd[1], STDOUT_FILENO);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fd[1]);
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                r.out.append(buf, static_cast<size_t>(n));
        int status = 0;
        pid_t w;
        while ((w = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (w == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
    }
    close(fd[0]);
    return r;
}

}  // namespace tarn::test
