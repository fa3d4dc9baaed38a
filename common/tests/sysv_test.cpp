// The SysV helpers: segments with their size check, the semaphore guard.
#include "tarn/sysv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace sysv = tarn::sysv;

constexpr key_t kKey = 0x54535631;

TEST(SysvSegment, CreatesOnceAndChecksTheSize)
{
    sysv::Segment first = sysv::create_or_open(kKey, 100, 0600);
    ASSERT_GE(first.id, 0);
    EXPECT_TRUE(first.created);
    sysv::Segment again = sysv::create_or_open(kKey, 100, 0600);
    EXPECT_EQ(again.id, first.id);
    EXPECT_FALSE(again.created);

    struct Case {
        std::size_t size;
        bool fits;
    } cases[] = {{1, true}, {100, true}, {101, false}, {4096, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        errno = 0;
        EXPECT_EQ(sysv::open_existing(kKey, c.size) >= 0, c.fits);
        EXPECT_EQ(sysv::create_or_open(kKey, c.size, 0600).id >= 0, c.fits);
        void *at = sysv::attach_existing(kKey, c.size);
        EXPECT_EQ(at != nullptr, c.fits);
        if (!c.fits) {
            EXPECT_EQ(errno, EINVAL);
        }
        sysv::detach(at);
    }

    // Created zero-filled; what one attachment writes, another reads.
    auto *a = static_cast<unsigned char *>(sysv::attach(first.id, 100));
    auto *b = static_cast<unsigned char *>(sysv::attach_existing(kKey, 100));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a[99], 0);
    a[99] = 7;
    EXPECT_EQ(b[99], 7);
    EXPECT_EQ(sysv::detach(a), 0);
    EXPECT_EQ(sysv::detach(b), 0);
    EXPECT_EQ(sysv::detach(nullptr), -1);

    ASSERT_EQ(shmctl(first.id, IPC_RMID, nullptr), 0);
    errno = 0;
    EXPECT_EQ(sysv::attach_existing(kKey, 1), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(SysvSemaphore, GuardHoldsAndGivesBack)
{
    const int id = sysv::open_semset(kKey, 2, 0600);
    ASSERT_GE(id, 0);
    EXPECT_EQ(sysv::open_semset(kKey, 2, 0600), id);
    EXPECT_EQ(sysv::open_semset(kKey, 3, 0600), -1); // fewer than asked for
    {
        sysv::SemGuard guard(id, 1);
        ASSERT_TRUE(guard.held());
        EXPECT_EQ(semctl(id, 1, GETVAL), 1);
        EXPECT_EQ(semctl(id, 0, GETVAL), 0);
        // Another process cannot take it meanwhile.
        struct sembuf try_take[2] = {{1, 0, IPC_NOWAIT}, {1, 1, SEM_UNDO | IPC_NOWAIT}};
        EXPECT_EQ(sysv::semop_retry(id, try_take, 2), -1);
        EXPECT_EQ(errno, EAGAIN);
    }
    EXPECT_EQ(semctl(id, 1, GETVAL), 0);

    // A holder that dies gives the lock back.
    pid_t pid = fork();
    if (pid == 0) {
        sysv::SemGuard held(id, 0);
        _exit(held.held() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(semctl(id, 0, GETVAL), 0);

    ASSERT_EQ(semctl(id, 0, IPC_RMID), 0);
    sysv::SemGuard gone(id, 0);
    EXPECT_FALSE(gone.held());
    sysv::SemGuard none(-1, 0);
    EXPECT_FALSE(none.held());
}

} // namespace
