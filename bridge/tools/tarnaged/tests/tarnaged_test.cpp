// tarnaged: its rhythm on a loop with a clock of the test's own, and the
// program itself: leaving the terminal, a pass at once, SIGTERM, and a
// database that cannot be opened.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "npsim.h"
#include "passes.h"
#include "support/daemons.h"
#include "support/learning.h"
#include "support/program.h"
#include "support/wait.h"
#include "tarnfdb.h"
#include "tarnfdb_test.h"

namespace {

using tarn::test::run_program;
using tarn::test::within_5s;

// Time in milliseconds that moves only when a test adds to t, so the 15 second rhythm is checked
// without waiting. The loop gets at it through read and the ctx pointer.
struct TestClock {
    tarn::daemon::Millis t = 0;
    static tarn::daemon::Millis read(void *ctx) { return static_cast<TestClock *>(ctx)->t; }
};

TEST(Passes, OneAtOnceThenFifteenSecondsAfterTheLastEnded)
{
    TestClock clock;
    tarn::daemon::Loop loop({&TestClock::read, &clock});
    struct Count {
        int n = 0;
        TestClock *clock;
    } count{0, &clock};
    // A lambda without captures converts to the plain function pointer Pass, which is why the
    // counter travels through ctx.
    tarnaged::Passes passes(
        [](void *c) {
            auto *k = static_cast<Count *>(c);
            k->n++;
            k->clock->t += 2000;  // a pass that takes two seconds
        },
        &count);
    passes.start(loop);
    ASSERT_TRUE(loop.run_once(0));
    EXPECT_EQ(count.n, 1);
    // The first pass moved t from 0 to 2000, so the next is due at 17000. At 16999 nothing may
    // run, one millisecond later it must. An interval counted from the start of the pass would
    // already fire at 15000 and fail here.
    clock.t += 14999;
    ASSERT_TRUE(loop.run_once(0));
    EXPECT_EQ(count.n, 1);
    clock.t += 1;
    ASSERT_TRUE(loop.run_once(0));
    EXPECT_EQ(count.n, 2);
}

// The clock hook takes a function without a context argument, so the time it returns has to be a
// global.
uint32_t g_now;
uint32_t test_now() { return g_now; }
void no_pause(unsigned) {}

// The learned entries of VLAN 10.
uint32_t learned_entries()
{
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(16, sizeof(tarnfdb_filinfo_t));
    tarnfdb_filcursor_t cur{};
    uint32_t n = 0;
    if (tarnfdb_get_all_dfil(10, &cur, rb) >= 0)
        n = rb->filled;
    tarnfdb_free_ropebuf(rb);
    return n;
}


class Daemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(npsim_reset(), 0);
        ASSERT_EQ(run_program("tarninit", {}).status, 0);
        uint32_t err;
        int vid = 10;
        ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
        ASSERT_EQ(tarnfdb_create_vlan("v10", &vid, &err), 0);
        ASSERT_EQ(tarnfdb_add_port_to_vlan(10, 1, 0, 0x8100, 0, 0, &err), 0);
        // Two stations learned 1000 s ago (by the real clock), one of them
        // silent for 400 s by the NP's clock since.
        g_now = uint32_t(time(nullptr)) - 1000;
        // The test clock is in place while the stations are learned, so that their entries date
        // from g_now and are old when the daemon looks at them.
        tarnfdb_test_set_clock(no_pause, test_now);
        tarnfdb_desc_t *d = tarnfdb_open_descriptor();
        ASSERT_NE(d, nullptr);
        for (uint8_t last : {1, 2}) {
            const uint8_t station[6] = {0x00, 0x11, 0x22, 0x33, 0x44, last};
            ASSERT_EQ(tarn::test::learn_station(d, 1, station), 0);
        }
        tarnfdb_close_descriptor(d);
        tarnfdb_test_set_clock(nullptr, nullptr);
        npsim_clock_advance(400000);
        const uint8_t busy[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x02};
        // Station 02 was last seen 1 second ago, station 01 has been silent for the whole 400
        // seconds. Only 01 is to be aged out, which takes the count from 2 to 1.
        ASSERT_EQ(npsim_fdb_set_hit(10, busy, npsim_clock() - 1000), 0);
        // Both entries must be there first, or a later count of 1 would prove nothing about aging.
        ASSERT_EQ(learned_entries(), 2u);
    }
    void TearDown() override
    {
        char msg[200];
        EXPECT_EQ(tarnfdb_check_integrity(msg, sizeof msg), 0) << msg;
    }
};

TEST_F(Daemon, AgesAtOnceAndEndsWithStatusZeroOnSigterm)
{
    const int pid = tarn::test::start_program("tarnaged", {"-f", "-p", "/var/run/aged.pid"});
    ASSERT_GT(pid, 0);
    // The wait is shorter than the 15 second interval, so only the pass made at the start can
    // satisfy it.
    EXPECT_TRUE(within_5s([] { return learned_entries() == 1; })) << "the silent station stays";
    EXPECT_EQ(tarn::test::stop_program(pid, SIGTERM), 0);
    EXPECT_EQ(access("/var/run/aged.pid", F_OK), -1) << "the pid file goes with the daemon";
}

TEST_F(Daemon, LeavesTheTerminalAndStopsOnSigterm)
{
    const bool reaper = tarn::test::adopt_daemons();
    // Without -f the started process ends once the daemon has detached, so this returns while the
    // daemon still runs. Its pid then has to come from the default pid file.
    const auto r = run_program("tarnaged", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    int pid = 0;
    ASSERT_EQ(sscanf(tarn::test::read_file("/var/run/tarnaged.pid").c_str(), "%d", &pid), 1);
    EXPECT_TRUE(within_5s([] { return learned_entries() == 1; }));
    // The daemon's exit status can be collected only if this process was able to adopt it;
    // otherwise -2 is the expected answer.
    EXPECT_EQ(tarn::test::stop_daemon(pid, reaper), reaper ? 0 : -2);
}

TEST(NoDatabase, SaysSoAndEndsWithStatusOne)
{
    // No fixture runs here, so this test creates no database. With -f the process that fails to
    // open it is the one whose status is seen; a detached daemon would fail after its starter had
    // gone.
    const auto r = run_program("tarnaged", {"-f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "libtarnfdb: open_descriptor shmget fail\n");
    EXPECT_EQ(r.err, "tarnfdb_open_descriptor fail.\n");
}

} // namespace
