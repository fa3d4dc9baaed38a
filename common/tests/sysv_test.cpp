// The SysV helpers: segments with their size check, the semaphore guard.
#include "tarn/sysv.h"

#include "support/squat.h"
#include "support/syslog_sink.h"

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

// Objects another user made first under the key: never taken, each
// refusal logged with the key; a replacing call removes them and creates
// the object afresh, as the caller's own.
TEST(SysvForeign, SquattedObjectsAreRefusedOrReplaced)
{
    tarn::test::SyslogSink log;
    ASSERT_TRUE(log.ok()) << log.error();
    ASSERT_TRUE(tarn::test::squat_segment(kKey, 100));
    ASSERT_TRUE(tarn::test::squat_semset(kKey, 2, 0666, 1));

    errno = 0;
    EXPECT_EQ(sysv::create_or_open(kKey, 100, 0600).id, -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(sysv::open_existing(kKey, 100), -1);
    EXPECT_EQ(sysv::attach_existing(kKey, 100), nullptr);
    EXPECT_EQ(sysv::attach(shmget(kKey, 0, 0), 100), nullptr);
    EXPECT_EQ(sysv::open_semset(kKey, 2, 0600), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(sysv::open_existing_semset(kKey, 2), -1);
    const std::vector<std::string> texts = log.take_texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "<12>SysV shared memory key 0x54535631: owner 65534, creator 65534, mode 666: "
                        "not this user's own; refused");
    EXPECT_EQ(texts[3], "<12>SysV semaphore set key 0x54535631: owner 65534, creator 65534, mode 666: "
                        "not this user's own; refused");

    sysv::Segment seg = sysv::create_or_open(kKey, 100, 0666, sysv::Foreign::replace);
    ASSERT_GE(seg.id, 0);
    EXPECT_TRUE(seg.created);
    EXPECT_TRUE(tarn::test::segment_is_own(kKey));
    sysv::SemSet set = sysv::create_or_open_semset(kKey, 2, 0666, sysv::Foreign::replace);
    ASSERT_GE(set.id, 0);
    EXPECT_TRUE(set.created);
    EXPECT_TRUE(tarn::test::semset_is_own(kKey));
    EXPECT_EQ(semctl(set.id, 0, GETVAL), 0);
    EXPECT_EQ(log.take_texts(),
              (std::vector<std::string>{
                  "<12>SysV shared memory key 0x54535631: owner 65534, creator 65534, mode 666: "
                  "not this user's own; removed and created afresh",
                  "<12>SysV semaphore set key 0x54535631: owner 65534, creator 65534, mode 666: "
                  "not this user's own; removed and created afresh"}));

    // Made with the store's mode less others' write access; the caller's
    // own objects are taken again, by either call.
    struct shmid_ds ds;
    ASSERT_EQ(shmctl(seg.id, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0664u);
    EXPECT_EQ(sysv::create_or_open(kKey, 100, 0600, sysv::Foreign::replace).id, seg.id);
    EXPECT_EQ(sysv::open_semset(kKey, 2, 0600), set.id);

    // Its own object opened to others by a mode change is foreign too.
    ds.shm_perm.mode = 0666;
    ASSERT_EQ(shmctl(seg.id, IPC_SET, &ds), 0);
    EXPECT_EQ(sysv::open_existing(kKey, 1), -1);
    EXPECT_EQ(sysv::attach(seg.id, 1), nullptr);

    // Another user's, closed to others: still not the caller's own.
    tarn::test::remove_key(kKey);
    ASSERT_TRUE(tarn::test::squat_segment(kKey, 100, 0600));
    EXPECT_EQ(sysv::open_existing(kKey, 1), -1);
    tarn::test::remove_key(kKey);
}

} // namespace
