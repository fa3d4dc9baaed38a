// The keepalive store: creation, record copies, number checks and locks.
#include "echomonshm.h"

#include <gtest/gtest.h>

namespace {

// These tests run the library against a real shared-memory segment and its lock, from refusal
// while detached through creation, record copies and number checks to locking. They depend on
// order: this one needs that no store exists yet, and the next expects to be the one that creates
// it. The attachment is shared by the whole process, so each test that attaches also closes, while
// the segment itself carries over to the following tests.
TEST(EchomonShm, NothingWorksBeforeTheStoreIsAttached)
{
    echomon_group_t g;
    EXPECT_EQ(echomonshm_whole_open(1), 0);
    EXPECT_EQ(echomonshm_write_lock(1), -1);
    EXPECT_EQ(echomonshm_cmd_group_read(1, &g), -1);
    EXPECT_EQ(echomonshm_group_initall(), 0);
}

TEST(EchomonShm, CreatedStoreHoldsInitialRecordsAndCopiesWholeRecords)
{
    ASSERT_EQ(echomonshm_whole_init(), 1);
    echomonshm_close();
    // Closing and opening again shows that the records live in the segment and not in the process
    // that created them.
    ASSERT_EQ(echomonshm_whole_open(1), 1);

    echomon_group_t g;
    ASSERT_EQ(echomonshm_cmd_group_read(64, &g), 0);
    EXPECT_EQ(g.number, 64);
    EXPECT_EQ(g.hostlist[9], ECHOMON_EMPTY);
    EXPECT_EQ(g.valid, 0);
    echomon_host_t h;
    ASSERT_EQ(echomonshm_cmd_host_read(1, &h), 0);
    EXPECT_EQ(h.groupnumber, ECHOMON_EMPTY);
    EXPECT_EQ(h.uint_, ECHOMON_DEF_UINT);
    EXPECT_EQ(h.dint, ECHOMON_DEF_DINT);

    h.ucnt = 9;
    h.sendcount = 0x01020304;
    ASSERT_EQ(echomonshm_cmd_host_write(1, &h), 0);
    echomon_host_t back;
    ASSERT_EQ(echomonshm_cmd_host_read(1, &back), 0);
    EXPECT_EQ(back.ucnt, 9);
    EXPECT_EQ(back.sendcount, 0x01020304u);

    echomon_master_t m{};
    m.groupcount = 3;
    ASSERT_EQ(echomonshm_cmd_master_write(0, &m), 0);
    // Host 1 had ucnt 9 written above; the reset must bring back the default 5.
    ASSERT_EQ(echomonshm_host_initall(), 1);
    ASSERT_EQ(echomonshm_master_initall(), 1);
    ASSERT_EQ(echomonshm_cmd_host_read(1, &back), 0);
    EXPECT_EQ(back.ucnt, ECHOMON_DEF_UCNT);
    ASSERT_EQ(echomonshm_cmd_master_read(0, &m), 0);
    EXPECT_EQ(m.groupcount, 0u);
    // The store is still attached, so this takes the early return in attach() and answers 2.
    EXPECT_EQ(echomonshm_whole_init(), 2);
    echomonshm_close();
}

TEST(EchomonShm, NumbersOutsideTheStoreAreRefused)
{
    ASSERT_NE(echomonshm_whole_init(), 0);
    echomon_group_t g;
    echomon_host_t h;
    echomon_master_t m;
    // The calls run while the array is being initialised; the loop only compares their results.
    // The numbers lie just outside the valid 1-64, and just above the master's 0.
    const struct {
        const char *what;
        int result;
    } rows[] = {
        {"group 0", echomonshm_cmd_group_read(0, &g)},
        {"group 65", echomonshm_cmd_group_write(65, &g)},
        {"host 0", echomonshm_cmd_host_read(0, &h)},
        {"host 65", echomonshm_cmd_host_write(65, &h)},
        {"master 1", echomonshm_cmd_master_read(1, &m)},
    };
    for (const auto &r : rows)
        EXPECT_EQ(r.result, -1) << r.what;
    echomonshm_close();
}

TEST(EchomonShm, LocksTakeAndReleaseAndRefuseStrayReleases)
{
    ASSERT_NE(echomonshm_whole_init(), 0);
    // A release without a matching take must fail and leave the lock usable, as the next take
    // shows.
    EXPECT_EQ(echomonshm_write_lock(2), -1);
    EXPECT_EQ(echomonshm_write_lock(1), 0);
    EXPECT_EQ(echomonshm_write_lock(2), 0);
    EXPECT_EQ(echomonshm_write_trylock(), 0);
    // The lock is not recursive: the process that already holds it for writing gets busy too.
    EXPECT_EQ(echomonshm_write_trylock(), 1);
    EXPECT_EQ(echomonshm_write_lock(2), 0);
    EXPECT_EQ(echomonshm_read_lock(1), 0);
    EXPECT_EQ(echomonshm_write_trylock(), 1);
    // Readers share the lock, and each take needs its own release, hence the two releases that
    // follow.
    EXPECT_EQ(echomonshm_read_lock(1), 0);
    EXPECT_EQ(echomonshm_read_lock(2), 0);
    EXPECT_EQ(echomonshm_read_lock(2), 0);
    EXPECT_EQ(echomonshm_read_lock(3), -1);
    echomonshm_close();
}

}  // namespace
