// The daemon's passes over the store, with a prober that answers as the test
// says and a clock the test moves.
#include "monitor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace tarn::echomon {
namespace {

// Stands in for the network: send() queues a reply at once for a host in `answering`, and
// receive() hands the queue out in order. A reply therefore reaches the monitor only when it next
// takes replies, as it would after a real round trip.
class FakeProber final : public Prober {
public:
    bool send(const echomon_host_t &h, uint16_t seq) override
    {
        // Recorded before the outcome is known, so `sent` lists attempts, including those that
        // fail. A host in both sets fails, because `unsendable` is tested first.
        sent.push_back(h.number);
        if (unsendable.count(h.number))
            return false;
        if (answering.count(h.number))
            waiting.push_back({h.number, seq, h.dstaddr, static_cast<int>(h.ifindex)});
        return true;
    }
    void close(int no) override { closed.push_back(no); }
    // There is no descriptor to wait on; the tests call take_replies() themselves.
    int reply_fd() const override { return -1; }
    bool receive(Reply &r) override
    {
        if (waiting.empty())
            return false;
        r = waiting.front();
        waiting.erase(waiting.begin());
        return true;
    }

    std::set<int> answering, unsendable;
    std::vector<Reply> waiting;
    std::vector<int> sent, closed;
};

// Both time functions get this as their context, so monotonic and wall time move together and only
// when a test moves them.
struct Clock {
    Millis now = 0;
};

Millis mono(void *ctx)
{
    return static_cast<Clock *>(ctx)->now;
}

echomon_time_t wall(void *ctx)
{
    Millis ms = static_cast<Clock *>(ctx)->now;
    // The second field is the millisecond remainder times 1000: 2500 ms gives 1700000002 and
    // 500000.
    return {static_cast<uint32_t>(1700000000 + ms / 1000), static_cast<uint32_t>(ms % 1000 * 1000)};
}

// Global because record() has no context argument through which to reach the fixture.
std::vector<std::string> g_log;
void record(int level, const char *message)
{
    g_log.push_back(std::to_string(level) + " " + message);
}

class MonitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from freshly initialised records, since the store lives outside the
        // fixture object.
        ASSERT_NE(echomonshm_whole_init(), 0);
        echomonshm_group_initall();
        echomonshm_host_initall();
        echomonshm_master_initall();
        g_log.clear();
    }
    void TearDown() override { echomonshm_close(); }

    // Group 5 with hosts 1 and 2 (one reply or miss decides), enabled.
    void make_group(uint8_t condition, uint8_t start)
    {
        echomon_master_t m{};
        m.groupcount = 1;
        echomonshm_cmd_master_write(0, &m);
        // Read first and then changed, so the fields not set here keep their initialised values.
        echomon_group_t g;
        echomonshm_cmd_group_read(5, &g);
        g.valid = 1;
        g.downcondition = condition;
        g.adminstate = ECHOMON_ENABLED;
        g.startflag = start;
        g.hostcount = 2;
        g.hostlist[0] = 1;
        g.hostlist[1] = 2;
        echomonshm_cmd_group_write(5, &g);
        for (int no : {1, 2}) {
            echomon_host_t h;
            echomonshm_cmd_host_read(no, &h);
            h.valid = 1;
            h.groupnumber = 5;
            h.dstaddr = htonl(0x0A000000u + no);
            std::strcpy(h.interface, "vif1");
            h.ucnt = h.dcnt = 1;
            // With one second in every state, each host is due at each step of run_seconds(),
            // whatever state it is in.
            h.uint_ = h.uwint = h.dint = h.dwint = 1;
            h.change = ECHOMON_CHANGED;
            echomonshm_cmd_host_write(no, &h);
        }
    }

    // Passes each simulated second: replies taken, then due probes.
    void run_seconds(int n)
    {
        // Replies to one step's probes are taken at the start of the next, so after n steps from a
        // fresh start there are n probes but only n - 1 replies counted: 3 sent, 2 received.
        for (int i = 0; i < n; ++i) {
            monitor.take_replies();
            monitor.pass();
            clock.now += 1000;
        }
    }

    echomon_group_t group(int no)
    {
        echomon_group_t g;
        echomonshm_cmd_group_read(no, &g);
        return g;
    }
    echomon_host_t host(int no)
    {
        echomon_host_t h;
        echomonshm_cmd_host_read(no, &h);
        return h;
    }

    // The prober and the clock are declared before the monitor because its initializer refers to
    // them; members are built in this order and destroyed in reverse.
    FakeProber prober;
    Clock clock;
    Monitor monitor{prober, Time{mono, wall, &clock}, record};
};

TEST_F(MonitorTest, EnabledGroupWaitsForItsStartFlag)
{
    make_group(ECHOMON_DOWN_ALL, 0);
    run_seconds(3);
    EXPECT_EQ(group(5).state, ECHOMON_G_STARTWAIT);
    EXPECT_EQ(host(1).state, ECHOMON_H_STOP);
    EXPECT_TRUE(prober.sent.empty());
    EXPECT_EQ(host(1).change, 0) << "the change was taken";

    // The record is read back before the flag is set, so that the write does not undo the state
    // the monitor stored in it.
    echomon_group_t g = group(5);
    g.startflag = 1;
    echomonshm_cmd_group_write(5, &g);
    prober.answering = {1, 2};
    run_seconds(3);
    g = group(5);
    EXPECT_EQ(g.state, ECHOMON_G_UP);
    EXPECT_EQ(g.uphost, 2);
    EXPECT_EQ(g.upcount, 1u);
    // The first three seconds passed without the start flag. The first probes go out at second 3
    // and their replies are taken at second 4, hence 1700000000 + 4.
    EXPECT_EQ(g.lastuptime.sec, 1700000004u);
    echomon_host_t h = host(2);
    EXPECT_EQ(h.state, ECHOMON_H_UP);
    EXPECT_EQ(h.sendcount, 3u);
    EXPECT_EQ(h.recvcount, 2u) << "the third reply waits for the next pass";
    EXPECT_EQ(h.recvflag, 1);
    EXPECT_EQ(h.lastseqno, 3);
}

TEST_F(MonitorTest, GroupStateFollowsItsDownCondition)
{
    const struct {
        uint8_t condition;
        uint8_t state_with_one_down;
    } rows[] = {
        {ECHOMON_DOWN_ONE, ECHOMON_G_DOWN},
        {ECHOMON_DOWN_ALL, ECHOMON_G_UP},
    };
    for (const auto &r : rows) {
        // Each row gets a fresh store, while the prober, the clock and the monitor carry on from
        // the row before.
        SetUp();
        prober.answering = {1, 2};
        make_group(r.condition, 1);
        run_seconds(3);
        ASSERT_EQ(group(5).state, ECHOMON_G_UP);
        // The first of these steps still takes host 1's last reply and sends a probe that stays
        // unanswered. The second counts that as a miss, enough for DOWN with `dcnt` 1; the third
        // is a further miss, which leaves downcount at 1.
        prober.answering = {2};
        run_seconds(3);
        EXPECT_EQ(host(1).state, ECHOMON_H_DOWN);
        EXPECT_EQ(host(1).downcount, 1u);
        EXPECT_EQ(group(5).state, r.state_with_one_down) << int(r.condition);
        prober.answering = {1, 2};
        run_seconds(3);
        EXPECT_EQ(host(1).state, ECHOMON_H_UP);
        EXPECT_EQ(group(5).state, ECHOMON_G_UP);
        TearDown();
    }
}

TEST_F(MonitorTest, PassWaitsForNoCommandHoldingTheStore)
{
    make_group(ECHOMON_DOWN_ONE, 1);
    // Argument 1 takes the lock and 2 releases it. While it is held, a pass has to return true
    // without probing instead of blocking.
    ASSERT_EQ(echomonshm_write_lock(1), 0);
    EXPECT_TRUE(monitor.pass());
    EXPECT_TRUE(prober.sent.empty());
    ASSERT_EQ(echomonshm_write_lock(2), 0);
    EXPECT_TRUE(monitor.pass());
    // The clock has not moved, so the skipped probes are still due: one for each host.
    EXPECT_EQ(prober.sent.size(), 2u);
}

TEST_F(MonitorTest, UnsendableProbesCountAsMisses)
{
    make_group(ECHOMON_DOWN_ONE, 1);
    prober.unsendable = {1};
    prober.answering = {2};
    run_seconds(2);
    echomon_host_t h = host(1);
    // Both attempts failed, so they appear in sendngcount and not in sendcount. The first failure
    // is enough for DOWN, and one host down takes the "1down" group with it although host 2
    // answers.
    EXPECT_EQ(h.sendngcount, 2u);
    EXPECT_EQ(h.sendcount, 0u);
    EXPECT_EQ(h.state, ECHOMON_H_DOWN);
    EXPECT_EQ(group(5).state, ECHOMON_G_DOWN);
}

TEST_F(MonitorTest, DisableStopsProbingAndDeletionClearsRecords)
{
    make_group(ECHOMON_DOWN_ONE, 1);
    prober.answering = {1, 2};
    run_seconds(2);
    echomon_group_t g = group(5);
    g.adminstate = ECHOMON_DISABLED;
    g.startflag = 0;
    echomonshm_cmd_group_write(5, &g);
    // One step lets the monitor take in the disabling; the number of probes is noted only after
    // it, and two more steps must not add to it.
    run_seconds(1);
    const size_t sent = prober.sent.size();
    run_seconds(2);
    EXPECT_EQ(prober.sent.size(), sent);
    EXPECT_EQ(group(5).state, ECHOMON_G_STOP);
    EXPECT_EQ(host(1).state, ECHOMON_H_STOP);

    bool idle = false;
    // The lambda captures nothing and gets `idle` through the context pointer, so it can serve as
    // a plain function pointer.
    monitor.set_on_idle([](void *ctx) { *static_cast<bool *>(ctx) = true; }, &idle);
    g = group(5);
    // The flags are added to what is stored, for the group and for both of its hosts, before a
    // single pass handles them together.
    g.change |= ECHOMON_CHANGED | ECHOMON_DELETE;
    echomonshm_cmd_group_write(5, &g);
    for (int no : {1, 2}) {
        echomon_host_t h = host(no);
        h.change |= ECHOMON_CHANGED | ECHOMON_DELETE;
        echomonshm_cmd_host_write(no, &h);
    }
    // A zeroed master record sets groupcount to 0. With the last group deleted, the pass answers
    // false and the idle callback has run.
    echomon_master_t m{};
    echomonshm_cmd_master_write(0, &m);
    EXPECT_FALSE(monitor.pass());
    EXPECT_TRUE(idle);
    EXPECT_EQ(group(5).valid, 0);
    EXPECT_EQ(group(5).change, 0);
    EXPECT_EQ(host(1).valid, 0);
    EXPECT_EQ(host(1).groupnumber, ECHOMON_EMPTY);
}

TEST_F(MonitorTest, ChangedHostStartsAgainAndDeletedHostLeavesItsGroup)
{
    make_group(ECHOMON_DOWN_ONE, 1);
    prober.answering = {1, 2};
    run_seconds(2);
    ASSERT_EQ(host(1).state, ECHOMON_H_UP);
    echomon_host_t h = host(1);
    h.ucnt = 3;
    h.change |= ECHOMON_CHANGED;
    echomonshm_cmd_host_write(1, &h);
    // The changed host starts over in INIT. Host 2 is still up, but with "1down" one undecided
    // host keeps the group in INIT.
    run_seconds(1);
    EXPECT_EQ(host(1).state, ECHOMON_H_INIT);
    EXPECT_EQ(group(5).state, ECHOMON_G_INIT);
    // Three more steps take three replies, exactly the new `ucnt`.
    run_seconds(3);
    EXPECT_EQ(host(1).state, ECHOMON_H_UP);

    // The command empties the slot and flags the host.
    echomon_group_t g = group(5);
    g.hostlist[0] = ECHOMON_EMPTY;
    g.hostcount = 1;
    echomonshm_cmd_group_write(5, &g);
    h = host(1);
    h.change |= ECHOMON_CHANGED | ECHOMON_DELETE;
    echomonshm_cmd_host_write(1, &h);
    prober.answering = {};
    // Cleared so that the list holds only probes sent after the deletion; the loop below then
    // shows that host 1 gets none.
    prober.sent.clear();
    run_seconds(2);
    EXPECT_EQ(host(1).valid, 0);
    for (int no : prober.sent)
        EXPECT_EQ(no, 2);
    // Only host 2 is counted now: its unanswered probe made it DOWN, and the deleted host appears
    // in neither count.
    EXPECT_EQ(group(5).downhost, 1);
    EXPECT_EQ(group(5).uphost, 0);
}

TEST_F(MonitorTest, DebugLevelOfTheMasterRecordSelectsMessages)
{
    make_group(ECHOMON_DOWN_ONE, 1);
    prober.answering = {1, 2};
    run_seconds(2);
    // record() puts the level first, so the first character of a line is its level. make_group()
    // left debuglevel at 0, and only level 0 messages may appear.
    for (const std::string &line : g_log)
        EXPECT_EQ(line[0], '0') << line;
    echomon_master_t m;
    // Read before the change so that groupcount survives the write.
    echomonshm_cmd_master_read(0, &m);
    m.debuglevel = 3;
    echomonshm_cmd_master_write(0, &m);
    g_log.clear();
    run_seconds(1);
    ASSERT_FALSE(g_log.empty());
    // The change of level is itself reported at level 0 and comes before the messages it enables.
    EXPECT_EQ(g_log[0], "0 debug level 3");
    bool probe_line = false;
    for (const std::string &line : g_log)
        probe_line |= line.find("echo request") != std::string::npos;
    EXPECT_TRUE(probe_line);
}

}  // namespace
}  // namespace tarn::echomon
