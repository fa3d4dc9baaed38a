// echomonctl: error reports, the locked store, word readers and child runs.
#include "ctl.hpp"

#include "tarn/numread.h"
#include "tarn/xmlanswer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tarn::keepalive {

int Ctl::inner(int rc) const
{
    if (xml) {
        pr_errmsg(kInner);
        return kInner;
    }
    return rc < 0 ? rc : -1;
}

void Ctl::ok() const
{
    if (xml) {
        xml::Writer w(stdout, kAnswerStyle);
        xml::answer_ok(w);
    }
}

Store::~Store()
{
    if (locked_ == 1)
        echomonshm_read_lock(2);
    else if (locked_ == 2)
        echomonshm_write_lock(2);
    if (attached_)
        echomonshm_close();
}

int Store::open(Lock lock)
{
    if (echomonshm_whole_open(1) == 0)
        return -1;
    attached_ = true;
    int rc = lock == Lock::read ? echomonshm_read_lock(1) : echomonshm_write_lock(1);
    if (rc < 0)
        return rc;
    locked_ = lock == Lock::read ? 1 : 2;
    return 0;
}

std::optional<int32_t> read_number(const char *word)
{
    return read_dec(word);
}

std::optional<uint32_t> read_address(const char *word)
{
    struct in_addr a;
    if (inet_pton(AF_INET, word, &a) != 1 || a.s_addr == 0 || a.s_addr == 0xFFFFFFFFu)
        return std::nullopt;
    return a.s_addr;
}

Dotted dotted(uint32_t addr)
{
    Dotted d{};
    if (addr != 0) {
        struct in_addr a;
        a.s_addr = addr;
        inet_ntop(AF_INET, &a, d.text, sizeof d.text);
    }
    return d;
}

int read_record_number(const Ctl &ctl, const char *word, int &out)
{
    auto n = read_number(word);
    if (!n)
        return ctl.fail(kWrong, word);
    if (*n < 1 || *n > ECHOMON_MAX_GROUPS)
        return ctl.fail(kOutOfRange, word);
    out = *n;
    return 0;
}

int run_and_wait(const char *const argv[], bool quiet)
{
    std::fflush(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv),
                         environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    // Wait for any child until this one has ended.
    for (;;) {
        int status = 0;
        pid_t w = waitpid(-1, &status, 0);
        if (w == pid)
            return status;
        if (w < 0 && errno != EINTR)
            return -1;
    }
}

void run_profile(const char *word, int group, bool quiet)
{
    char number[12];
    std::snprintf(number, sizeof number, "%d", group);
    const char *argv[] = {kProfileScript, word, "keepalive", number, nullptr};
    run_and_wait(argv, quiet);
}

}  // namespace tarn::keepalive
