// The lock kept in a shared segment: mutual exclusion between processes, and
// a holder that dies. Natively the lock becomes a robust mutex; under a
// user-mode emulator it stays the semaphore, so each build tests its form.
#include "tarn/shmlock.h"
#include "tarn/sysv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr key_t kKey = 0x54534c31;

struct Shared {
    tarn::SharedLockSlot slot;
    volatile long counter;
};

class SharedLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        seg_ = tarn::sysv::create_or_open(kKey, sizeof(Shared), 0600);
        ASSERT_TRUE(seg_.created);
        shared_ = static_cast<Shared *>(tarn::sysv::attach(seg_.id, sizeof(Shared)));
        ASSERT_NE(shared_, nullptr);
    }
    void TearDown() override
    {
        tarn::sysv::detach(shared_);
        shmctl(seg_.id, IPC_RMID, nullptr);
        semctl(semget(kKey, 1, 0), 0, IPC_RMID);
    }

    // Runs `body` in a child process; its exit status, or 128 + signal.
    template <class F>
    static int in_child(F body)
    {
        pid_t pid = fork();
        if (pid == 0) {
            alarm(20); // a lock never given back fails the test instead of hanging it
            body();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    tarn::sysv::Segment seg_;
    Shared *shared_ = nullptr;
};

TEST_F(SharedLockTest, ExcludesOtherProcesses)
{
    constexpr int kProcs = 4, kRounds = 2000;
    pid_t pids[kProcs];
    for (pid_t &pid : pids) {
        pid = fork();
        if (pid == 0) {
            alarm(60);
            tarn::SharedLock lock(kKey);
            for (int i = 0; i < kRounds; ++i) {
                tarn::SharedLock::Holder h;
                if (!h.take(lock, shared_->slot))
                    _exit(1);
                long v = shared_->counter; // a lost update shows a second holder
                sched_yield();
                shared_->counter = v + 1;
            }
            _exit(0);
        }
    }
    for (pid_t pid : pids) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(shared_->counter, kProcs * kRounds);
    EXPECT_EQ(shared_->slot.kind != 0, tarn::robust_lists_kept());
}

TEST_F(SharedLockTest, AHolderThatDiesGivesItBack)
{
    // Once to decide the lock's form, then held by processes that end
    // without giving it back: by exit and by a kill.
    tarn::SharedLock lock(kKey);
    EXPECT_EQ(in_child([&] {
                  tarn::SharedLock::Holder h;
                  _exit(h.take(lock, shared_->slot) ? 0 : 1);
              }),
              0);
    EXPECT_EQ(in_child([&] {
                  tarn::SharedLock::Holder h;
                  if (h.take(lock, shared_->slot))
                      raise(SIGKILL);
              }),
              128 + SIGKILL);
    ASSERT_EQ(in_child([&] {
                  tarn::SharedLock::Holder h;
                  _exit(h.take(lock, shared_->slot) ? 0 : 1);
              }),
              0);
    tarn::SharedLock::Holder h;
    ASSERT_TRUE(h.take(lock, shared_->slot));
    EXPECT_FALSE(h.take(lock, shared_->slot)); // held already
    h.release();
    EXPECT_FALSE(h.held());
}

} // namespace
