// echomonctl: error reports, the locked store, word readers and child runs.
#include "ctl.h"

#include "tarn/numread.h"
#include "tarn/xmlanswer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; run_and_wait passes it on so that children inherit
// the environment.
extern char **environ;

namespace tarn::keepalive {

// In XML mode the error is printed and kInner replaces the caller's code. In text mode the result
// is always negative: -5 stays -5, while 0 becomes -1.
int Ctl::inner(int rc) const
{
    if (xml) {
        pr_errmsg(kInner);
        return kInner;
    }
    return rc < 0 ? rc : -1;
}

int Ctl::done() const
{
    if (xml) {
        xml::Writer w(stdout, kAnswerStyle);
        xml::answer_ok(w);
    }
    return 0;
}

// Undoes what open achieved, in reverse order: the lock is released while the store is still
// attached. In locked_, 1 stands for a read lock and 2 for a write lock.
Store::~Store()
{
    if (locked_ == 1)
        echomonshm_read_lock(2);
    else if (locked_ == 2)
        echomonshm_write_lock(2);
    if (attached_)
        echomonshm_close();
}

int Store::open(const Ctl &ctl, Lock lock)
{
    if (echomonshm_whole_open(1) == 0)
        return ctl.inner(-1);
    // Set before locking, so the destructor still closes the store when the lock fails. locked_ is
    // set only after success, so a lock that was not obtained is not released.
    attached_ = true;
    int rc = lock == Lock::read ? echomonshm_read_lock(1) : echomonshm_write_lock(1);
    if (rc < 0)
        return ctl.inner(rc);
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
    // Address 0 gives an empty text, because d starts zeroed.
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
    // Written only once both checks pass, so a refused word leaves the caller's value alone.
    out = *n;
    return 0;
}

int read_master(const Ctl &ctl, echomon_master_t &m)
{
    int rc = echomonshm_cmd_master_read(0, &m);
    return rc < 0 ? ctl.inner(rc) : 0;
}

int write_master(const Ctl &ctl, const echomon_master_t &m)
{
    int rc = echomonshm_cmd_master_write(0, &m);
    return rc < 0 ? ctl.inner(rc) : 0;
}

// The caller owns the Store, so the write lock outlasts this call and covers a later write_master
// as well.
int open_master(const Ctl &ctl, Store &store, echomon_master_t &m)
{
    if (int r = store.open(ctl, Store::Lock::write))
        return r;
    return read_master(ctl, m);
}

int open_host(const Ctl &ctl, Store &store, int no, echomon_host_t &h)
{
    if (int r = store.open(ctl, Store::Lock::write))
        return r;
    return read_host(ctl, no, h);
}

int read_group(const Ctl &ctl, int no, echomon_group_t &g)
{
    int rc = echomonshm_cmd_group_read(no, &g);
    return rc < 0 ? ctl.inner(rc) : 0;
}

int write_group(const Ctl &ctl, int no, const echomon_group_t &g)
{
    int rc = echomonshm_cmd_group_write(no, &g);
    return rc < 0 ? ctl.inner(rc) : 0;
}

int read_host(const Ctl &ctl, int no, echomon_host_t &h)
{
    int rc = echomonshm_cmd_host_read(no, &h);
    return rc < 0 ? ctl.inner(rc) : 0;
}

int write_host(const Ctl &ctl, int no, const echomon_host_t &h)
{
    int rc = echomonshm_cmd_host_write(no, &h);
    return rc < 0 ? ctl.inner(rc) : 0;
}

int read_group_range(const Ctl &ctl, Args args, GroupRange &range)
{
    // The reset clears any earlier range. With "all" only the flag changes; a word such as "3"
    // gives first 3 and last 3.
    range = GroupRange{};
    range.all = !args.empty() && std::strcmp(args[0], "all") == 0;
    if (range.all)
        return 0;
    if (int r = first_number(ctl, args, range.first))
        return r;
    range.last = range.first;
    return 0;
}

int first_word_number(const Ctl &ctl, Args args, int32_t &out)
{
    if (args.empty())
        return ctl.fail(kFewArgs);
    auto n = read_number(args[0]);
    if (!n)
        return ctl.fail(kWrong, args[0]);
    out = *n;
    return 0;
}

int first_number(const Ctl &ctl, Args args, int &out)
{
    if (args.empty())
        return ctl.fail(kFewArgs);
    return read_record_number(ctl, args[0], out);
}

// Returns the raw wait status, to be taken apart with the W macros, or -1 if the child could not
// be started or waited for.
int run_and_wait(const char *const argv[], bool quiet)
{
    // Buffered output goes out first, so it appears ahead of anything the child prints.
    std::fflush(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // posix_spawn does not search PATH, so argv[0] must be a path. It returns an error number
    // instead of setting errno.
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
        // An interrupted wait is retried. Other children that end meanwhile are reaped here and
        // their statuses dropped.
        if (w < 0 && errno != EINTR)
            return -1;
    }
}

void run_profile(const char *word, int group, bool quiet)
{
    // Room for the longest int, "-2147483648", with its terminator.
    char number[12];
    std::snprintf(number, sizeof number, "%d", group);
    const char *argv[] = {kProfileScript, word, "keepalive", number, nullptr};
    // The status is dropped, so callers do not learn whether the script failed.
    run_and_wait(argv, quiet);
}

}  // namespace tarn::keepalive
