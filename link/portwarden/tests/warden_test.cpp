// The poller on a real link table (in the test's sandbox) with recorded
// outside calls: link changes, admin changes, dependent ports, children,
// the job queue, PHY failures, the stop and the link-up hold.
#include "fake_outside.h"
#include "notes.h"
#include "warden.h"

#include "linktab.h"
#include "roomy_sink.h"
#include "tarn/daemon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

namespace portwarden {
namespace {

using Lines = std::vector<std::string>;

// PHY words as the poller reads them, one per Ethernet port. The link bit alone means 10M half
// duplex, since the poller looks for a speed bit and a duplex bit and takes their absence as the
// lowest setting.
constexpr uint16_t kUp1000Full = kLinkUp | kSpeed1000 | kFullDuplex;
constexpr uint16_t kUp100Full = kLinkUp | kSpeed100 | kFullDuplex;
constexpr uint16_t kUp10Half = kLinkUp;

// Each text from the sink starts with its priority in angle brackets, facility or'ed with
// severity. The two kinds of note use different facilities, so these prefixes are enough to tell
// them apart.
const std::string kLinkPri = "<" + std::to_string(LOG_LOCAL4 | LOG_WARNING) + ">";
const std::string kDebugPri = "<" + std::to_string(LOG_LOCAL5 | LOG_EMERG) + ">";

using test::Sink;

// Every test gets its own sink, recorder and warden and a newly initialised table. Polls are
// driven by hand: a test sets words in out, calls w.cycle(), then looks at the recorded calls, the
// log and the table.
class WardenTest : public ::testing::Test {
protected:
    // The sink is checked before the log is opened, so that no note goes astray. The debug level
    // is put back to 0 because it is not part of the fixture and some tests raise it to 3.
    void SetUp() override
    {
        ASSERT_TRUE(sink.ok()) << sink.error();
        tarn::daemon::open_log("ether", LOG_LOCAL4, tarn::daemon::Before::system_log);
        set_debug_level(0);
        ASSERT_NE(linktab_whole_initopen(), nullptr);
    }
    void TearDown() override { linktab_close(); }

    // Bridge ports 1-4 on Ethernet ports 1-4, enabled but `disabled`.
    void ether_ports(std::initializer_list<int> disabled = {})
    {
        for (int p = 1; p <= 4; ++p) {
            // The arguments are the bridge port, the port type (1 for Ethernet-backed, 2 for
            // dependent) and the Ethernet port behind it.
            ASSERT_EQ(linktab_create_port(p, 1, p), 0);
            if (std::find(disabled.begin(), disabled.end(), p) == disabled.end()) {
                ASSERT_EQ(linktab_enable_port(p, 1), 0);
            }
        }
    }

    // Opens the table as the daemon does at start-up.
    void start()
    {
        // The order matters: load_ports reads records at addresses found by open_table, and
        // clear_ports needs the bridge port numbers that load_ports stored. What the start
        // recorded and logged is then thrown away, so a test sees just its own polls.
        ASSERT_TRUE(w.open_table(false));
        w.load_ports();
        w.clear_ports();
        out.take();
        sink.take_texts();
    }

    // The link notes logged since the last look.
    Lines link_notes()
    {
        // Taking the texts empties the sink, so notes of other kinds are lost with this look. For
        // one stretch of polls a test can ask for link notes or debug notes, not both.
        Lines r;
        for (const std::string &t : sink.take_texts())
            if (t.rfind(kLinkPri, 0) == 0)
                r.push_back(t.substr(kLinkPri.size()));
        return r;
    }
    Lines debug_notes()
    {
        Lines r;
        for (const std::string &t : sink.take_texts())
            if (t.rfind(kDebugPri, 0) == 0)
                r.push_back(t.substr(kDebugPri.size()));
        return r;
    }

    // Reads the record of Ethernet port i + 1: i counts from 0, and the area's first slot is its
    // header, hence the added one.
    static linktab_ether_rec_t ether(int i)
    {
        auto *area = static_cast<uint8_t *>(linktab_ether_init(linktab_whole_open(1)));
        linktab_ether_rec_t r{};
        EXPECT_EQ(linktab_ether_read(area + sizeof r * (1 + i), &r), 0);
        return r;
    }
    // Bridge port records are indexed by the port number itself, with no added one. The area's
    // address is derived from the Ethernet area's, so the calls have to be nested in this order.
    static linktab_bp_rec_t bp(int port)
    {
        auto *area = static_cast<uint8_t *>(linktab_bp_init(linktab_ether_init(linktab_whole_open(1))));
        linktab_bp_rec_t r{};
        EXPECT_EQ(linktab_bp_read(area + sizeof r * port, &r), 0);
        return r;
    }
    // Entry i follows the header slot of the sync area, the third in the chain. In the dependent
    // port test, entry i belongs to port 101 + i.
    static uint8_t *entry_at(int i)
    {
        auto *sync = static_cast<uint8_t *>(
            linktab_linksync_init(linktab_bp_init(linktab_ether_init(linktab_whole_open(1)))));
        return sync + sizeof(linktab_sync_ent_t) * (1 + i);
    }
    static linktab_sync_ent_t entry(int i)
    {
        linktab_sync_ent_t e{};
        EXPECT_EQ(linktab_linksync_read(entry_at(i), &e), 0);
        return e;
    }
    // The mask is all ones, so every field is stored, unlike the poller's masked writes. Callers
    // therefore start from entry(i) and change one field, which keeps the rest.
    static void put_entry(int i, const linktab_sync_ent_t &e)
    {
        linktab_sync_ent_t mask;
        std::memset(&mask, 0xFF, sizeof mask);
        ASSERT_EQ(linktab_linksync_write(entry_at(i), &e, &mask), 0);
    }

    // The declaration order counts: w keeps a reference to out, so out must be built first and
    // destroyed last. The hold of 0 makes a link-up count on the first poll that shows it.
    Sink sink;
    test::FakeOutside out;
    Warden w{out, 0};
};

// Follows one table from opening through three link-ups and an idle poll to a port enabled late.
TEST_F(WardenTest, StartClearsEveryPortThenPollsTheLinksUp)
{
    ether_ports({4});
    // Counters go on from what the table holds.
    linktab_ether_rec_t counts{}, mask{};
    // Only upcount is masked, so the rest of the record stays. Offset 20 is one record past the
    // header, which is Ethernet port 1: its count goes from 7 to 8 at the first link-up, while
    // port 2 goes from 0 to 1.
    counts.upcount = 7;
    std::memset(&mask.upcount, 0xFF, sizeof mask.upcount);
    auto *area = static_cast<uint8_t *>(linktab_ether_init(linktab_whole_open(1)));
    ASSERT_EQ(linktab_ether_write(area + 20, &counts, &mask), 0);

    // The steps of start() are written out because start() would throw away the calls checked
    // next. The disabled port 4 is cleared like the others.
    ASSERT_TRUE(w.open_table(false));
    w.load_ports();
    w.clear_ports();
    EXPECT_EQ(out.take(), (Lines{"set_port_flags 1 0", "sbplink 0 1", "set_port_flags 2 0", "sbplink 0 2",
                                 "set_port_flags 3 0", "sbplink 0 3", "set_port_flags 4 0", "sbplink 0 4"}));
    sink.take();

    out.words[0] = kUp1000Full;
    out.words[1] = kUp100Full;
    out.words[2] = kUp10Half;
    out.words[3] = kUp1000Full;  // disabled: not reported
    w.cycle();
    EXPECT_EQ(link_notes(), (Lines{"port 1 LINK UP 1000M FULL.", "port 2 LINK UP  100M FULL.",
                                   "port 3 LINK UP   10M HALF."}));
    // The last argument of set_mac_if is 1 for 1000M plus 2 for full duplex, giving 3, 2 and 0
    // here. The script comes last because the poll deals with all ports before the jobs run, and
    // just the first of three queued jobs is started.
    EXPECT_EQ(out.take(), (Lines{"set_mac_if 1 3", "set_port_flags 1 4", "sbplink 1 1",
                                 "set_mac_if 2 2", "set_port_flags 2 4", "sbplink 1 2",
                                 "set_mac_if 3 0", "set_port_flags 3 4", "sbplink 1 3",
                                 "linkmonitor.tcl link 1 up"}));
    const linktab_ether_rec_t e1 = ether(0), e2 = ether(1), e3 = ether(2), e4 = ether(3);
    EXPECT_EQ(e1.link, 1);
    EXPECT_EQ(e1.speed, 3);
    EXPECT_EQ(e1.duplex, 1);
    EXPECT_EQ(e1.down, 0);
    EXPECT_EQ(e1.upcount, 8u);
    EXPECT_EQ(e2.speed, 2);
    EXPECT_EQ(e2.upcount, 1u);
    EXPECT_EQ(e3.speed, 1);
    EXPECT_EQ(e3.duplex, 2);
    EXPECT_EQ(e4.link, 0);
    EXPECT_EQ(e4.upcount, 0u);
    EXPECT_EQ(bp(1).link, 1);
    EXPECT_EQ(bp(1).depstate, 1);
    EXPECT_EQ(bp(4).link, 0);
    // The running job is counted too, as it stays at the head of the queue until its child has
    // ended.
    EXPECT_EQ(w.jobs().count(), 3);

    // Nothing changed: nothing happens.
    w.cycle();
    EXPECT_EQ(link_notes(), Lines{});
    // No second script starts either: the first child has not been ended, so its job still blocks
    // the queue.
    EXPECT_EQ(out.take(), Lines{});

    // Port 4 enabled: its link is reported once the header says changed.
    ASSERT_EQ(linktab_enable_port(4, 1), 0);
    // The PHY word for port 4 was up all along. The poll rereads the admin state, finds the word
    // different from the last one reported, and treats that as a link-up.
    w.cycle();
    EXPECT_EQ(link_notes(), (Lines{"port 4 LINK UP 1000M FULL."}));
    EXPECT_EQ(out.take(), (Lines{"set_mac_if 4 3", "set_port_flags 4 4", "sbplink 1 4"}));
    linktab_ether_head_t head;
    ASSERT_EQ(linktab_ether_read(area, &head), 0);
    EXPECT_EQ(head.flags & LINKTAB_CHANGED, 0);
    EXPECT_EQ(ether(3).flags & LINKTAB_CHANGED, 0);
}

// 100M to 1000M without losing link: a down on that poll, an up on the next.
TEST_F(WardenTest, SpeedChangeIsADownThenAnUp)
{
    ether_ports();
    start();
    out.words[1] = kUp100Full;
    w.cycle();
    // Ending the link-up script lets the next cycle empty the queue. Otherwise the link-down
    // script below would have to wait behind it.
    out.end_children();
    w.cycle();  // the first script ends
    out.take();
    link_notes();

    out.words[1] = kUp1000Full;
    w.cycle();
    EXPECT_EQ(link_notes(), (Lines{"port 2 LINK DOWN.  "}));
    EXPECT_EQ(out.take(), (Lines{"set_mac_if 2 0", "set_port_flags 2 0", "sbplink 0 2", "notify 2",
                                 "linkmonitor.tcl link 2 down"}));
    linktab_ether_rec_t e = ether(1);
    EXPECT_EQ(e.link, 0);
    // A port that is down is stored with fixed values, speed 1 and duplex 1, whatever it ran at
    // before; here the speed had been 2.
    EXPECT_EQ(e.speed, 1);
    EXPECT_EQ(e.duplex, 1);
    EXPECT_EQ(e.down, 1);
    EXPECT_EQ(e.downcount, 1u);
    // Down is 2 in a bridge port record but 0 in an Ethernet record. The poller writes just link
    // here; depstate, which dependent ports count, follows it.
    EXPECT_EQ(bp(2).link, 2);
    EXPECT_EQ(bp(2).depstate, 0);

    // Ends both the notification and the down script, so the up script can start in the same cycle
    // that queues it.
    out.end_children();
    w.cycle();
    EXPECT_EQ(link_notes(), (Lines{"port 2 LINK UP 1000M FULL."}));
    EXPECT_EQ(out.take(), (Lines{"set_mac_if 2 3", "set_port_flags 2 4", "sbplink 1 2",
                                 "linkmonitor.tcl link 2 up"}));
    e = ether(1);
    EXPECT_EQ(e.link, 1);
    EXPECT_EQ(e.speed, 3);
    EXPECT_EQ(e.upcount, 2u);
    EXPECT_EQ(e.down, 0);
}

// Ethernet port 4 backing bridge port 7: its link-down is notified for
// port 7, and a second one while the child runs starts no other.
TEST_F(WardenTest, OneNotificationAtATimePerEthernetPort)
{
    // Bridge port 7 differs from Ethernet port 4 on purpose: the link notes name the Ethernet
    // port, the notification the bridge port.
    ASSERT_EQ(linktab_create_port(7, 1, 4), 0);
    ASSERT_EQ(linktab_enable_port(7, 1), 0);
    start();
    out.words[3] = kUp1000Full;
    w.cycle();
    out.words[3] = 0;
    w.cycle();
    out.words[3] = kUp1000Full;
    w.cycle();
    out.words[3] = 0;
    w.cycle();
    EXPECT_EQ(link_notes(), (Lines{"port 4 LINK UP 1000M FULL.", "port 4 LINK DOWN.  ",
                                   "port 4 LINK UP 1000M FULL.", "port 4 LINK DOWN.  "}));
    int notifies = 0;
    for (const std::string &c : out.take())
        notifies += c == "notify 7";
    EXPECT_EQ(notifies, 1);
    // port() counts from 0, so Ethernet port 4 is index 3. A nonzero notify is the child still
    // awaited.
    EXPECT_NE(w.port(3).notify, 0);

    // Once it ended, the next link-down notifies again.
    out.end_children();
    // This cycle has to come before the next link-down. Children are reaped after the poll, so a
    // link-down in the same cycle would still find the old child and start no notification.
    w.cycle();
    EXPECT_EQ(w.port(3).notify, 0);
    out.words[3] = kUp1000Full;
    w.cycle();
    out.words[3] = 0;
    w.cycle();
    notifies = 0;
    for (const std::string &c : out.take())
        notifies += c == "notify 7";
    EXPECT_EQ(notifies, 1);
}

// Scripts run one at a time, in the order of the changes.
TEST_F(WardenTest, ScriptsRunOneAtATimeInOrder)
{
    ether_ports();
    start();
    out.words[0] = kUp1000Full;
    out.words[2] = kUp100Full;
    w.cycle();
    out.words[0] = 0;
    w.cycle();
    Lines scripts;
    // Each call empties the recorder and appends the scripts it finds, so the list keeps the order
    // of starting across cycles.
    auto take_scripts = [&] {
        for (const std::string &c : out.take())
            if (c.rfind("linkmonitor.tcl", 0) == 0)
                scripts.push_back(c);
    };
    take_scripts();
    EXPECT_EQ(scripts, (Lines{"linkmonitor.tcl link 1 up"}));
    // Round one ends the first script and starts port 3's, round two starts port 1's down, round
    // three empties the queue. The fourth shows that nothing more is started.
    for (int i = 0; i < 4; ++i) {
        out.end_children();
        w.cycle();
        take_scripts();
    }
    EXPECT_EQ(scripts, (Lines{"linkmonitor.tcl link 1 up", "linkmonitor.tcl link 3 up",
                              "linkmonitor.tcl link 1 down"}));
    EXPECT_EQ(w.jobs().count(), 0);
}

// A script that hangs while links keep changing: the queue stays bounded.
TEST_F(WardenTest, TheJobQueueIsBounded)
{
    ether_ports();
    start();
    // Every poll flips the link and queues one job. No child is ended, so the first job keeps
    // running and the last ten pushes each have to drop one.
    for (int i = 0; i < JobQueue::kCapacity + 10; ++i) {
        out.words[0] = i % 2 == 0 ? kUp1000Full : 0;
        w.cycle();
    }
    EXPECT_EQ(w.jobs().count(), JobQueue::kCapacity);
    Lines dropped;
    for (const std::string &l : link_notes())
        if (l.rfind("linkmonitor queue full", 0) == 0)
            dropped.push_back(l);
    ASSERT_EQ(dropped.size(), 10u);
    // The running head stays; the oldest waiting jobs go.
    EXPECT_EQ(dropped[0], "linkmonitor queue full: dropped link 1 down");
    // Poll 0 queued the up job that is running, so the oldest waiting jobs are the down of poll 1
    // and the up of poll 2.
    EXPECT_EQ(dropped[1], "linkmonitor queue full: dropped link 1 up");
}

// Dependent ports 101-107 over Ethernet-backed ports 1 and 2:
//   101 "and" on 1,2      102 "or" on 1,2        103 "and", count 2, slots 1,-
//   104 no ports          105 forced up (VLAN)   106 inactive
//   107 "or", count 3, slots 1,-,-
TEST_F(WardenTest, DependentPortsFollow)
{
    ether_ports();
    for (int p = 101; p <= 107; ++p) {
        ASSERT_EQ(linktab_create_port(p, 2, 0), 0);
        if (p != 106) {
            ASSERT_EQ(linktab_enable_port(p, 2), 0);
        }
    }
    // The last argument is a bit mask of ports: 0x3 names ports 1 and 2, 0x1 just port 1, and 0x0
    // none.
    ASSERT_EQ(linktab_set_port_linkdepend(101, 2, 0x3), 0);
    ASSERT_EQ(linktab_set_port_linkmode(102, 2), 0);
    ASSERT_EQ(linktab_set_port_linkdepend(102, 2, 0x3), 0);
    ASSERT_EQ(linktab_set_port_linkdepend(103, 2, 0x1), 0);
    ASSERT_EQ(linktab_set_port_linkdepend(104, 2, 0x0), 0);
    ASSERT_EQ(linktab_set_port_linkmode(107, 2), 0);
    ASSERT_EQ(linktab_set_port_linkdepend(107, 2, 0x1), 0);
    // Raises the count above the number of filled slots. Entry 2 (port 103) then counts two ports
    // with one named, so with port 1 up it has one up and one down.
    linktab_sync_ent_t e = entry(2);
    e.nports = 2;
    put_entry(2, e);
    e = entry(6);
    e.nports = 3;
    put_entry(6, e);
    start();
    set_debug_level(3);

    auto dependents = [&] {
        Lines r;
        // unused
        for (const std::string &c : out.take())
            if (c.rfind("sbplink", 0) == 0 && c.size() >= 13)
                r.push_back(c);
        return r;
    };

    out.words[0] = kUp1000Full;
    out.words[1] = kUp1000Full;
    w.cycle();
    EXPECT_EQ(dependents(), (Lines{"sbplink 1 101", "sbplink 1 102", "sbplink 0 103", "sbplink 0 104",
                                   "sbplink 1 105", "sbplink 0 106", "sbplink 1 107"}));
    // Ports 104, 105 and 106 are all in the forced state, but only 105 is forced up, which is why
    // index 4 is singled out in the link check below.
    const uint8_t states[] = {LINKTAB_STATE_UP, LINKTAB_STATE_UP, LINKTAB_STATE_DOWN, LINKTAB_STATE_FORCED,
                              LINKTAB_STATE_FORCED, LINKTAB_STATE_FORCED, LINKTAB_STATE_UP};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(entry(i).state, states[i]) << 101 + i;
        EXPECT_EQ(entry(i).flags & LINKTAB_CHANGED, 0) << 101 + i;
        EXPECT_EQ(bp(101 + i).link, states[i] == LINKTAB_STATE_UP || i == 4 ? 1 : 2) << 101 + i;
    }
    EXPECT_EQ(entry(0).upcount, 2);
    EXPECT_EQ(entry(0).downcount, 0);
    EXPECT_EQ(entry(2).upcount, 1);
    EXPECT_EQ(entry(2).downcount, 1);
    const Lines notes = debug_notes();
    // Entry 0 from start to end, and the notes must follow each other directly. Slots 2 and 3 are
    // empty, both named ports are up, and 11 is the number tarnfdb_np_port gives for bridge port
    // 101.
    const Lines first = {"checkstart", "---(0)INVALID(2)---", "---(0)INVALID(3)---", "---(0)countup OK ups(2),downs(0)---", "---(0)mode allup1down---",
                         "---(0)state idle---", "---(0)idle&idle->up(11)---",
                         "---(0) ups(2),downs(0),state(3)---"};
    auto at = std::search(notes.begin(), notes.end(), first.begin(), first.end());
    EXPECT_NE(at, notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), "---(2)INVALID(1)---"), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), "---(3)config etherport==0 & vif->down(104)---"),
              notes.end());

    // An entry left alone is not written: its counts stay as put.
    e = entry(1);
    // Port 102 stays up on port 2 alone when port 1 goes down, so its verdict is no move. A write
    // would replace the 99 with the ports counted up.
    e.upcount = 99;
    put_entry(1, e);

    out.words[0] = 0;
    w.cycle();
    // Port 104, with no ports to follow, is put down again at each evaluation; the forced ports
    // 105 and 106 are not repeated.
    EXPECT_EQ(dependents(), (Lines{"sbplink 0 101", "sbplink 0 104", "sbplink 0 107"}));
    EXPECT_EQ(entry(1).upcount, 99);
    EXPECT_EQ(entry(0).state, LINKTAB_STATE_DOWN);

    out.words[1] = 0;
    w.cycle();
    EXPECT_EQ(dependents(), (Lines{"sbplink 0 102", "sbplink 0 104"}));

    out.words[0] = kUp1000Full;
    w.cycle();
    // One port up is enough for the "or" ports 102 and 107. Port 101 needs both of its ports, and
    // 103 still lacks a second one.
    EXPECT_EQ(dependents(), (Lines{"sbplink 1 102", "sbplink 0 104", "sbplink 1 107"}));
    EXPECT_EQ(entry(0).state, LINKTAB_STATE_DOWN);
    EXPECT_EQ(entry(2).state, LINKTAB_STATE_DOWN);

    // Nothing changed: no evaluation at all.
    w.cycle();
    EXPECT_EQ(dependents(), Lines{});
}

TEST_F(WardenTest, AFailedPhyRequestChangesNothing)
{
    ether_ports();
    start();
    w.cycle();  // takes the admin states
    sink.take();
    set_debug_level(3);
    out.words[0] = kUp1000Full;
    out.phy_result = -1;
    w.cycle();
    const Lines notes = debug_notes();
    // One failure gives two notes, the first from poll() and the second from cycle(). The earlier
    // cycle used up the change flags, so the evaluation that still runs adds no notes of its own.
    EXPECT_EQ(notes, (Lines{"STATUS fail(-1)", "portmgr:get status fail(-1)"}));
    EXPECT_EQ(out.take(), Lines{});
    EXPECT_EQ(ether(0).link, 0);
    EXPECT_EQ(ether(0).upcount, 0u);
}

TEST_F(WardenTest, StopRaisesEveryEthernetPort)
{
    ether_ports();
    start();
    // No link is up here, so the ports are raised whatever their state.
    w.raise_ports();
    EXPECT_EQ(out.take(), (Lines{"sbplink 1 1", "set_port_flags 1 4", "sbplink 1 2", "set_port_flags 2 4",
                                 "sbplink 1 3", "set_port_flags 3 4", "sbplink 1 4", "set_port_flags 4 4"}));
}

// -u 2: a link-up counts on the third poll that reads the same up word; a
// different word starts the count again; a link-down acts at once.
TEST(WardenHold, LinkUpWaitsForTheSameWordOnHoldPlusOnePolls)
{
    // Repeats the fixture's set-up by hand because the fixture's warden has a hold of 0 and this
    // one needs 2.
    Sink sink;
    ASSERT_TRUE(sink.ok()) << sink.error();
    tarn::daemon::open_log("ether", LOG_LOCAL4, tarn::daemon::Before::system_log);
    set_debug_level(0);
    ASSERT_NE(linktab_whole_initopen(), nullptr);
    ASSERT_EQ(linktab_create_port(1, 1, 1), 0);
    ASSERT_EQ(linktab_enable_port(1, 1), 0);
    test::FakeOutside out;
    Warden w(out, 2);
    ASSERT_TRUE(w.open_table(false));
    w.load_ports();
    // Polls count from 0. The 1000M word first shows at poll 2 and has been read three times at
    // poll 4, so the link comes up there. At poll 10 the change to 100M takes the link down at
    // once and is also the first of three equal readings, which bring it up at poll 12.
    const uint16_t polls[] = {kUp100Full, kUp100Full, kUp1000Full, kUp1000Full, kUp1000Full, kUp1000Full, 0,
                              kUp1000Full, kUp1000Full, kUp1000Full, kUp100Full, kUp100Full, kUp100Full};
    const bool link[] = {false, false, false, false, true, true, false, false, false, true, false, false, true};
    for (std::size_t i = 0; i < std::size(polls); ++i) {
        out.words[0] = polls[i];
        w.cycle();
        EXPECT_EQ((w.port(0).last & kLinkUp) != 0, link[i]) << "poll " << i;
    }
    // The link-ups are polls 4, 9 and 12, the link-downs polls 6 and 10.
    EXPECT_EQ(w.port(0).ups, 3u);
    EXPECT_EQ(w.port(0).downs, 2u);
    linktab_close();
}

}  // namespace
}  // namespace portwarden
