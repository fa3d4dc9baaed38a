// echomonctl: the group commands.
#include "ctl.h"

#include <cstring>
#include <unistd.h>

namespace tarn::keepalive {

namespace {

bool daemon_pid_file()
{
    // Only the presence of the file is tested, not whether the process it names still runs.
    return access(kDaemonPidFile, F_OK) == 0;
}

// Starts the keepalive daemon and waits until its first process has ended
// (the daemon itself detaches).
void start_daemon()
{
    const char *argv[] = {kDaemonPath, "-b", nullptr};
    // The daemon's starting output goes to /dev/null so that it cannot mix with the command's own
    // answer on standard output. The wait status is dropped, so the caller does not learn of a
    // failed start.
    run_and_wait(argv, true);
}

// The group named by the first word, which must exist, read under the write
// lock. Answers 0 or the command's result.
int open_existing(const Ctl &ctl, Args args, Store &store, int &no, echomon_group_t &g)
{
    // The number is read before the store is opened, so a bad word is reported without taking the
    // lock.
    if (int r = first_number(ctl, args, no))
        return r;
    // The caller owns `store`, so the write lock outlives this function and also covers the
    // caller's change and its write_group.
    if (int r = store.open(ctl, Store::Lock::write))
        return r;
    if (int r = read_group(ctl, no, g))
        return r;
    if (!exists(g))
        return ctl.fail(kNotExist, kGroupWord, args[0]);
    return 0;
}

}  // namespace

int cmd_create_group(const Ctl &ctl, Args args)
{
    // The master record is read and written under one write lock, so the group count cannot change
    // between the check, the increment and the write.
    int no;
    if (int r = first_number(ctl, args, no))
        return r;
    Store store;
    echomon_master_t m;
    if (int r = open_master(ctl, store, m))
        return r;
    // A daemon that outlived every group is not one this command started.
    if (m.groupcount == 0 && daemon_pid_file())
        return ctl.fail(kInner);
    echomon_group_t g;
    if (int r = read_group(ctl, no, g))
        return r;
    // A group whose delete is still pending counts as existing here, although exists() answers
    // false for it. Its number can be used again only once the delete bit is gone from the record.
    if (g.valid == 1 || (g.change & ECHOMON_DELETE) != 0)
        return ctl.fail(kExists, kGroupWord, args[0]);
    g.number = static_cast<uint8_t>(no);
    g.valid = 1;
    g.startflag = 0;
    g.change |= ECHOMON_CHANGED;
    if (int r = write_group(ctl, no, g))
        return r;
    // Only the first group starts the daemon. The group record is already written at this point,
    // while the master still holds the old count of 0.
    if (m.groupcount == 0 && !daemon_pid_file())
        start_daemon();
    ++m.groupcount;
    if (int r = write_master(ctl, m))
        return r;
    run_profile("-create", no, true);
    return ctl.done();
}

int cmd_delete_group(const Ctl &ctl, Args args)
{
    // For a single number the range holds one group and a missing one is an error. With "all" the
    // missing ones are skipped, so the command succeeds even when no group exists.
    GroupRange range;
    if (int r = read_group_range(ctl, args, range))
        return r;
    Store store;
    echomon_master_t m;
    if (int r = open_master(ctl, store, m))
        return r;
    for (int no = range.first; no <= range.last; ++no) {
        echomon_group_t g;
        if (int r = read_group(ctl, no, g))
            return r;
        if (!exists(g)) {
            if (range.all)
                continue;
            return ctl.fail(kNotExist, kGroupWord, args[0]);
        }
        // The hosts go with their group: each one listed is marked for deletion, not cleared, and
        // the group keeps its host list.
        for (uint8_t hn : g.hostlist) {
            if (hn == ECHOMON_EMPTY)
                continue;
            echomon_host_t h;
            if (int r = read_host(ctl, hn, h))
                return r;
            h.change |= ECHOMON_CHANGED | ECHOMON_DELETE;
            if (int r = write_host(ctl, hn, h))
                return r;
        }
        g.change |= ECHOMON_CHANGED | ECHOMON_DELETE;
        g.startflag = 0;
        if (int r = write_group(ctl, no, g))
            return r;
        // The count is lowered in the local copy only and written once after the loop. Deleting
        // groups 2 and 5 out of two takes it from 2 to 0 with a single write_master.
        run_profile("-delete", no, true);
        if (m.groupcount > 0)
            --m.groupcount;
    }
    if (int r = write_master(ctl, m))
        return r;
    return ctl.done();
}

int cmd_enable_group(const Ctl &ctl, Args args)
{
    Store store;
    int no;
    echomon_group_t g;
    if (int r = open_existing(ctl, args, store, no, g))
        return r;
    if (g.adminstate == ECHOMON_ENABLED)
        return ctl.fail(kAlreadyEnable, kGroupWord, args[0]);
    g.adminstate = ECHOMON_ENABLED;
    // A second word other than "start" is ignored and leaves the flag at 0.
    g.startflag = args.size() > 1 && std::strcmp(args[1], "start") == 0 ? 1 : 0;
    if (int r = write_group(ctl, no, g))
        return r;
    return ctl.done();
}

int cmd_disable_group(const Ctl &ctl, Args args)
{
    // The number is read here first because one out of range has its own result with no error
    // answer: "0" gives 22. open_existing would report it, and it reads the word again for the
    // valid case.
    int32_t n;
    if (int r = first_word_number(ctl, args, n))
        return r;
    if (n < 1 || n > ECHOMON_MAX_GROUPS)
        return kBadGroupNumber;
    Store store;
    int no;
    echomon_group_t g;
    if (int r = open_existing(ctl, args, store, no, g))
        return r;
    if (g.adminstate != ECHOMON_ENABLED)
        return ctl.fail(kAlreadyDisable, kGroupWord, args[0]);
    g.adminstate = ECHOMON_DISABLED;
    g.startflag = 0;
    if (int r = write_group(ctl, no, g))
        return r;
    return ctl.done();
}

int cmd_set_group_mode(const Ctl &ctl, Args args)
{
    if (args.size() < 2)
        return ctl.fail(kFewArgs);
    // Reading the number before the mode word fixes which error is reported: with both words bad,
    // the number is the one named. Neither error needs the store.
    int no;
    if (int r = read_record_number(ctl, args[0], no))
        return r;
    uint8_t mode;
    if (std::strcmp(args[1], "alldown") == 0)
        mode = ECHOMON_DOWN_ALL;
    else if (std::strcmp(args[1], "1down") == 0)
        mode = ECHOMON_DOWN_ONE;
    else
        return ctl.fail(kWrong, args[1]);
    Store store;
    echomon_group_t g;
    if (int r = open_existing(ctl, args, store, no, g))
        return r;
    g.downcondition = mode;
    if (int r = write_group(ctl, no, g))
        return r;
    return ctl.done();
}

int cmd_start_group(const Ctl &ctl, Args args)
{
    GroupRange range;
    if (int r = read_group_range(ctl, args, range))
        return r;
    Store store;
    if (int r = store.open(ctl, Store::Lock::write))
        return r;
    for (int no = range.first; no <= range.last; ++no) {
        echomon_group_t g;
        if (int r = read_group(ctl, no, g))
            return r;
        // The tests run from the most basic to the most specific, so a missing group is not
        // reported as not enabled. Only an enabled group still in the STARTWAIT state can be
        // started.
        int err = 0;
        if (!exists(g))
            err = kNotExist;
        else if (g.adminstate != ECHOMON_ENABLED)
            err = kNotEnabled;
        else if (g.state != ECHOMON_G_STARTWAIT)
            err = kAlreadyStarted;
        if (err != 0) {
            if (range.all)
                continue;
            return ctl.fail(err, kGroupWord, args[0]);
        }
        g.startflag = 1;
        g.change |= ECHOMON_CHANGED;
        if (int r = write_group(ctl, no, g))
            return r;
    }
    return ctl.done();
}

}  // namespace tarn::keepalive
