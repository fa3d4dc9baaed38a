// libgatelock: sharing between readers, exclusion of writers, and release of
// a dead holder's lock, each between real processes.
#include "gatelock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kKey = 0x47544C01;

// Runs `body` in a child process and answers its exit status.
template <typename F>
int in_child(F body)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Polls a semaphore count until it reaches `want` (a child has reached its
// blocking call); fails after about ten seconds.
bool wait_count(int semid, int sem, int cmd, int want)
{
    for (int i = 0; i < 10000; ++i) {
        if (semctl(semid, sem, cmd) == want)
            return true;
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, nullptr);
    }
    return false;
}

bool readable(int fd, int timeout_ms)
{
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, timeout_ms) == 1;
}

class GateLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        int old = semget(kKey, 0, 0);
        if (old >= 0)
            semctl(old, 0, IPC_RMID);
        id = sem_open(kKey);
        ASSERT_GE(id, 0);
    }
    int id = -1;
};

TEST_F(GateLock, OpenFindsTheSameSetAndRefusesAForeignOne)
{
    EXPECT_EQ(sem_open(kKey), id);
    EXPECT_EQ(in_child([&] { return sem_open(kKey) == id ? 0 : 1; }), 0);
    EXPECT_EQ(semctl(id, 0, GETVAL), 0);
    EXPECT_EQ(semctl(id, 1, GETVAL), 0);

    int foreign = semget(kKey + 1, 1, IPC_CREAT | 0600);
    ASSERT_GE(foreign, 0);
    EXPECT_EQ(sem_open(kKey + 1), -1);
    semctl(foreign, 0, IPC_RMID);
}

TEST_F(GateLock, ReadersShareAndKeepWritersOut)
{
    ASSERT_EQ(sem_rd_lock(id), 0);
    EXPECT_EQ(in_child([&] {
        if (sem_rd_trylock(id) != 0)
            return 1;
        if (sem_wt_trylock(id) != 1)
            return 2;
        return sem_rd_unlock(id) == 0 ? 0 : 3;
    }), 0);
    EXPECT_EQ(sem_rd_unlock(id), 0);
    EXPECT_EQ(sem_wt_trylock(id), 0);
    EXPECT_EQ(sem_wt_unlock(id), 0);
}

TEST_F(GateLock, WriterIsAlone)
{
    ASSERT_EQ(sem_wt_lock(id), 0);
    EXPECT_EQ(in_child([&] {
        return sem_rd_trylock(id) == 1 && sem_wt_trylock(id) == 1 ? 0 : 1;
    }), 0);
    EXPECT_EQ(sem_wt_unlock(id), 0);
    EXPECT_EQ(in_child([&] { return sem_rd_trylock(id); }), 0);
}

// A child blocks in the lock call while the parent holds the lock and gets
// through as soon as the parent lets go.
TEST_F(GateLock, BlockedCallerGetsInOnRelease)
{
    struct Case {
        bool parent_reads;
        bool child_reads;
        int sem;  // the semaphore the child waits on to become zero
    };
    for (Case c : {Case{true, false, 1}, Case{false, true, 0}, Case{false, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "parent reads " << c.parent_reads
                                        << ", child reads " << c.child_reads);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(c.parent_reads ? sem_rd_lock(id) : sem_wt_lock(id), 0);
        pid_t pid = fork();
        if (pid == 0) {
            int r = c.child_reads ? sem_rd_lock(id) : sem_wt_lock(id);
            char byte = r == 0 ? 'y' : 'n';
            _exit(write(fds[1], &byte, 1) == 1 ? 0 : 1);
        }
        ASSERT_TRUE(wait_count(id, c.sem, GETZCNT, 1));
        EXPECT_FALSE(readable(fds[0], 0));
        ASSERT_EQ(c.parent_reads ? sem_rd_unlock(id) : sem_wt_unlock(id), 0);
        ASSERT_TRUE(readable(fds[0], 10000));
        char byte = 0;
        EXPECT_EQ(read(fds[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'y');
        int status = 0;
        waitpid(pid, &status, 0);
        close(fds[0]);
        close(fds[1]);
        // The child exited holding the lock: the kernel gave it back.
        EXPECT_EQ(sem_wt_trylock(id), 0);
        EXPECT_EQ(sem_wt_unlock(id), 0);
    }
}

TEST_F(GateLock, KilledHolderReleasesItsLock)
{
    for (bool reader : {true, false}) {
        SCOPED_TRACE(reader ? "reader" : "writer");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            if ((reader ? sem_rd_lock(id) : sem_wt_lock(id)) != 0)
                _exit(1);
            char byte = 'y';
            if (write(fds[1], &byte, 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        char byte = 0;
        ASSERT_EQ(read(fds[0], &byte, 1), 1);
        EXPECT_EQ(sem_wt_trylock(id), 1);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        EXPECT_EQ(sem_wt_trylock(id), 0);
        EXPECT_EQ(sem_wt_unlock(id), 0);
        close(fds[0]);
        close(fds[1]);
    }
}

TEST_F(GateLock, FailuresAreNegative)
{
    EXPECT_LT(sem_rd_unlock(id), 0);
    EXPECT_LT(sem_wt_unlock(id), 0);
    EXPECT_LT(sem_rd_lock(-1), 0);
    EXPECT_LT(sem_wt_lock(-1), 0);
    EXPECT_LT(sem_rd_trylock(-1), 0);
    int gone = id;
    semctl(gone, 0, IPC_RMID);
    EXPECT_LT(sem_wt_lock(gone), 0);
    EXPECT_LT(sem_rd_lock(gone), 0);
}

}  // namespace
