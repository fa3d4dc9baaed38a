/*
 * Polls the files and the process of a detached daemon at one shared step. An exit status can be
 * collected only if adopt_daemons succeeded before the daemon lost its parent.
 */
#include "support/daemons.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarn::test {

namespace {

// 2000 steps of 5000 microseconds: about ten seconds of sleep at most.
constexpr int kSteps = 2000;
constexpr useconds_t kStep = 5000;

}  // namespace

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool wait_for_text(const std::string &path, const std::string &text)
{
    for (int i = 0; i < kSteps; ++i) {
        if (read_file(path).find(text) != std::string::npos)
            return true;
        usleep(kStep);
    }
    return false;
}

bool adopt_daemons()
{
    return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

int stop_daemon(pid_t pid, bool reaper)
{
    // For kill, 0 and negative pids mean process groups, and 1 is init.
    if (pid <= 1 || kill(pid, SIGTERM) != 0)
        return -1;
    if (reaper) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
    // Signal 0 delivers nothing and only asks whether the pid still exists.
    for (int i = 0; i < kSteps && kill(pid, 0) == 0; ++i)
        usleep(kStep);
    return kill(pid, 0) == 0 ? -1 : -2;
}

}  // namespace tarn::test
