// liblinktab: writer calls as the table and the call log show them, the
// area operations with masks and address checks, the display operations,
// and sharing between processes.
#include "linktab.h"

#include "support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The areas of the current attachment.
struct Areas {
    // Start addresses inside the one attachment, so they go stale once linktab_close() detaches
    // it. The last three stay null until open_areas() fills them.
    unsigned char *base = nullptr;
    unsigned char *ether = nullptr;
    unsigned char *bp = nullptr;
    unsigned char *sync = nullptr;

    // Ethernet records count from 1: the 20-byte area header fills slot 0, so record 1 lies at
    // ether + 20 and record 4 at ether + 80.
    unsigned char *ether_rec(int n) const { return ether + 20 * n; }
    // This area has no header, so the bridge port number is the index itself: port 5 lies at bp +
    // 40.
    unsigned char *bp_rec(int port) const { return bp + 8 * port; }
    // The 1 skips the 18-byte area header, which is as long as one entry. Port 101 gives sync +
    // 18, port 120 gives sync + 360 and port 164, the last, gives sync + 1152.
    unsigned char *sync_ent(int port) const { return sync + 18 * (1 + port - 101); }
};

// Opens an existing table and walks its areas in layout order. Each init call takes the address of
// the area before it and refuses another one, so the four calls cannot be reordered.
Areas open_areas()
{
    Areas a;
    a.base = static_cast<unsigned char *>(linktab_whole_open(1));
    a.ether = static_cast<unsigned char *>(linktab_ether_init(a.base));
    a.bp = static_cast<unsigned char *>(linktab_bp_init(a.ether));
    a.sync = static_cast<unsigned char *>(linktab_linksync_init(a.bp));
    return a;
}

// The helpers from here to sync_head() read into a zeroed copy and check the result with EXPECT,
// so a failed read is reported and the caller carries on with zeros. The address alone decides
// what is read: the start of an area gives its header, a later slot gives a record.
linktab_ether_rec_t ether_rec(const Areas &a, int ether)
{
    linktab_ether_rec_t r{};
    EXPECT_EQ(linktab_ether_read(a.ether_rec(ether), &r), 0);
    return r;
}

linktab_ether_head_t ether_head(const Areas &a)
{
    linktab_ether_head_t h{};
    EXPECT_EQ(linktab_ether_read(a.ether, &h), 0);
    return h;
}

linktab_bp_rec_t bp_rec(const Areas &a, int port)
{
    linktab_bp_rec_t r{};
    EXPECT_EQ(linktab_bp_read(a.bp_rec(port), &r), 0);
    return r;
}

linktab_sync_ent_t sync_ent(const Areas &a, int port)
{
    linktab_sync_ent_t e{};
    EXPECT_EQ(linktab_linksync_read(a.sync_ent(port), &e), 0);
    return e;
}

linktab_sync_head_t sync_head(const Areas &a)
{
    linktab_sync_head_t h{};
    EXPECT_EQ(linktab_linksync_read(a.sync, &h), 0);
    return h;
}

// The whole log as text, one line per call. The returned string is a copy, so a later call that
// refills the static buffer leaves earlier results unchanged.
std::string calls()
{
    static char buf[8192];
    EXPECT_GE(linktab_calllog(buf, sizeof buf), 0);
    return buf;
}

// A failed query gives the single element -1, which is no valid VLAN id, so a test can tell it
// from a port whose list is empty.
std::vector<int> vlans(int port)
{
    int vids[LINKTAB_PORT_VLANS];
    int n = linktab_port_vlans(port, vids, LINKTAB_PORT_VLANS);
    return n < 0 ? std::vector<int>{-1} : std::vector<int>(vids, vids + n);
}

// Marks that a test clears before looking at what one call changes.
void clear_changed(const Areas &a)
{
    // Only the changed marks in the two area headers are cleared, one masked byte in each. The
    // flags of single records stay as they are, so a test that needs those cleared writes them
    // itself. The 20 zero bytes cover both the 20-byte Ethernet header and the 18-byte dependency
    // header.
    static const uint8_t zero[20] = {};
    uint8_t mask[20] = {};
    mask[6] = 0xFF;
    ASSERT_EQ(linktab_ether_write(a.ether, zero, mask), 0);
    // The mask is used again for the other header, so the byte chosen for the first must be
    // dropped, or byte 6 of the dependency header would be zeroed too.
    mask[6] = 0;
    mask[9] = 0xFF;
    ASSERT_EQ(linktab_linksync_write(a.sync, zero, mask), 0);
}

// Each test starts with neither segment nor semaphore set, because the table outlives the process
// and would carry ports and logged calls from one test into the next.
class LinkTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Detaching comes first: the library keeps its attachment and semaphore id for the
        // process, and would go on using the old objects after their removal. The result is
        // ignored because usually nothing is attached here.
        linktab_close();
        // Size 0 and no IPC_CREAT make this a pure lookup, so a missing segment is not created
        // just to be removed.
        int shm = shmget(LINKTAB_KEY, 0, 0);
        if (shm >= 0)
            shmctl(shm, IPC_RMID, nullptr);
        // The semaphore set shares the key but is a separate kernel object, so removing the
        // segment does not remove it.
        int sem = semget(LINKTAB_KEY, 0, 0);
        if (sem >= 0)
            semctl(sem, 0, IPC_RMID);
    }
    // Only detaches. The segment stays in the system until the next SetUp() removes it.
    void TearDown() override { linktab_close(); }
};

// Covers the life of the table from absent to laid out to cleared again.
TEST_F(LinkTab, OpenNeedsATableAndInitialisationLaysItOut)
{
    EXPECT_EQ(linktab_whole_open(1), nullptr);
    // The failed open must return before it takes the table lock, since taking the lock would
    // create the semaphore set.
    EXPECT_LT(semget(LINKTAB_KEY, 0, 0), 0);
    EXPECT_LT(linktab_close(), 0);

    auto *base = static_cast<unsigned char *>(linktab_whole_initopen());
    ASSERT_NE(base, nullptr);
    Areas a = open_areas();
    // A process attaches the table once, so opening it again gives the same address.
    EXPECT_EQ(a.base, base);
    EXPECT_EQ(a.ether - base, LINKTAB_ETHER_OFFSET);
    EXPECT_EQ(a.bp - base, LINKTAB_BP_OFFSET);
    EXPECT_EQ(a.sync - base, LINKTAB_SYNC_OFFSET);
    // Each init call gets a valid address from the table, but of the wrong area, and must answer
    // null.
    EXPECT_EQ(linktab_ether_init(a.bp), nullptr);
    EXPECT_EQ(linktab_bp_init(a.base), nullptr);
    EXPECT_EQ(linktab_linksync_init(a.ether), nullptr);

    for (int e = 1; e <= 4; ++e) {
        linktab_ether_rec_t r = ether_rec(a, e);
        EXPECT_EQ(r.ether, e);
        EXPECT_EQ(r.bport, 0);
    }
    // Port 164 has the last entry, so this also shows that the fill reached the end. Empty port
    // slots hold LINKTAB_NO_PORT, not the zero that a plain clear would leave.
    linktab_sync_ent_t e = sync_ent(a, 164);
    EXPECT_EQ(e.inuse, 0);
    EXPECT_EQ(e.ports[0], LINKTAB_NO_PORT);

    // Initialising again clears what the table held.
    ASSERT_EQ(linktab_create_port(5, 1, 1), 0);
    // Closing first makes the next call attach afresh and clear a table that already exists,
    // instead of clearing through the current attachment.
    ASSERT_EQ(linktab_close(), 0);
    ASSERT_NE(linktab_whole_initopen(), nullptr);
    a = open_areas();
    EXPECT_EQ(bp_rec(a, 5).inuse, 0);
    EXPECT_EQ(calls(), "");
}

// Follows port 5 on NP port 1 through its whole life, and checks the bridge port record and
// Ethernet record 1 side by side.
TEST_F(LinkTab, EthernetPortsFollowTheWriterCalls)
{
    ASSERT_EQ(linktab_create_port(5, 1, 1), 0);  // the first writer creates the table
    Areas a = open_areas();
    ASSERT_NE(a.base, nullptr);
    linktab_ether_rec_t r = ether_rec(a, 1);
    EXPECT_EQ(r.ether, 1);
    EXPECT_EQ(r.bport, 5);
    EXPECT_EQ(r.admin, 0);
    EXPECT_EQ(r.flags, LINKTAB_CHANGED);
    EXPECT_EQ(ether_head(a).flags, LINKTAB_CHANGED);
    linktab_bp_rec_t bp = bp_rec(a, 5);
    EXPECT_EQ(bp.inuse, 1);
    EXPECT_EQ(bp.kind, 1);
    EXPECT_EQ(bp.npport, 1);
    EXPECT_EQ(bp.ether, 1);

    // Creating the port already marked the Ethernet header. Without this reset the check after the
    // enable call would pass even if that call marked nothing.
    clear_changed(a);
    EXPECT_EQ(linktab_enable_port(5, 1), 0);
    EXPECT_EQ(ether_rec(a, 1).admin, 1);
    EXPECT_EQ(ether_head(a).flags, LINKTAB_CHANGED);
    EXPECT_EQ(bp_rec(a, 5).admin, 1);
    EXPECT_EQ(linktab_disable_port(5, 1), 0);
    EXPECT_EQ(ether_rec(a, 1).admin, 0);

    EXPECT_EQ(linktab_add_port_vlan(5, 1, 10), 0);
    EXPECT_EQ(linktab_add_port_vlan(5, 1, 20), 0);
    EXPECT_EQ(linktab_add_port_vlan(5, 1, 30), 0);
    EXPECT_EQ(linktab_rm_port_vlan(5, 1, 20), 0);
    EXPECT_EQ(vlans(5), (std::vector<int>{10, 30}));
    // The id is gone and no id was ever dropped from a full list, so nothing is left to remove and
    // the call fails.
    EXPECT_EQ(linktab_rm_port_vlan(5, 1, 20), -1);

    // A vif port of the low range has no Ethernet record.
    EXPECT_EQ(linktab_create_port(7, 1, 7), 0);
    // NP port 7 is above the four Ethernet records, so nothing is bound. The port itself is still
    // created.
    EXPECT_EQ(bp_rec(a, 7).ether, 0);

    clear_changed(a);
    EXPECT_EQ(linktab_delete_port(5, 1), 0);
    r = ether_rec(a, 1);
    EXPECT_EQ(r.bport, 0);
    EXPECT_EQ(r.flags & LINKTAB_CHANGED, LINKTAB_CHANGED);
    EXPECT_EQ(bp_rec(a, 5).inuse, 0);
    EXPECT_EQ(vlans(5), std::vector<int>{});

    // The second removal of VLAN 20 is listed although it failed, because a call is logged before
    // it is checked. The reads made in between leave no line.
    EXPECT_EQ(calls(), "create_port 5 1 1\n"
                       "enable_port 5 1\n"
                       "disable_port 5 1\n"
                       "add_port_vlan 5 1 10\n"
                       "add_port_vlan 5 1 20\n"
                       "add_port_vlan 5 1 30\n"
                       "rm_port_vlan 5 1 20\n"
                       "rm_port_vlan 5 1 20\n"
                       "create_port 7 1 7\n"
                       "delete_port 5 1\n");
}

// A port binds the Ethernet record of its NP port only while the record is
// free, and its deletion or re-creation releases only the record it holds:
// a vif on the phport of an ether port never takes the ether port's record.
TEST_F(LinkTab, EthernetRecordsStayWithTheirHolder)
{
    // The rows build on each other, so their order matters. Each row gives the state expected
    // after its call, with 0 for a record that no port holds. The lambdas capture nothing, which
    // lets them convert to plain function pointers.
    struct Step {
        const char *what;
        int (*call)();
        int holder1, holder2; // bridge port bound to Ethernet records 1 and 2
        int admin1;           // record 1's admin state
    } steps[] = {
        {"ether 5 on 1", [] { return linktab_create_port(5, 1, 1); }, 5, 0, 0},
        {"enable 5", [] { return linktab_enable_port(5, 1); }, 5, 0, 1},
        {"vif 6 on 1", [] { return linktab_create_port(6, 1, 1); }, 5, 0, 1},
        {"disable 6", [] { return linktab_disable_port(6, 1); }, 5, 0, 1},
        {"delete 6", [] { return linktab_delete_port(6, 1); }, 5, 0, 1},
        {"vif 6 on 1 again", [] { return linktab_create_port(6, 1, 1); }, 5, 0, 1},
        {"5 again, on 2", [] { return linktab_create_port(5, 1, 2); }, 0, 5, 0},
        {"vif 7 on the freed 1", [] { return linktab_create_port(7, 1, 1); }, 7, 5, 0},
        {"delete 6", [] { return linktab_delete_port(6, 1); }, 7, 5, 0},
        {"delete 5", [] { return linktab_delete_port(5, 1); }, 7, 0, 0},
        {"delete 7", [] { return linktab_delete_port(7, 1); }, 0, 0, 0},
    };
    ASSERT_NE(linktab_whole_initopen(), nullptr);
    Areas a = open_areas();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // A failed call stops the test, since every later row assumes that the earlier ones took
        // effect.
        ASSERT_EQ(s.call(), 0);
        EXPECT_EQ(ether_rec(a, 1).bport, s.holder1);
        EXPECT_EQ(ether_rec(a, 2).bport, s.holder2);
        EXPECT_EQ(ether_rec(a, 1).admin, s.admin1);
        // Each bridge port names the record it holds, and no other.
        for (int port : {5, 6, 7}) {
            const int e = bp_rec(a, port).ether;
            // The record this port should name, worked out from the holders: with holder1 = 7 and
            // holder2 = 5, port 7 expects 1, port 5 expects 2 and port 6 expects 0. Port 6 was
            // refused record 1 earlier and does not gain it when port 5 moves away.
            const int held = s.holder1 == port ? 1 : s.holder2 == port ? 2 : 0;
            EXPECT_EQ(e, held) << "port " << port;
        }
    }
}

TEST_F(LinkTab, DependentPortsFollowTheWriterCalls)
{
    ASSERT_EQ(linktab_create_port(120, 2, 0), 0);
    Areas a = open_areas();
    linktab_sync_ent_t e = sync_ent(a, 120);
    EXPECT_EQ(e.inuse, 1);
    EXPECT_EQ(e.bport, 120);
    EXPECT_EQ(e.mode, LINKTAB_MODE_AND);
    EXPECT_EQ(e.forced, 1);  // a new port depends on its VLAN
    EXPECT_EQ(e.active, 0);
    EXPECT_EQ(e.nports, 0);
    EXPECT_EQ(e.flags, LINKTAB_CHANGED);
    EXPECT_EQ(sync_head(a).flags, LINKTAB_CHANGED);
    // Ports 101-164 ignore the npport argument and get port - 90, here 120 - 90 = 30.
    EXPECT_EQ(bp_rec(a, 120).npport, 30);

    // The full state expected after the call, not just the field it changes, so a call that
    // disturbs another setting is caught.
    struct Step {
        int (*call)();
        uint8_t active, mode, forced, nports;
        uint8_t ports[4];
    };
    // Settings accumulate from row to row. Mask 0x5 has bits 0 and 2 set and so names ports 1 and
    // 3, packed to the front with 255 behind them. Mask 0x0 is accepted: the port then depends on
    // an empty port list, with forced 0, which differs from depending on its VLAN.
    const Step steps[] = {
        {[] { return linktab_enable_port(120, 2); }, 1, 1, 1, 0, {255, 255, 255, 255}},
        {[] { return linktab_set_port_linkmode(120, 2); }, 1, 2, 1, 0, {255, 255, 255, 255}},
        {[] { return linktab_set_port_linkdepend(120, 2, 0x5); }, 1, 2, 0, 2, {1, 3, 255, 255}},
        {[] { return linktab_set_port_linkdepend(120, 2, 0xF); }, 1, 2, 0, 4, {1, 2, 3, 4}},
        {[] { return linktab_set_port_linkdepend(120, 2, 0x0); }, 1, 2, 0, 0, {255, 255, 255, 255}},
        {[] { return linktab_set_port_linkmode(120, 1); }, 1, 1, 0, 0, {255, 255, 255, 255}},
        {[] { return linktab_set_port_linkdepend(120, 1, 0); }, 1, 1, 1, 0, {255, 255, 255, 255}},
        {[] { return linktab_disable_port(120, 2); }, 0, 1, 1, 0, {255, 255, 255, 255}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // The link manager has evaluated the entry since the last change.
        uint8_t done[18] = {};
        // Byte 8 is the state and byte 9 the flags. Setting the first to up and the second to zero
        // means that the idle state and the changed mark seen below can only come from the call
        // under test.
        done[8] = LINKTAB_STATE_UP;
        uint8_t mask[18] = {};
        mask[8] = mask[9] = 0xFF;
        ASSERT_EQ(linktab_linksync_write(a.sync_ent(120), done, mask), 0);
        clear_changed(a);

        ASSERT_EQ(steps[i].call(), 0);
        e = sync_ent(a, 120);
        EXPECT_EQ(e.active, steps[i].active);
        EXPECT_EQ(e.mode, steps[i].mode);
        EXPECT_EQ(e.forced, steps[i].forced);
        EXPECT_EQ(e.nports, steps[i].nports);
        EXPECT_EQ(0, std::memcmp(e.ports, steps[i].ports, 4));
        EXPECT_EQ(e.state, 0);
        EXPECT_EQ(e.flags, LINKTAB_CHANGED);
        EXPECT_EQ(sync_head(a).flags, LINKTAB_CHANGED);
    }

    ASSERT_EQ(linktab_delete_port(120, 2), 0);
    e = sync_ent(a, 120);
    EXPECT_EQ(e.inuse, 0);
    EXPECT_EQ(e.active, 0);
    EXPECT_EQ(e.bport, 120);  // so the link manager takes the port down once
    EXPECT_EQ(e.flags, LINKTAB_CHANGED);
}

TEST_F(LinkTab, RefusedWriterCallsChangeNothingButAreLogged)
{
    ASSERT_EQ(linktab_create_port(3, 1, 3), 0);
    ASSERT_EQ(linktab_create_port(101, 2, 0), 0);
    // Drops the two successful creations, so the log compared below holds the refused calls alone.
    ASSERT_EQ(linktab_calllog_clear(), 0);
    struct Case {
        int result;
        const char *logged;
    };
    // The calls run while the array is built. A braced list is evaluated from left to right, so
    // the log has the order of the rows. They cover ports without a slot, a kind that does not fit
    // the port, ports never created, and values out of range: NP port 300, VLANs 0 and 4095, mode
    // 3, and mask 0x10, which would name port 5.
    const Case cases[] = {
        {linktab_create_port(50, 1, 0), "create_port 50 1 0"},
        {linktab_create_port(120, 1, 0), "create_port 120 1 0"},
        {linktab_create_port(4, 2, 0), "create_port 4 2 0"},
        {linktab_create_port(4, 1, 300), "create_port 4 1 300"},
        {linktab_enable_port(8, 1), "enable_port 8 1"},
        {linktab_delete_port(102, 2), "delete_port 102 2"},
        {linktab_add_port_vlan(3, 1, 0), "add_port_vlan 3 1 0"},
        {linktab_add_port_vlan(3, 1, 4095), "add_port_vlan 3 1 4095"},
        {linktab_set_port_linkmode(3, 1), "set_port_linkmode 3 1"},
        {linktab_set_port_linkmode(101, 3), "set_port_linkmode 101 3"},
        {linktab_set_port_linkmode(102, 1), "set_port_linkmode 102 1"},
        {linktab_set_port_linkdepend(101, 2, 0x10), "set_port_linkdepend 101 2 0x10"},
        {linktab_set_port_linkdepend(101, 3, 0), "set_port_linkdepend 101 3 0x0"},
    };
    std::string expected;
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, -1) << c.logged;
        expected += std::string(c.logged) + "\n";
    }
    EXPECT_EQ(calls(), expected);
    Areas a = open_areas();
    // Port 50 has a bridge port record but no table slot; port 4 could exist, but both attempts to
    // create it were refused.
    EXPECT_EQ(bp_rec(a, 50).inuse, 0);
    EXPECT_EQ(bp_rec(a, 4).inuse, 0);
    EXPECT_EQ(sync_ent(a, 101).depend, LINKTAB_DEPEND_VLAN);
    EXPECT_EQ(sync_ent(a, 101).mode, LINKTAB_MODE_AND);
    EXPECT_EQ(vlans(3), std::vector<int>{});
}

TEST_F(LinkTab, CallLogKeepsTheLatestCallsInOrder)
{
    // These ports do not exist, so each call is refused yet still logged, and the port number
    // identifies the call. The log holds 64 calls: the last six, 1064 to 1069, overwrite 1000 to
    // 1005, which leaves 1006 as the oldest.
    for (int i = 0; i < LINKTAB_CALLLOG_SIZE + 6; ++i)
        linktab_enable_port(1000 + i, 1);
    std::string all = calls();
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // oldest kept call comes first.
    EXPECT_EQ(all.rfind("enable_port 1006 1\n", 0), 0u);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), LINKTAB_CALLLOG_SIZE);
    EXPECT_NE(all.find("enable_port 1069 1\n"), std::string::npos);

    // Only whole lines are written.
    char small[40];
    // Each line is 19 characters long. Two lines and the final null take 39 of the 40 bytes, so a
    // third does not fit. The result is the number of lines written.
    EXPECT_EQ(linktab_calllog(small, sizeof small), 2);
    EXPECT_STREQ(small, "enable_port 1006 1\nenable_port 1007 1\n");
    // Not even one line fits. That is no error, and the buffer still ends up as an empty string.
    EXPECT_EQ(linktab_calllog(small, 5), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(linktab_calllog(nullptr, 10), -1);
}

TEST_F(LinkTab, WritesStoreOnlyTheMaskedBytes)
{
    ASSERT_NE(linktab_whole_initopen(), nullptr);
    Areas a = open_areas();
    linktab_ether_rec_t data{};
    // Every byte that is not selected holds 0x77, so a byte stored by mistake shows up in the
    // checks below.
    std::memset(&data, 0x77, sizeof data);
    data.link = 1;
    data.speed = 3;
    data.upcount = 0x01020304;
    uint8_t mask[20] = {};
    mask[2] = mask[3] = 0xFF;
    mask[12] = mask[13] = mask[14] = mask[15] = 0xFF;
    mask[4] = 0x7F;  // only 0xFF selects
    ASSERT_EQ(linktab_ether_write(a.ether_rec(2), &data, mask), 0);
    linktab_ether_rec_t r = ether_rec(a, 2);
    EXPECT_EQ(r.ether, 2);
    EXPECT_EQ(r.link, 1);
    EXPECT_EQ(r.speed, 3);
    // Still the value from initialisation: the mask byte 0x7F did not select the duplex byte.
    EXPECT_EQ(r.duplex, 1);
    EXPECT_EQ(r.upcount, 0x01020304u);
    EXPECT_EQ(r.downcount, 0u);

    // The link state carries over to the state counted for dependencies,
    // unless the write stores that state itself.
    struct Case {
        uint8_t link, depstate;
        bool store_depstate;
        uint8_t want;
    };
    // The order matters: the first case leaves depstate at 1, so the 0 wanted by the second shows
    // that a link value of 2 resets it. The 1 in the second case's own data is not stored. In the
    // last two cases the write selects depstate, and the stored value wins over the link.
    for (Case c : {Case{1, 0, false, 1}, Case{2, 1, false, 0}, Case{1, 0, true, 0}, Case{0, 1, true, 1}}) {
        linktab_bp_rec_t bp{};
        bp.link = c.link;
        bp.depstate = c.depstate;
        uint8_t m[8] = {};
        m[5] = 0xFF;
        m[3] = c.store_depstate ? 0xFF : 0;
        ASSERT_EQ(linktab_bp_write(a.bp_rec(2), &bp, m), 0);
        linktab_bp_rec_t got = bp_rec(a, 2);
        EXPECT_EQ(got.link, c.link);
        EXPECT_EQ(got.depstate, c.want);
    }

    linktab_sync_ent_t ent{};
    ent.upcount = 9;
    ent.state = LINKTAB_STATE_DOWN;
    uint8_t sm[18] = {};
    sm[4] = sm[8] = 0xFF;
    ASSERT_EQ(linktab_linksync_write(a.sync_ent(164), &ent, sm), 0);
    linktab_sync_ent_t got = sync_ent(a, 164);
    EXPECT_EQ(got.upcount, 9);
    EXPECT_EQ(got.state, LINKTAB_STATE_DOWN);
    // The written entry has zeros here, but these bytes were not selected, so the empty marker
    // remains.
    EXPECT_EQ(got.ports[3], LINKTAB_NO_PORT);
}

TEST_F(LinkTab, AddressesOutsideTheirAreaAreRefused)
{
    ASSERT_NE(linktab_whole_initopen(), nullptr);
    Areas a = open_areas();
    uint8_t rec[20] = {};
    uint8_t mask[20];
    // The mask selects every byte, so a write that is let through would really store something.
    std::memset(mask, 0xFF, sizeof mask);
    uint8_t local[20];
    using Read = int (*)(void *, void *);
    using Write = int (*)(void *, const void *, const void *);
    struct Case {
        const char *what;
        Read read;
        Write write;
        void *addr;
    };
    // An address must be the start of a header or record in the area that the function serves.
    // Some rows have the right spacing but the wrong range: a.sync - 18 is one entry before the
    // header, and a.bp + 8 * 256 is where the dependency area begins. Others are in range but off
    // a record start, such as a.ether + 21, one byte into record 1.
    const Case cases[] = {
        {"ether: null", linktab_ether_read, linktab_ether_write, nullptr},
        {"ether: table header", linktab_ether_read, linktab_ether_write, a.base},
        {"ether: inside a record", linktab_ether_read, linktab_ether_write, a.ether + 21},
        {"ether: bridge-port area", linktab_ether_read, linktab_ether_write, a.bp},
        {"ether: elsewhere", linktab_ether_read, linktab_ether_write, local},
        {"bp: ether area", linktab_bp_read, linktab_bp_write, a.ether + 80},
        {"bp: inside a record", linktab_bp_read, linktab_bp_write, a.bp + 8 * 9 + 3},
        {"bp: past the last", linktab_bp_read, linktab_bp_write, a.bp + 8 * 256},
        {"sync: before", linktab_linksync_read, linktab_linksync_write, a.sync - 18},
        {"sync: inside a record", linktab_linksync_read, linktab_linksync_write, a.sync + 19},
        {"sync: past the last", linktab_linksync_read, linktab_linksync_write, a.sync + 18 * 65},
    };
    for (const Case &c : cases) {
        EXPECT_LT(c.read(c.addr, rec), 0) << c.what;
        EXPECT_LT(c.write(c.addr, rec, mask), 0) << c.what;
    }
    EXPECT_LT(linktab_ether_read(a.ether, nullptr), 0);
    EXPECT_LT(linktab_ether_write(a.ether, rec, nullptr), 0);
    EXPECT_LT(linktab_bp_write(a.bp, nullptr, mask), 0);
    // The last valid slot of each area is still accepted, which sets the refused addresses above
    // against the exact limits.
    EXPECT_EQ(linktab_bp_read(a.bp + 8 * 255, rec), 0);
    EXPECT_EQ(linktab_linksync_read(a.sync + 18 * 64, rec), 0);
    EXPECT_EQ(linktab_ether_read(a.ether + 20 * 4, rec), 0);

    ASSERT_EQ(linktab_close(), 0);
    // The address was valid a moment ago. With nothing attached it must be refused before it is
    // read, since the memory is no longer mapped.
    EXPECT_LT(linktab_ether_read(a.ether, rec), 0);
}

TEST_F(LinkTab, ProcessesShareTheTable)
{
    ASSERT_EQ(linktab_create_port(2, 1, 2), 0);
    // A child inherits attached segments across fork(), so the parent detaches first to make the
    // child attach for itself.
    ASSERT_EQ(linktab_close(), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // A separate attachment, as the link manager has.
        Areas a = open_areas();
        // The child reports through its exit status, because test failures recorded in its own
        // memory never reach the parent: 1 means the table or port 2 was not seen, 2 a failed
        // write or enable, 3 a failed close. _exit() keeps the child from running the parent's
        // exit handlers.
        if (a.sync == nullptr || bp_rec(a, 2).inuse != 1)
            _exit(1);
        linktab_bp_rec_t bp{};
        bp.link = 1;
        uint8_t m[8] = {};
        m[5] = 0xFF;
        if (linktab_bp_write(a.bp_rec(2), &bp, m) != 0 || linktab_enable_port(2, 1) != 0)
            _exit(2);
        _exit(linktab_close() == 0 ? 0 : 3);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    Areas a = open_areas();
    // The child stored only the link byte; the library carried it over to depstate.
    EXPECT_EQ(bp_rec(a, 2).depstate, 1);
    EXPECT_EQ(ether_rec(a, 2).admin, 1);
    // The log lives in the table, so it lists the calls of both processes in order.
    EXPECT_EQ(calls(), "create_port 2 1 2\nenable_port 2 1\n");
}

TEST_F(LinkTab, DisplayOperationsPrintTheirElements)
{
    // Runs one display operation with stdout captured, checks its result and returns the text it
    // printed.
    auto shown = [](int (*show)(int), int port, int want) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(show(port), want) << port;
        return testing::internal::GetCapturedStdout();
    };
    // Without a table the operation fails, yet it still prints an element, so the output keeps its
    // form.
    EXPECT_EQ(shown(linktab_show_port_state, 1, -1), "    <linkstate>unknown</linkstate>\n");

    ASSERT_EQ(linktab_create_port(1, 1, 1), 0);
    ASSERT_EQ(linktab_create_port(130, 2, 0), 0);
    Areas a = open_areas();
    EXPECT_EQ(shown(linktab_show_port_state, 1, 0), "    <linkstate>down</linkstate>\n");
    linktab_ether_rec_t up{};
    up.link = 1;
    up.speed = 2;
    up.duplex = 2;
    uint8_t m[20] = {};
    // Bytes 2 to 4 are link, speed and duplex. The expected text shows speed and duplex only for a
    // link that is up.
    m[2] = m[3] = m[4] = 0xFF;
    ASSERT_EQ(linktab_ether_write(a.ether_rec(1), &up, m), 0);
    EXPECT_EQ(shown(linktab_show_port_state, 1, 0),
              "    <linkstate>up</linkstate>\n    <speed>100M</speed>\n    <duplex>half</duplex>\n");

    // A port in 101-164 has no Ethernet record, so its own link value decides: 0 prints unknown
    // and 2 prints down.
    EXPECT_EQ(shown(linktab_show_port_state, 130, 0), "    <linkstate>unknown</linkstate>\n");
    linktab_bp_rec_t down{};
    down.link = 2;
    uint8_t bm[8] = {};
    bm[5] = 0xFF;
    ASSERT_EQ(linktab_bp_write(a.bp_rec(130), &down, bm), 0);
    EXPECT_EQ(shown(linktab_show_port_state, 130, 0), "    <linkstate>down</linkstate>\n");

    EXPECT_EQ(shown(linktab_show_port_linkconfig, 130, 0),
              "   <link_mode>and</link_mode>\n   <link_depend>vlan</link_depend>\n");
    ASSERT_EQ(linktab_set_port_linkmode(130, 2), 0);
    // Mask 0x6 has bits 1 and 2 set, which name ports 2 and 3.
    ASSERT_EQ(linktab_set_port_linkdepend(130, 2, 0x6), 0);
    EXPECT_EQ(shown(linktab_show_port_linkconfig, 130, 0),
              "   <link_mode>or</link_mode>\n   <link_depend>port</link_depend>\n"
              "   <depend_ports>2,3</depend_ports>\n");
    // Port 131 was never created and port 1 is of the wrong kind. Both fail, and unlike the port
    // state they print nothing.
    EXPECT_EQ(shown(linktab_show_port_linkconfig, 131, -1), "");
    EXPECT_EQ(shown(linktab_show_port_linkconfig, 1, -1), "");
}

TEST_F(LinkTab, ShowToolPrintsTheTableAndTheCalls)
{
    if (std::getenv("TARN_BIN") == nullptr)
        GTEST_SKIP() << "TARN_BIN names the programs";
    const std::string usage = "usage: linktabshow [calls|clearcalls]\n";
    // Each row gives the arguments, the exit status, and the expected standard output and error
    // output. These rows must run before the first writer call below creates the table.
    tarn::test::run_golden("linktabshow", {
        {{}, 1, "", "linktabshow: no link table\n"},
        {{"calls", "more"}, 2, "", usage},
        {{"bogus"}, 2, "", usage},
    });
    ASSERT_EQ(linktab_create_port(5, 1, 1), 0);
    ASSERT_EQ(linktab_add_port_vlan(5, 1, 10), 0);
    ASSERT_EQ(linktab_create_port(101, 2, 0), 0);
    ASSERT_EQ(linktab_set_port_linkdepend(101, 2, 3), 0);
    const std::string log = "create_port 5 1 1\nadd_port_vlan 5 1 10\ncreate_port 101 2 0\n"
                            "set_port_linkdepend 101 2 0x3\n";
    // The rows run in order, and clearcalls empties the log that the last row reads. Port 101
    // shows npport 11 (101 - 90) and dependency entry 0 (101 - 101). Only records touched by a
    // writer call carry flags 0x02.
    tarn::test::run_golden("linktabshow", {
        {{"calls"}, 0, log, ""},
        {{}, 0,
         "ether header: flags 0x02\n"
         "ether 1: number 1, bridge port 5, admin disabled, link down, speed 10M, duplex full, "
         "down marker 0, flags 0x02, ups 0, downs 0\n"
         "ether 2: number 2, bridge port 0, admin disabled, link down, speed 10M, duplex full, "
         "down marker 0, flags 0x00, ups 0, downs 0\n"
         "ether 3: number 3, bridge port 0, admin disabled, link down, speed 10M, duplex full, "
         "down marker 0, flags 0x00, ups 0, downs 0\n"
         "ether 4: number 4, bridge port 0, admin disabled, link down, speed 10M, duplex full, "
         "down marker 0, flags 0x00, ups 0, downs 0\n"
         "bridge port 5: in use, kind 1, npport 1, ether 1, admin disabled, link unknown, depstate 0, "
         "flags 0x02, vlans 10\n"
         "bridge port 101: in use, kind 2, npport 11, ether 0, admin disabled, link unknown, depstate 0, "
         "flags 0x02, vlans -\n"
         "dependency header: flags 0x02\n"
         "dependency 0: port 101, in use, mode and, depend port, ports 1,2,255,255, count 2, active 0, "
         "forced 0, state 0, ups 0, downs 0, flags 0x02\n"
         "calls:\n" + log,
         ""},
        {{"clearcalls"}, 0, "", ""},
        {{"calls"}, 0, "", ""},
    });
}

}  // namespace
