// The link-monitor job queue: order, and its bound.
#include "jobs.h"

#include <gtest/gtest.h>

namespace portwarden {
namespace {

// Checks that the job queue returns jobs in the order pushed and that a full queue drops one
// waiting job to admit a new one. The helper builds jobs whose child is 0, and a test sets child
// to mark the head as started.
Job job(int port, bool up)
{
    return {kLinkJob, uint8_t(up), uint16_t(port), 0};
}

TEST(Jobs, FirstInFirstOut)
{
    JobQueue q;
    EXPECT_FALSE(q.push(job(1, true), nullptr));
    EXPECT_FALSE(q.push(job(2, false), nullptr));
    EXPECT_EQ(q.count(), 2);
    EXPECT_EQ(q.head().bport, 1);
    q.pop();
    EXPECT_EQ(q.head().bport, 2);
    EXPECT_EQ(q.head().up, 0);
    q.pop();
    EXPECT_TRUE(q.empty());
    q.pop();  // nothing to remove
    EXPECT_TRUE(q.empty());
}

// Full: the oldest job not started makes room; a running head stays.
TEST(Jobs, FullDropsTheOldestWaiting)
{
    for (bool running : {false, true}) {
        JobQueue q;
        for (int i = 0; i < JobQueue::kCapacity; ++i)
            ASSERT_FALSE(q.push(job(i, true), nullptr));
        if (running)
            q.head().child = 4242;
        Job dropped{};
        EXPECT_TRUE(q.push(job(999, false), &dropped));
        // The queue holds ports 0 upwards. With an idle head, port 0 is dropped; with a running
        // head, port 0 stays and port 1 goes instead.
        EXPECT_EQ(dropped.bport, running ? 1 : 0) << running;
        EXPECT_EQ(q.count(), JobQueue::kCapacity);
        if (running) {
            EXPECT_EQ(q.head().bport, 0);
            EXPECT_EQ(q.head().child, 4242);
            q.pop();
        }
        EXPECT_EQ(q.head().bport, running ? 2 : 1);
        EXPECT_EQ(q.head().child, 0);
        // Draining down to one job shows the order survived the drop: the last port of the first
        // batch comes just before 999.
        int last = -1;
        while (q.count() > 1) {
            last = q.head().bport;
            q.pop();
        }
        EXPECT_EQ(last, JobQueue::kCapacity - 1);
        EXPECT_EQ(q.head().bport, 999);
    }
}

}  // namespace
}  // namespace portwarden
