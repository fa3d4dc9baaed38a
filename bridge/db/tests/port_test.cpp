// Bridge ports and physical ports, with their local forwarding entries.
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "families/fdb.h"
#include "fixture.h"
#include "families/port.h"

using namespace tarn::db;
using tarn::test::DbTest;
using tarn::test::FakeClock;

namespace {

// The tests drive the tarnfdb_ calls for bridge ports, phports and local forwarding entries, and
// check the outcome in three places: the database records, the state of the simulated NP, and the
// trace of commands sent to it. Most calls answer 0 or -1 and put a code in the shared err. NP
// faults are armed just before the call they should hit, and the trace is cleared where only later
// commands matter. A test that leaves the database and the NP holding different values sets
// np_may_differ.
class PortTest : public DbTest {
protected:
    // Shared by the calls of a test, so a code can linger from an earlier one; loops that compare
    // codes row by row set it to 0 first.
    uint32_t err = 0;

    // Use it only for a port that exists: the expectation reports the number but does not stop the
    // test, and p is dereferenced right after it. The reference is to the live record, so tests
    // also write through it.
    PortRec &port(int n)
    {
        PortRec *p = lookup_port(db().cfg, n);
        EXPECT_NE(p, nullptr) << "port " << n;
        return *p;
    }
    // The index is the NP's port number, which is not always the bridge port number: bridge port
    // 120 is sent to the NP as 30. The tests use this only for low ports, where the two agree.
    static const npsim_port_t &np(int npport) { return npsim_state()->ports[npport]; }

    // The mask selects which bits of p_flag are taken from flags; the others keep their value.
    // With flags 0 and mask 0x3, 0x173 becomes 0x170. The two zeros stand for aging and the loop
    // breaker, which are not selected here.
    int set_mode(int n, uint16_t flags, uint32_t mask)
    {
        tarnfdb_portpart_t part{};
        part.p_flag = flags;
        return tarnfdb_set_param_to_port(n, &part, 0, 0, TARNFDB_SP_MODE | TARNFDB_SP_FLAGS_TO_NP,
                                         mask, &err);
    }
};

// The last byte is the link frame number, so this is the address that the frame 3 calls in
// LinkFrames create and remove.
const uint8_t kMac3[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x03};

} // namespace

TEST_F(PortTest, CreationChecksAndDefaults)
{
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    // Port 1 on phport 1 exists already. The first row breaks two rules at once, port and phport
    // both taken, and must give 1202, so the port check comes before the phport check.
    const struct { int port, phport, type; uint32_t code; } refused[] = {
        {1, 1, 1, 1202},  // exists
        {2, 1, 1, 1203},  // phport in use
        {3, 5, 1, 1204},  // no such phport
        {3, 0, 1, 1204},
    };
    for (auto r : refused) {
        // The last two rows expect the same code, so without the reset the final one could pass on
        // the value left by the row before.
        err = 0;
        EXPECT_EQ(tarnfdb_create_port(r.port, r.phport, r.type, &err), -1);
        EXPECT_EQ(err, r.code) << r.port;
    }
    ASSERT_EQ(tarnfdb_create_port(3, 3, 1, &err), 0);
    PortRec &p = port(3);
    EXPECT_EQ(p.part.p_flag, 0x173);
    EXPECT_EQ(p.part.p_type, 1);
    EXPECT_EQ(p.part.tagtype, 0x8100);
    EXPECT_EQ(p.aging, 300u);
    EXPECT_EQ(p.link_mode, 1u);
    EXPECT_EQ(p.link_depend, 1u);
    // The fid is 0xC000 plus the port number: 0xC003 here, 0xC001 for port 1 and 0xC005 for port 5
    // in other tests.
    EXPECT_EQ(p.fdb.fid, 0xC003u);
    EXPECT_EQ(p.fdb.kind, 1u);
    EXPECT_EQ(p.optate, 0u);
    EXPECT_EQ(lookup_phport(db().cfg, 3)->inuse, 1u);

    // Phport 0 was refused with 1204 for type 1 but is accepted for types 2 and 0. The default
    // flags depend on the type as well: 0x173, 0x232 and 0.
    ASSERT_EQ(tarnfdb_create_port(101, 0, 2, &err), 0);
    EXPECT_EQ(port(101).part.p_flag, 0x232);
    ASSERT_EQ(tarnfdb_create_port(102, 0, 0, &err), 0);
    EXPECT_EQ(port(102).part.p_flag, 0);
    // Ether ports on a phport that vif ports do not occupy.
    EXPECT_EQ(lookup_phport(db().cfg, 4)->inuse, 0u);
    // Ports 1, 3, 101 and 102; the four refused creations are not counted.
    EXPECT_EQ(db().hdr().nport, 4u);
}

TEST_F(PortTest, FullPortTableLeavesThePhportFree)
{
    // The first capacity is the number of ports. Two vif ports fill the table, so the third
    // creation meets 1201 even though its phport is free.
    int caps[3] = {2, 64, 2048};
    ASSERT_EQ(tarnfdb_init(caps), 0);
    ASSERT_EQ(tarnfdb_create_port(101, 0, 2, &err), 0);
    ASSERT_EQ(tarnfdb_create_port(102, 0, 2, &err), 0);
    EXPECT_EQ(tarnfdb_create_port(1, 1, 1, &err), -1);
    EXPECT_EQ(err, 1201u);
    // The phport is not left marked in use by the refused creation.
    EXPECT_EQ(lookup_phport(db().cfg, 1)->inuse, 0u);
    // Deleting a port gives its record back, and the same creation then passes, which also needs
    // phport 1 to be unmarked.
    ASSERT_EQ(tarnfdb_delete_port(102, &err), 0);
    EXPECT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
}

TEST_F(PortTest, CreationAndDeletionReachTheNp)
{
    ASSERT_EQ(tarnfdb_create_port(5, 1, 1, &err), 0);
    ASSERT_EQ(tarnfdb_delete_port(5, &err), 0);
    // The whole trace is compared, so an extra or repeated command fails the test too.
    const std::vector<std::string> want = {
        "set_port_param 5 0x800000ff 0x173 1 0 1 0x8100 0 0xc005 -> ok",
        "delete_port 5 -> ok",
    };
    EXPECT_EQ(trace(), want);
    EXPECT_FALSE(np(5).exists);
    EXPECT_EQ(lookup_phport(db().cfg, 1)->inuse, 0u);
}

TEST_F(PortTest, UnmappedPortsAreSentAsMinusOneAndRetried)
{
    // Port 50 has no NP number. Creation still returns 0, because a refusal by the NP does not
    // undo the database change.
    ASSERT_EQ(tarnfdb_create_port(50, 0, 2, &err), 0); // the NP refuses -1
    auto t = trace();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].rfind("set_port_param -1 0x800000ff", 0), 0u) << t[0];
    EXPECT_EQ(t[0], t[1]);
    EXPECT_EQ(FakeClock::paused, 1u); // creation waits a second before the retry
    EXPECT_NE(lookup_port(db().cfg, 50), nullptr); // the database keeps the change

    npsim_trace_clear();
    ASSERT_EQ(tarnfdb_create_port(120, 0, 2, &err), 0);
    EXPECT_EQ(trace().at(0).rfind("set_port_param 30 ", 0), 0u);
    // Port 180 has no NP number either, and its deletion also returns 0 although the NP answers
    // with a bad status.
    ASSERT_EQ(tarnfdb_create_port(180, 0, 2, &err), 0);
    ASSERT_EQ(tarnfdb_delete_port(180, &err), 0);
    EXPECT_EQ(last_sent(), "delete_port -1 -> bad status");
}

TEST_F(PortTest, RefusedCommandIsSentOnceMoreAtOnce)
{
    ASSERT_EQ(tarnfdb_create_port(2, 2, 1, &err), 0);
    // The counter is zeroed so that the check after the loop sees only pauses made by enabling and
    // disabling. Unlike creation, these repeat a refused command without waiting.
    FakeClock::paused = 0;
    // A failed call and a bad status must both lead to a repeat. The fault count of 1 spoils the
    // first attempt only, so the second trace line is the one that succeeds.
    for (int mode : {NPSIM_FAULT_CALL, NPSIM_FAULT_STATUS}) {
        npsim_trace_clear();
        ASSERT_EQ(npsim_fault("enable_port", 1, mode), 0);
        ASSERT_EQ(tarnfdb_enable_port(2, &err), 0);
        auto t = trace();
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[1], "enable_port 2 -> ok");
        EXPECT_TRUE(np(2).enabled);
        // The port must be disabled again before the next round, since enabling an enabled port is
        // refused with 1205.
        ASSERT_EQ(tarnfdb_disable_port(2, &err), 0);
    }
    EXPECT_EQ(FakeClock::paused, 0u);
    // Failing twice: the database keeps the change anyway.
    np_may_differ = true;
    npsim_trace_clear();
    // A count of 2 spoils the first attempt and its repeat. The trace of two lines below shows
    // that there is no third try.
    ASSERT_EQ(npsim_fault("enable_port", 2, NPSIM_FAULT_STATUS), 0);
    EXPECT_EQ(tarnfdb_enable_port(2, &err), 0);
    EXPECT_EQ(trace().size(), 2u);
    EXPECT_EQ(port(2).optate, 1u);
    EXPECT_FALSE(np(2).enabled);
}

TEST_F(PortTest, EnableAndDisable)
{
    ASSERT_EQ(tarnfdb_create_port(4, 4, 1, &err), 0);
    // A new port starts disabled, so disabling it at once is refused with 1304.
    EXPECT_EQ(tarnfdb_disable_port(4, &err), -1);
    EXPECT_EQ(err, 1304u);
    ASSERT_EQ(tarnfdb_enable_port(4, &err), 0);
    EXPECT_EQ(tarnfdb_enable_port(4, &err), -1);
    EXPECT_EQ(err, 1205u);
    EXPECT_EQ(port(4).part.p_flag, 0x173); // p_flag untouched
    EXPECT_EQ(tarnfdb_enable_port(9, &err), -1);
    EXPECT_EQ(err, 102u);
}

TEST_F(PortTest, ModeBitsLearningOnlyWhileEnabled)
{
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    // Clearing learning and forwarding always works.
    ASSERT_EQ(set_mode(1, 0, 0x3), 0);
    EXPECT_EQ(port(1).part.p_flag, 0x170);
    // Setting them on a disabled port leaves them clear; other bits change.
    ASSERT_EQ(set_mode(1, 0x3 | 0x1000, 0x3 | 0x1000), 0);
    // Of the 0x1003 asked for, only 0x1000 gets through: 0x170 becomes 0x1170. The call still
    // returns 0, so the caller is not told that the two low bits were dropped.
    EXPECT_EQ(port(1).part.p_flag, 0x1170);
    ASSERT_EQ(tarnfdb_enable_port(1, &err), 0);
    npsim_trace_clear();
    ASSERT_EQ(set_mode(1, 0x3, 0x3), 0);
    // The same request now takes effect, 0x1170 | 0x3 = 0x1173, and the mask sent to the NP is
    // ~0x3 = 0xfffffffc.
    EXPECT_EQ(port(1).part.p_flag, 0x1173);
    // The NP gets the flags with the complement of the changed-bit mask.
    EXPECT_EQ(last_sent(), "set_port_flags 1 0x1173 0xfffffffc -> ok");
    EXPECT_EQ(np(1).p_flag, 0x1173u);
}

TEST_F(PortTest, ParametersPvidTagtypeAging)
{
    ASSERT_EQ(tarnfdb_create_port(7, 2, 1, &err), 0);
    npsim_trace_clear();
    tarnfdb_portpart_t part{};
    part.pvid = 12;
    part.tagtype = 0x88a8;
    part.pri = 5;
    ASSERT_EQ(tarnfdb_set_param_to_port(7, &part, 600, 0,
                                        TARNFDB_SP_PVID | TARNFDB_SP_TAGTYPE | TARNFDB_SP_AGING |
                                            TARNFDB_SP_PRI,
                                        0, &err),
              0);
    PortRec &p = port(7);
    EXPECT_EQ(p.part.pvid, 12);
    EXPECT_EQ(p.part.tagtype, 0x88a8);
    EXPECT_EQ(p.part.pri, 5);
    EXPECT_EQ(p.aging, 600u);
    // The port was the only one on the list for PVID 0. The change unlinks it there, leaving that
    // head NIL, and makes it the head of list 12.
    EXPECT_EQ(db().hdr().pvid_head[12], db().off(&p));
    EXPECT_EQ(db().hdr().pvid_head[0], NIL);
    // Each changed parameter goes out in its own command with one select bit and only its own
    // field filled: 0x40 carries the PVID, 0x20 the tag type. Aging is stored but sends nothing.
    const std::vector<std::string> want = {
        "set_port_param 7 0x40 0x0 0 0 0 0x0 12 0x0 -> ok",
        "set_port_param 7 0x20 0x0 0 0 0 0x88a8 0 0x0 -> ok",
    };
    EXPECT_EQ(trace(), want);
    EXPECT_EQ(np(7).pvid, 12);
    EXPECT_EQ(np(7).tagtype, 0x88a8);
    // Priority and phport changes stay in the database: no NP step sends them.
    EXPECT_EQ(np(7).pri, 0);
    // The priority is now 5 in the database and 0 in the NP.
    np_may_differ = true;
    // A PVID beyond the VID range is refused and changes nothing.
    part.pvid = 9000;
    EXPECT_EQ(tarnfdb_set_param_to_port(7, &part, 0, 0, TARNFDB_SP_PVID, 0, &err), -1);
    EXPECT_EQ(err, 201u);
    EXPECT_EQ(port(7).part.pvid, 12);
}

TEST_F(PortTest, LoopBreaker)
{
    ASSERT_EQ(tarnfdb_create_port(101, 0, 2, &err), 0);
    tarnfdb_portpart_t part{};
    // The fourth argument is the breaker setting, read because TARNFDB_SP_SLDBKR is selected. A
    // vif port cannot have a breaker and gets 2201.
    EXPECT_EQ(tarnfdb_set_param_to_port(101, &part, 0, 1, TARNFDB_SP_SLDBKR, 0, &err), -1);
    EXPECT_EQ(err, 2201u);

    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    ASSERT_EQ(tarnfdb_enable_port(1, &err), 0);
    ASSERT_EQ(tarnfdb_set_param_to_port(1, &part, 0, 1, TARNFDB_SP_SLDBKR, 0, &err), 0);
    // The states seen in this test are 0 for off, 1 for armed and 2 for blocked.
    EXPECT_EQ(port(1).sldbkr_state, 1u);
    EXPECT_EQ(port(1).part.p_flag, 0x173); // enabled and armed: bits stay

    // A detected loop blocks the port: run bits cleared and sent with mask 7.
    npsim_trace_clear();
    // Called directly in place of a detected loop. Clearing the three low bits turns 0x173 into
    // 0x170, and the mask sent is ~0x7 = 0xfffffff8, which covers bit 2 although it was already
    // clear.
    block_port_sldbkr(db(), port(1));
    EXPECT_EQ(port(1).sldbkr_state, 2u);
    EXPECT_EQ(port(1).part.p_flag, 0x170);
    EXPECT_EQ(last_sent(), "set_port_flags 1 0x170 0xfffffff8 -> ok");

    // Recovery with the breaker still on leaves it armed; the bits stay off.
    ASSERT_EQ(tarnfdb_recover_port_sldbkr(1, &err), 0);
    // Only the state goes back from 2 to 1. Recovery does not restore learning and forwarding, so
    // p_flag stays at 0x170.
    EXPECT_EQ(port(1).sldbkr_state, 1u);
    EXPECT_EQ(port(1).part.p_flag, 0x170);
    // Turning the breaker off disarms; a blocked port would stay blocked.
    ASSERT_EQ(tarnfdb_set_param_to_port(1, &part, 0, 0, TARNFDB_SP_SLDBKR, 0, &err), 0);
    EXPECT_EQ(port(1).sldbkr_state, 0u);
    block_port_sldbkr(db(), port(1)); // breaker off: no block
    EXPECT_EQ(port(1).sldbkr_state, 0u);
    EXPECT_EQ(tarnfdb_recover_port_sldbkr(99, &err), -1);
    EXPECT_EQ(err, 102u);
}

TEST_F(PortTest, PolicingCosmapBandwidthDefaultClass)
{
    ASSERT_EQ(tarnfdb_create_port(2, 2, 1, &err), 0);
    // Classes run from 0 to 7, so 8 is the first one refused and 7, used next, is the highest that
    // works.
    EXPECT_EQ(tarnfdb_set_port_class_policing(2, 8, 64000, 8000, 0, &err), -1);
    EXPECT_EQ(err, 2203u);
    ASSERT_EQ(tarnfdb_set_port_class_policing(2, 7, 64000, 8000, 2, &err), 0);
    EXPECT_EQ(port(2).policing[7].rate, 64000u);
    EXPECT_EQ(np(2).policing[7].burst, 8000u);
    EXPECT_EQ(np(2).policing[7].color, 2);

    const uint32_t map[8] = {7, 6, 5, 4, 3, 2, 1, 0};
    // The mask 0x81 selects entries 0 and 7 of the map; the entry checked in the NP, cosmap[0], is
    // one of those two.
    ASSERT_EQ(tarnfdb_set_port_cosmap(2, 0x81, map, &err), 0);
    EXPECT_EQ(port(2).valbit, 0x81u);
    EXPECT_EQ(np(2).cos_mask, 0x81u);
    EXPECT_EQ(np(2).cosmap[0], 7u);

    ASSERT_EQ(tarnfdb_set_port_bandwidth_calc_mode(2, 1, &err), 0);
    EXPECT_EQ(np(2).bw_calc_mode, 1u);
    ASSERT_EQ(tarnfdb_set_default_class(2, 3, 4, 1, &err), 0);
    EXPECT_EQ(np(2).def_spno, 3u);

    tarnfdb_portinfo_t info;
    // info is not initialised, so the values checked below must have been written by this call.
    // They gather what the separate setters above stored.
    ASSERT_EQ(tarnfdb_get_portinfo(2, &info), 0);
    EXPECT_EQ(info.port, 2u);
    EXPECT_EQ(info.part.p_flag, 0x173);
    EXPECT_EQ(info.policing[7].rate, 64000u);
    EXPECT_EQ(info.valbit, 0x81u);
    EXPECT_EQ(info.def_pri, 4u);
    EXPECT_EQ(info.bw_mode, 1u);
    EXPECT_EQ(info.npv, 0u);
    EXPECT_EQ(tarnfdb_get_portinfo(3, &info), -1);
}

TEST_F(PortTest, LinkFrames)
{
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    // Forward without a discard entry still sets the bit.
    ASSERT_EQ(tarnfdb_set_port_link_frames(1, 3, 1, &err), 0);
    // Frame 3 is bit 3 of the word, 1 << 3 = 0x8. A set bit means forward.
    EXPECT_EQ(port(1).link_frames, 0x8u);
    // Discard creates a system discard entry and clears the bit, also twice.
    ASSERT_EQ(tarnfdb_set_port_link_frames(1, 3, 0, &err), 0);
    ASSERT_EQ(tarnfdb_set_port_link_frames(1, 3, 0, &err), 0);
    EXPECT_EQ(port(1).link_frames, 0u);
    // The discard entry lives in the port's own fdb, and the NP holds it under that fdb's fid,
    // 0xC001.
    FilRec *f = lookup_fil_by_mac(db(), port(1).fdb, kMac3);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fil_flag, 4u);
    EXPECT_EQ(f->fil_permit, 1u);
    EXPECT_EQ(f->fil_type, 1u);
    EXPECT_NE(npsim_fdb_find(0xC001, kMac3), nullptr);
    // Forward removes it again, from the NP too.
    ASSERT_EQ(tarnfdb_set_port_link_frames(1, 3, 1, &err), 0);
    EXPECT_EQ(lookup_fil_by_mac(db(), port(1).fdb, kMac3), nullptr);
    EXPECT_EQ(npsim_fdb_find(0xC001, kMac3), nullptr);
    EXPECT_EQ(port(1).link_frames, 0x8u);
    // The mode must be 0 or 1; 2 is refused with code 1.
    EXPECT_EQ(tarnfdb_set_port_link_frames(1, 3, 2, &err), -1);
    EXPECT_EQ(err, 1u);
}

TEST_F(PortTest, LocalEntries)
{
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    uint8_t mac[6] = {0x01, 0x80, 0xC2, 0, 0, 0};
    for (int i = 0; i < 16; i++) {
        mac[5] = uint8_t(i);
        ASSERT_EQ(tarnfdb_create_lfil(1, mac, 4, 1, &err), 0);
        EXPECT_EQ(err, 0u); // written on success too
    }
    // After the loop mac still ends in 15, the last address created, so this is a duplicate and
    // gives 2001.
    EXPECT_EQ(tarnfdb_create_lfil(1, mac, 4, 1, &err), -1);
    EXPECT_EQ(err, 2001u);
    EXPECT_EQ(tarnfdb_create_lfil(9, mac, 4, 1, &err), -1);
    EXPECT_EQ(err, 102u);
    // System entries are counted twice, for the whole database and for the port's fdb, and both
    // counts must move together.
    EXPECT_EQ(db().hdr().nfil_sys, 16u);
    EXPECT_EQ(port(1).fdb.nfil_sys, 16u);

    // Owners and types guard deletion.
    EXPECT_EQ(tarnfdb_delete_lfil(1, mac, 0, &err), -1);
    EXPECT_EQ(err, 2101u);
    const uint8_t other[6] = {2, 0, 0, 0, 0, 1};
    EXPECT_EQ(tarnfdb_delete_lfil(1, other, 1, &err), -1);
    EXPECT_EQ(err, 105u);
    EXPECT_EQ(rem_fdbentry(db(), kFilStatic, port(1).fdb, mac, 1), 2102u);
    ASSERT_EQ(tarnfdb_delete_lfil(1, mac, 1, &err), 0);
    EXPECT_EQ(err, 0u);

    // A user entry while the user area is full.
    db().hdr().fdb_userarea = 1;
    // The first user entry uses up the area of 1; the next one is refused with 2002.
    ASSERT_EQ(tarnfdb_create_lfil(1, other, 0, 0, &err), 0);
    const uint8_t third[6] = {2, 0, 0, 0, 0, 2};
    EXPECT_EQ(tarnfdb_create_lfil(1, third, 0, 0, &err), -1);
    EXPECT_EQ(err, 2002u);
    EXPECT_EQ(tarnfdb_create_lfil(1, third, 0, 1, &err), 0); // system entries pass
    // The next case expects 2002 as well, so the limit of 1 has to go first or it would refuse the
    // entry by itself.
    db().hdr().fdb_userarea = 0;

    // The NP refusing the entry: 2002 and nothing kept.
    const uint8_t fourth[6] = {2, 0, 0, 0, 0, 3};
    // One fault is enough to make the creation fail: unlike enable_port, addFDB is not sent again.
    ASSERT_EQ(npsim_fault("addFDB", 1, NPSIM_FAULT_STATUS), 0);
    EXPECT_EQ(tarnfdb_create_lfil(1, fourth, 0, 0, &err), -1);
    EXPECT_EQ(err, 2002u);
    EXPECT_EQ(lookup_fil_by_mac(db(), port(1).fdb, fourth), nullptr);
}

TEST_F(PortTest, LocalEntryListingAcrossCalls)
{
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    uint8_t mac[6] = {0x01, 0x80, 0xC2, 0, 0, 0};
    for (int i = 0; i < 16; i++) {
        mac[5] = uint8_t(i);
        ASSERT_EQ(tarnfdb_create_lfil(1, mac, 4, 1, &err), 0);
    }
    // Five elements for 16 entries make four calls, filled with 5, 5, 5 and 1.
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(5, sizeof(tarnfdb_filinfo_t));
    tarnfdb_filcursor_t cur{};
    std::vector<int> got;
    int rc, calls = 0;
    // A return of 1 means that more entries follow and 0 that the listing is done. The cap on
    // calls ends the loop if the cursor stops advancing.
    do {
        rc = tarnfdb_get_all_lfil(1, &cur, rb);
        ASSERT_GE(rc, 0);
        // total is the size of the full listing on every call; filled is the share in this buffer.
        EXPECT_EQ(rb->total, 16u);
        auto *e = static_cast<tarnfdb_filinfo_t *>(rb->first);
        for (uint32_t i = 0; i < rb->filled; i++) {
            EXPECT_EQ(e[i].bucket, mac_bucket(e[i].mac));
            EXPECT_EQ(e[i].fil_flag, 4);
            EXPECT_EQ(e[i].fil_permit, 1);
            got.push_back(e[i].mac[5]);
        }
        calls++;
    } while (rc == 1 && calls < 10);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(cur.count, 4u);
    std::vector<int> want;
    for (int i = 0; i < 16; i++)
        want.push_back(i); // buckets ascend with the last byte
    EXPECT_EQ(got, want);
    // A cursor whose entry is gone, and a too small element.
    mac[5] = cur.mac[5];
    // The cursor marks its place by an address. With that entry deleted the listing cannot be
    // resumed, and the call fails instead of skipping or starting over.
    ASSERT_EQ(tarnfdb_delete_lfil(1, cur.mac, 1, &err), 0);
    EXPECT_EQ(tarnfdb_get_all_lfil(1, &cur, rb), -1);
    tarnfdb_free_ropebuf(rb);
    rb = tarnfdb_alloc_ropebuf(5, 16);
    // A new cursor, so that the failure can come only from the element size and not from the stale
    // position.
    tarnfdb_filcursor_t fresh{};
    EXPECT_EQ(tarnfdb_get_all_lfil(1, &fresh, rb), -1);
    tarnfdb_free_ropebuf(rb);
}

TEST_F(PortTest, DeletionChecksAndClearsLocalEntriesJoined)
{
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0};
    for (int i = 0; i < 85; i++) {
        mac[4] = uint8_t(i / 256);
        mac[5] = uint8_t(i);
        ASSERT_EQ(tarnfdb_create_lfil(1, mac, 0, 0, &err), 0);
    }
    // Set straight in the record: an uplink port must be refused with 1302, and its entries must
    // survive for the deletion below.
    port(1).uplink = 1;
    EXPECT_EQ(tarnfdb_delete_port(1, &err), -1);
    EXPECT_EQ(err, 1302u);
    port(1).uplink = 0;
    EXPECT_EQ(tarnfdb_delete_port(2, &err), -1);
    EXPECT_EQ(err, 102u);

    npsim_trace_clear();
    ASSERT_EQ(tarnfdb_delete_port(1, &err), 0);
    std::vector<std::string> joints;
    for (auto &l : trace())
        if (l.rfind("joint", 0) == 0)
            joints.push_back(l);
    // The 85 entries leave the NP in joint commands of at most 40: 40 + 40 + 5.
    const std::vector<std::string> want = {"joint 40 -> ok", "joint 40 -> ok", "joint 5 -> ok"};
    EXPECT_EQ(joints, want);
    EXPECT_EQ(db().hdr().nfil_usr, 0u);
    EXPECT_EQ(npsim_state()->fdb.count, 0u);
}

TEST_F(PortTest, ListingAcrossCallsReturnsEveryPortOnceInOrder)
{
    // Created out of order. Ports 1 and 3 become ether ports on the phport of the same number, the
    // others vif ports without one.
    for (int n : {164, 3, 101, 1, 10, 120})
        ASSERT_EQ(tarnfdb_create_port(n, n <= 4 ? n : 0, n <= 4 ? 1 : 2, &err), 0);
    // Four elements for six ports, so the listing needs a second call that continues after the
    // cursor's port.
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(4, sizeof(tarnfdb_portinfo_t));
    tarnfdb_cursor_t cur{};
    std::vector<uint32_t> got;
    int rc, calls = 0;
    do {
        rc = tarnfdb_get_all_portinfo(&cur, rb);
        ASSERT_GE(rc, 0);
        EXPECT_EQ(rb->total, 6u);
        auto *e = static_cast<tarnfdb_portinfo_t *>(rb->first);
        for (uint32_t i = 0; i < rb->filled; i++)
            got.push_back(e[i].port);
    } while (rc == 1 && ++calls < 10);
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 3, 10, 101, 120, 164}));
    // Cursor port gone, small elements, no ports.
    tarnfdb_cursor_t c2{1, 3};
    ASSERT_EQ(tarnfdb_delete_port(3, &err), 0);
    EXPECT_EQ(tarnfdb_get_all_portinfo(&c2, rb), -1);
    tarnfdb_free_ropebuf(rb);
    // Elements of 900 bytes are too small for a tarnfdb_portinfo_t, so the call must refuse rather
    // than write past them.
    rb = tarnfdb_alloc_ropebuf(4, 900);
    tarnfdb_cursor_t c3{};
    EXPECT_EQ(tarnfdb_get_all_portinfo(&c3, rb), -1);
    tarnfdb_free_ropebuf(rb);
}

TEST_F(PortTest, LookupsAndSmallSettings)
{
    ASSERT_EQ(tarnfdb_create_port(101, 0, 2, &err), 0);
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    // Preset to a value that is not 0, so that the check below proves the failing call cleared it.
    unsigned vid = 77;
    EXPECT_EQ(tarnfdb_get_port_vid(101, nullptr, &err), -1);
    EXPECT_EQ(tarnfdb_get_port_vid(1, &vid, &err), -1);
    EXPECT_EQ(vid, 0u);
    EXPECT_EQ(err, 206u);
    EXPECT_EQ(tarnfdb_get_port_vid(101, &vid, &err), -1);
    EXPECT_EQ(err, 1701u);
    EXPECT_EQ(tarnfdb_set_uplink_flag(101, 1, &err), -1);
    EXPECT_EQ(err, 1701u);

    EXPECT_EQ(tarnfdb_check_stream_in_port(1, &err), 0);
    EXPECT_EQ(tarnfdb_check_stream_in_port(2, &err), -1);
    EXPECT_EQ(err, 102u);
    db().hdr().stream_index[7] = 0; // a stream of port 1 (any value but NIL)
    EXPECT_EQ(tarnfdb_check_stream_in_port(1, &err), -1);
    EXPECT_EQ(err, 1303u);
    // No stream was really created, so the slot must not stay in use.
    db().hdr().stream_index[7] = NIL;

    ASSERT_EQ(tarnfdb_set_link_mode(101, 2, &err), 0);
    ASSERT_EQ(tarnfdb_set_link_depend(101, 2, 0x5, &err), 0);
    EXPECT_EQ(port(101).link_mode, 2u);
    EXPECT_EQ(port(101).link_list, 0x5u);
    EXPECT_EQ(trace().size(), 2u); // the two creations only: database-only settings

    tarnfdb_desc_t *d = tarnfdb_open_descriptor();
    EXPECT_EQ(tarnfdb_notify_portstate(d, 1, 0, 1), 0);
    // A state of 2 is refused, and so is port 2 in the next call, which does not exist.
    EXPECT_EQ(tarnfdb_notify_portstate(d, 1, 2, 1), -1);
    EXPECT_EQ(tarnfdb_notify_portstate(d, 2, 0, 1), -1);
    tarnfdb_close_descriptor(d);
}

TEST_F(PortTest, PhysicalShaping)
{
    ASSERT_EQ(tarnfdb_set_ph_shaping(2, 1000000, 16000, &err), 0);
    uint32_t out[3];
    ASSERT_EQ(tarnfdb_get_phinfo(2, out, &err), 0);
    EXPECT_EQ(out[0], 2u);
    EXPECT_EQ(out[1], 1000000u);
    EXPECT_EQ(out[2], 16000u);
    EXPECT_EQ(npsim_state()->phports[2].shaping_rate, 1000000u);
    EXPECT_EQ(tarnfdb_set_ph_shaping(5, 1, 1, &err), -1);
    EXPECT_EQ(err, 108u);
    // The answer is 0 whatever the NP said.
    ASSERT_EQ(npsim_fault("set_ph_shaping", 2, NPSIM_FAULT_CALL), 0);
    EXPECT_EQ(tarnfdb_set_ph_shaping(1, 5, 5, &err), 0);
    np_may_differ = true;
    EXPECT_EQ(tarnfdb_get_phinfo(0, out, &err), -1);
    EXPECT_EQ(err, 108u);
}

// A type the record's byte cannot hold, or none of the three, creates
// nothing: no port, no phport mark, no NP command.
TEST_F(PortTest, TypeOutsideTheThreeIsRefused)
{
    // Cut down to a byte, 257 and 0x10001 both become 1, a valid type. They are refused only if
    // the check is made on the full int.
    for (int type : {-1, 3, 257, 0x10001}) {
        EXPECT_EQ(tarnfdb_create_port(5, 1, type, &err), -1) << type;
        EXPECT_EQ(err, 1u);
        EXPECT_EQ(lookup_port(db().cfg, 5), nullptr);
        EXPECT_EQ(lookup_phport(db().cfg, 1)->inuse, 0u);
    }
    EXPECT_EQ(trace(), std::vector<std::string>{});
}

// Moving an ether port to another phport moves the in-use mark; a missing
// or used phport is refused as at creation and changes nothing.
TEST_F(PortTest, PhportMoveCarriesTheMark)
{
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    ASSERT_EQ(tarnfdb_create_port(2, 2, 1, &err), 0);
    ASSERT_EQ(tarnfdb_create_port(101, 0, 2, &err), 0);
    auto move = [&](int port, int phport) {
        tarnfdb_portpart_t part{};
        part.phport = uint8_t(phport);
        return tarnfdb_set_param_to_port(port, &part, 0, 0, TARNFDB_SP_PHPORT, 0, &err);
    };
    // One digit for each of phports 1 to 4, so "0110" means that 2 and 3 are in use.
    auto marks = [&] {
        std::string s;
        for (int n = 1; n <= 4; n++)
            s += lookup_phport(db().cfg, n)->inuse ? '1' : '0';
        return s;
    };
    // The rows build on each other: each starts from the state the one before left. Before the
    // first row the marks are "1100".
    const struct {
        int port, phport, rc;
        uint32_t code;
        int now_on;
        const char *marks;
    } rows[] = {
        {1, 3, 0, 0, 3, "0110"},     // moves, the old phport is free again
        {1, 3, 0, 0, 3, "0110"},     // to the phport it holds: nothing moves
        {1, 2, -1, 1203, 3, "0110"}, // held by port 2
        {1, 5, -1, 1204, 3, "0110"}, // no such phport
        {101, 4, 0, 0, 4, "0110"},   // a vif port holds no phport
    };
    for (const auto &r : rows) {
        err = 0;
        EXPECT_EQ(move(r.port, r.phport), r.rc) << r.port << "->" << r.phport;
        EXPECT_EQ(err, r.code);
        EXPECT_EQ(port(r.port).part.phport, r.now_on);
        EXPECT_EQ(marks(), r.marks);
    }
    // The phport left behind takes a new ether port; deletion frees the right one.
    EXPECT_EQ(tarnfdb_create_port(3, 1, 1, &err), 0);
    ASSERT_EQ(tarnfdb_delete_port(1, &err), 0);
    EXPECT_EQ(marks(), "1100");
}

TEST_F(PortTest, LinkFramesBeyondTheBitWordAreRefused)
{
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    // 32 is the first bit past the word. 259 is 256 + 3 and would pass for frame 3 if cut to a
    // byte, as -1 would for 255.
    for (int frame : {32, 255, 259, -1})
        for (int mode : {0, 1}) {
            EXPECT_EQ(tarnfdb_set_port_link_frames(1, frame, mode, &err), -1) << frame;
            EXPECT_EQ(err, 1u);
        }
    // The refused discard calls must not have created an entry before failing.
    EXPECT_EQ(port(1).fdb.nfil, 0u);
    EXPECT_EQ(port(1).link_frames, 0u);
    // The highest frame the word holds.
    ASSERT_EQ(tarnfdb_set_port_link_frames(1, 31, 1, &err), 0);
    EXPECT_EQ(port(1).link_frames, 0x80000000u);
    ASSERT_EQ(tarnfdb_set_port_link_frames(1, 31, 0, &err), 0);
    EXPECT_EQ(port(1).link_frames, 0u);
    EXPECT_EQ(port(1).fdb.nfil, 1u);
}

// The parameter record is 10 bytes; one that ends where readable memory
// ends is read without touching the byte after it.
TEST_F(PortTest, ParameterRecordIsReadAsDeclared)
{
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    const long page = sysconf(_SC_PAGESIZE);
    auto *mem = static_cast<uint8_t *>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mem, MAP_FAILED);
    // The second page cannot be read, so a read of even one byte past the record faults. The
    // record is placed to end exactly at the border.
    ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
    uint8_t *rec = mem + page - 10;
    tarnfdb_portpart_t part{};
    part.tagtype = 0x88A8;
    part.pvid = 7;
    memcpy(rec, &part, 10);
    EXPECT_EQ(tarnfdb_set_param_to_port(1, rec, 0, 0, TARNFDB_SP_TAGTYPE | TARNFDB_SP_PVID, 0,
                                        &err),
              0);
    EXPECT_EQ(port(1).part.tagtype, 0x88A8);
    EXPECT_EQ(port(1).part.pvid, 7);
    munmap(mem, 2 * page);
}

// The comparison names every way the NP can come to hold something else.
TEST_F(PortTest, ComparisonWithTheNpReportsEachDifference)
{
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    ASSERT_EQ(tarnfdb_create_port(2, 2, 1, &err), 0);
    ASSERT_EQ(tarnfdb_create_lfil(1, kMac3, 4, 1, &err), 0);
    // Both sides agree before any fault, so each line reported later comes from the steps below.
    EXPECT_EQ(np_mismatch(), "");
    // Refused NP commands: the database keeps each change.
    ASSERT_EQ(npsim_fault("enable_port", 2, NPSIM_FAULT_STATUS), 0);
    ASSERT_EQ(tarnfdb_enable_port(1, &err), 0);
    ASSERT_EQ(npsim_fault("delete_port", 2, NPSIM_FAULT_STATUS), 0);
    ASSERT_EQ(tarnfdb_delete_port(2, &err), 0);
    ASSERT_EQ(npsim_fault("removeFDB", 1, NPSIM_FAULT_STATUS), 0);
    ASSERT_EQ(tarnfdb_delete_lfil(1, kMac3, 1, &err), 0);
    ASSERT_EQ(npsim_fault("set_ph_shaping", 2, NPSIM_FAULT_STATUS), 0);
    ASSERT_EQ(tarnfdb_set_ph_shaping(3, 100, 10, &err), 0);

    std::vector<std::string> lines;
    // The callback is a plain function pointer and cannot capture, so the vector travels through
    // ctx. Each line is copied into a string as it arrives.
    const int n = tarnfdb_compare_np(
        [](const char *line, void *ctx) {
            static_cast<std::vector<std::string> *>(ctx)->emplace_back(line);
        },
        &lines);
    // The order is that of the comparison, ports, NP ports, phports, then fdb entries, and not
    // that of the faults: the shaping fault came last but is reported third.
    const std::vector<std::string> want = {
        "port 1: enabled is 0x1 in the database, 0x0 in the NP",
        "NP port 2: held by the NP, no bridge port maps to it",
        "phport 3: shaping 100/10 in the database, 0/0 in the NP",
        "fdb 0xc001 01:80:c2:00:00:03: held by the NP only",
    };
    EXPECT_EQ(lines, want);
    EXPECT_EQ(n, 4);
    // The repair reports the same and leaves nothing behind.
    lines.clear();
    // The repair returns the number of differences left, 0 here, while the comparison returned the
    // 4 it found. Since both sides agree again, this test does not set np_may_differ.
    EXPECT_EQ(tarnfdb_repair_np(
                  [](const char *line, void *ctx) {
                      static_cast<std::vector<std::string> *>(ctx)->emplace_back(line);
                  },
                  &lines),
              0);
    EXPECT_EQ(lines, want);
}

TEST_F(PortTest, PortsKeepTheirListsInOrderWhateverTheCreationOrder)
{
    // Creation and PVID changes in an order that makes the port index's
    // neighbours sometimes the right place and sometimes not: every list the
    // walker checks must stay in port order.
    const int ports[] = {105, 3, 164, 101, 7, 1, 130, 10, 102, 150};
    // Three PVIDs shared by ten ports, so that a port's neighbour by number is often on another
    // PVID list. Port 3, for example, has PVID 2 while port 1 has PVID 1.
    const uint16_t pvids[] = {1, 2, 1, 2, 2, 1, 3, 1, 2, 1};
    for (size_t i = 0; i < std::size(ports); i++) {
        // All are vif ports, low numbers included, because there are only four phports for ether
        // ports.
        ASSERT_EQ(tarnfdb_create_port(ports[i], 0, TARNFDB_PT_VIF, &err), 0) << ports[i];
        tarnfdb_portpart_t part{};
        part.pvid = pvids[i];
        ASSERT_EQ(tarnfdb_set_param_to_port(ports[i], &part, 0, 0, TARNFDB_SP_PVID, 0, &err), 0);
        ASSERT_EQ(integrity(), "") << "after port " << ports[i];
    }
    // One port from the middle, the highest and the lowest, then created again in another order,
    // so the lists are relinked at both ends and inside.
    for (int p : {7, 164, 1})
        ASSERT_EQ(tarnfdb_delete_port(p, &err), 0);
    for (int p : {164, 1, 7})
        ASSERT_EQ(tarnfdb_create_port(p, 0, TARNFDB_PT_VIF, &err), 0);
    EXPECT_EQ(integrity(), "");
}
