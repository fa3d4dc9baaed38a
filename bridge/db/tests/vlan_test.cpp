// VLANs, memberships and protocol groups through the exported operations,
// with the NP commands they send; frame classification directly.
#include <cstring>
#include <functional>
#include <string>

#include "blocks/ingress.h"
#include "blocks/pv.h"
#include "families/vlan.h"
#include "fixture.h"

using namespace tarn::db;
using tarn::test::DbTest;

namespace {

// The helpers fold an operation's 0/-1 answer and its error code into one int, so that a test can
// compare a single value. The accessors below read the database directly, past the exported
// operations.
class VlanTest : public DbTest {
protected:
    // Shared by the helpers and the direct calls. The helpers clear it first; a test that calls an
    // operation directly must clear it itself if an earlier code could pass for the new one.
    uint32_t err = 0;

    // Answers the VID, or the error code negated: create("c", 0) gives -201. VIDs are positive, so
    // the two cannot be confused. The default of -1 asks the operation to choose the VID.
    int create(const char *name, int vid = -1)
    {
        err = 0;
        // The operation writes the chosen VID back through the pointer, so it gets a local copy,
        // which is then the answer.
        int v = vid;
        return tarnfdb_create_vlan(name, &v, &err) == 0 ? v : -int(err);
    }
    // Answers 0 or the positive error code, not negated as in create(), because success carries no
    // value here.
    int add(int vid, int port, int tag = 0, int tagtype = 0x8100, int prot = 0, int group = 0)
    {
        err = 0;
        return tarnfdb_add_port_to_vlan(vid, port, tag, tagtype, prot, group, &err) == 0 ? 0 : int(err);
    }
    int remove(int vid, int port)
    {
        err = 0;
        return tarnfdb_rem_port_from_vlan(vid, port, &err) == 0 ? 0 : int(err);
    }
    // Ether ports 1-4 (on phports 1-4), ports of no type 5-10, vif ports
    // above.
    void ports(std::initializer_list<int> numbers)
    {
        // Port 3 gets phport 3 and type 1, port 7 gets phport 0 and type 0, port 101 gets phport 0
        // and type 2. A failed ASSERT leaves only this helper; the calling test goes on.
        for (int n : numbers)
            ASSERT_EQ(tarnfdb_create_port(n, n <= 4 ? n : 0, n <= 4 ? 1 : n <= 10 ? 0 : 2, &err), 0) << n;
    }
    // The lookup's result is dereferenced unchecked here and in vlan(), so both may be used only
    // for objects that exist. The reference points into the database itself, so read it again
    // after a deletion.
    PortRec &port(int n) { return *lookup_port(db().cfg, n); }
    VlanRec &vlan(int vid) { return *lookup_vlan(db().cfg, vid); }
    uint32_t history(unsigned i) { return db().hdr().hist[i]; }
    // The database's bytes, to show that a refusal changed nothing.
    std::string snapshot()
    {
        // The length comes from the layout, and the string is built with that length, so zero
        // bytes are kept and compared too.
        const Layout l = layout(db().cfg);
        return std::string(reinterpret_cast<const char *>(db().cfg), l.end);
    }
};

std::string name_of(size_t len, char c = 'n') { return std::string(len, c); }

} // namespace

TEST_F(VlanTest, CreationTakesTheLowestFreeVidAndChecksNameAndVid)
{
    // The lowest free VID is counted from 1. The explicit 10 and 5000 do not move the search on,
    // so the next automatic one is 3.
    EXPECT_EQ(create("a"), 1);
    EXPECT_EQ(create("b"), 2);
    EXPECT_EQ(create("ten", 10), 10);
    EXPECT_EQ(create("local", 5000), 5000);
    // Thirty characters is the longest name accepted; the table below starts with thirty-one.
    EXPECT_EQ(create(name_of(30).c_str()), 3);
    const std::string before = snapshot();
    // The rows also pin the order of the checks: a name that is too long answers 1403 with or
    // without a VID, and a name in use answers 1401 although VID 20 is free. 0, 4095 and 8192 are
    // refused as VIDs, while 5000 was accepted above.
    const struct { std::string name; int vid; int code; } refused[] = {
        {name_of(31), -1, 1403},
        {name_of(31), 20, 1403},
        {"a", 20, 1401},
        {"c", 0, 201},
        {"c", 4095, 201},
        {"c", 8192, 201},
        {"c", 10, 1402},
        {"c", 5000, 1402},
    };
    for (const auto &r : refused)
        EXPECT_EQ(create(r.name.c_str(), r.vid), -r.code) << r.name << " " << r.vid;
    // One comparison after all the rows is enough, since a change left by any of them would still
    // show.
    EXPECT_EQ(snapshot(), before);

    VlanRec &v = vlan(10);
    EXPECT_STREQ(v.name, "ten");
    EXPECT_EQ(v.fdb.fid, 10u);
    EXPECT_EQ(v.fdb.kind, 4u);
    EXPECT_EQ(db().hdr().nvlan, 5u);
    // Five successful creations; the eight refusals are not counted.
    EXPECT_EQ(history(kHistVlansCreated), 5u);
    int vid = 0;
    EXPECT_EQ(tarnfdb_create_vlan("x", nullptr, &err), -1);
    EXPECT_EQ(err, 1u);
    EXPECT_EQ(tarnfdb_get_vid("local", &vid, &err), 0);
    EXPECT_EQ(vid, 5000);
    unsigned sum[4];
    ASSERT_EQ(tarnfdb_get_summary(sum), 0);
    EXPECT_EQ(sum[3], 5u);
    // Index 2 is the third creation, "ten".
    EXPECT_EQ(trace()[2], "create_vlan 10 10 10 -> ok");
}

TEST_F(VlanTest, FullTablesAnswerTheirCodes)
{
    // The second capacity is the number of VLANs: with 2, the third creation finds no record. The
    // NP is reset as well, so that both sides start empty.
    int caps[3] = {200, 2, 2048};
    ASSERT_EQ(tarnfdb_init(caps), 0);
    ASSERT_EQ(npsim_reset(), 0);
    EXPECT_EQ(create("a"), 1);
    EXPECT_EQ(create("b"), 2);
    EXPECT_EQ(create("c"), -1404);
    // Every VID 1-4094 taken: -1 finds none (the slots are borrowed for the
    // check and given back).
    uint32_t *slots = db().hdr().vid_index;
    std::vector<uint32_t> saved(slots, slots + kVids);
    // Every slot gets the entry of VID 1, so each VID looks taken without a record of its own. The
    // table of two is still full at this point, so the 1406 below also shows that the search for a
    // VID comes before the search for a record.
    for (int v = 1; v <= 4094; v++)
        slots[v] = slots[1];
    EXPECT_EQ(create("d"), -1406);
    // Without this, slots 3 to 4094 would go on leading to the record of VLAN "a".
    std::copy(saved.begin(), saved.end(), slots);
}

TEST_F(VlanTest, DeletionNeedsNoMembers)
{
    ports({1});
    create("a", 7);
    ASSERT_EQ(add(7, 1), 0);
    EXPECT_EQ(tarnfdb_delete_vlan(7, &err), -1);
    EXPECT_EQ(err, 1501u);
    EXPECT_EQ(tarnfdb_delete_vlan(8, &err), -1);
    EXPECT_EQ(err, 103u);
    ASSERT_EQ(remove(7, 1), 0);
    // Drops the commands of the setup, so that the comparison below sees the deletion alone.
    npsim_trace_clear();
    ASSERT_EQ(tarnfdb_delete_vlan(7, &err), 0);
    EXPECT_EQ(trace(), std::vector<std::string>{"delete_vlan 7 -> ok"});
    // The VLAN must be gone from both ways of finding it, by VID and by name.
    EXPECT_EQ(lookup_vlan(db().cfg, 7), nullptr);
    EXPECT_EQ(lookup_vlan_by_vlanname(db().cfg, "a"), nullptr);
    EXPECT_EQ(history(kHistVlansDeleted), 1u);
    // The record comes back with its whole pv pool.
    EXPECT_EQ(create("b", 7), 7);
    // A VLAN holds eight members. If the entry port 1 used before the deletion had been lost, the
    // eighth addition would fail. All are tagged, so no PVID rule interferes, and port 1 exists
    // already.
    ports({2, 5, 6, 7, 8, 9, 10});
    for (int p : {1, 2, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(add(7, p, 1), 0) << p;
}

// Each step of one scenario, in order: the answer, then what the port and the
// VLAN hold.
TEST_F(VlanTest, MembershipRules)
{
    // Port 4 is left out on purpose: it is the unknown port of the second step.
    ports({1, 2, 3, 101, 102});
    create("ten", 10);
    create("twenty", 20);
    create("local", 5000);
    ASSERT_EQ(tarnfdb_create_protgroup(1, &err), 0);
    ASSERT_EQ(tarnfdb_create_protgroup(2, &err), 0);
    ASSERT_EQ(tarnfdb_create_protgroup(3, &err), 0);
    // The steps build on one another: a row's answer depends on the memberships and PVIDs left by
    // the rows before it, so a row cannot be moved or inserted alone.
    struct Step {
        const char *what;
        int vid, port, tag, prot, group;
        int code;
        uint16_t pvid_of_port;  // the port's PVID after the step
    } steps[] = {
        {"unknown VLAN", 11, 1, 0, 0, 0, 103, 0},
        {"unknown port", 10, 4, 0, 0, 0, 102, 0},
        {"untagged sets the PVID", 10, 1, 0, 0, 0, 0, 10},
        {"second untagged", 20, 1, 0, 0, 0, 1614, 10},
        {"already a member", 10, 1, 1, 0, 0, 1603, 10},
        {"tagged elsewhere", 20, 1, 1, 0, 0, 0, 10},
        {"tagged in a local VLAN", 5000, 2, 1, 0, 0, 1604, 0},
        {"untagged in a local VLAN", 5000, 2, 0, 0, 0, 0, 5000},
        {"protocol, no such group", 20, 3, 0, 1, 9, 2803, 0},
        {"protocol group 1", 10, 3, 0, 1, 1, 0, 0},
        {"protocol group 2 on the same membership", 10, 3, 0, 1, 2, 0, 0},
        {"protocol group 2 again", 10, 3, 0, 1, 2, 1615, 0},
        {"untagged on a protocol member", 10, 3, 0, 0, 0, 1603, 0},
        {"protocol on an untagged member", 10, 1, 0, 1, 3, 1603, 10},
        {"vif tagged", 10, 101, 1, 0, 0, 0, 0},
        {"second vif", 10, 102, 1, 0, 0, 1612, 0},
        {"vif untagged elsewhere", 20, 102, 0, 0, 0, 0, 20},
        {"vif with a PVID", 10, 102, 1, 0, 0, 1613, 20},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        const std::string before = snapshot();
        EXPECT_EQ(add(s.vid, s.port, s.tag, 0x8100, s.prot, s.group), s.code);
        // A snapshot is taken before each step, so a refusal that changes anything is pinned to
        // its own row.
        if (s.code)
            EXPECT_EQ(snapshot(), before);
        // The unknown port has no record, so its PVID column is not compared.
        if (PortRec *p = lookup_port(db().cfg, s.port))
            EXPECT_EQ(p->part.pvid, s.pvid_of_port);
    }
    // Port 3: one membership with two bindings.
    EXPECT_EQ(port(3).npv, 1u);
    // Both bindings lead to VLAN 10, in the order they were added. They leave the port's PVID at
    // 0, yet the membership counts as untagged in the VLAN.
    EXPECT_EQ(port(3).part.npg, 2u);
    EXPECT_EQ(port(3).part.pg[1].group, 2);
    EXPECT_EQ(port(3).part.pg[1].vid, 10);
    // Ports 1, 3 and 101.
    EXPECT_EQ(vlan(10).npv, 3u);
    EXPECT_EQ(vlan(10).upv, 2u);  // ports 1 and 3
    // Only the membership in VLAN 10 counts; the one in VLAN 20 is tagged.
    EXPECT_EQ(port(1).nuntagged, 1u);
    // The six are ports 1, 3 and 101 in VLAN 10, ports 1 and 102 in VLAN 20, and port 2 in VLAN
    // 5000.
    EXPECT_EQ(history(kHistPvAdded), 6u);  // the second binding is no new membership

    // Removal: PVID back to 0 and the bindings of that VLAN gone.
    npsim_trace_clear();
    EXPECT_EQ(remove(10, 1), 0);
    EXPECT_EQ(port(1).part.pvid, 0);
    EXPECT_EQ(trace(), (std::vector<std::string>{"remove_port_vlan 10 1 -> ok",
                                                 "set_port_param 1 0x40 0x0 0 0 0 0x0 0 0x0 -> ok"}));
    // With its PVID back at 0, port 1 may be untagged again in another VLAN, although it is still
    // a tagged member of 20.
    EXPECT_EQ(add(5000, 1, 0), 0);  // no longer 1614
    EXPECT_EQ(remove(10, 3), 0);
    // One removal takes both protocol bindings with it.
    EXPECT_EQ(port(3).part.npg, 0u);
    EXPECT_EQ(port(3).part.pvid, 0);
    EXPECT_EQ(remove(10, 3), 1701);
    EXPECT_EQ(remove(11, 3), 103);
    EXPECT_EQ(remove(10, 4), 102);
    // Port 101 is still a member, but a tagged one.
    EXPECT_EQ(vlan(10).upv, 0u);
    // Ports 1 and 3 leaving VLAN 10; the three refused removals do not count.
    EXPECT_EQ(history(kHistPvRemoved), 2u);
}

TEST_F(VlanTest, AdditionSendsPvidThenMembership)
{
    ports({5});
    create("v", 10);
    npsim_trace_clear();
    ASSERT_EQ(add(10, 5, 0), 0);
    ASSERT_EQ(remove(10, 5), 0);
    ASSERT_EQ(add(10, 5, 1, 0x88A8), 0);
    // An untagged addition sets the PVID before the membership, and the removal undoes them in the
    // opposite order. The tagged addition leaves the PVID alone and sends one command.
    EXPECT_EQ(trace(), (std::vector<std::string>{
                           "set_port_param 5 0x40 0x0 0 0 0 0x0 10 0x0 -> ok",
                           "add_port_vlan 10 5 0 0x8100 0 0 -> ok",
                           "remove_port_vlan 10 5 -> ok",
                           "set_port_param 5 0x40 0x0 0 0 0 0x0 0 0x0 -> ok",
                           "add_port_vlan 10 5 1 0x88a8 0 0 -> ok",
                       }));
    EXPECT_EQ(npsim_vlan_find(10)->members[0].tagtype, 0x88A8);
}

TEST_F(VlanTest, NinthMemberAndNinthBindingAreRefused)
{
    ports({1, 2, 3, 4, 5, 6, 7, 8, 9});
    create("v", 10);
    for (int p = 1; p <= 8; p++)
        ASSERT_EQ(add(10, p, 1), 0) << p;
    const std::string before = snapshot();
    EXPECT_EQ(add(10, 9, 1), 1605);
    EXPECT_EQ(snapshot(), before);

    // Eight protocol groups bound on port 9, in eight VLANs: the ninth
    // binding has no place.
    for (int g = 1; g <= 8; g++) {
        // Each group is bound through a VLAN of its own, group 3 through VLAN 103 for example, so
        // port 9 has eight memberships with one binding each.
        ASSERT_EQ(tarnfdb_create_protgroup(g, &err), 0);
        ASSERT_EQ(create(("p" + std::to_string(g)).c_str(), 100 + g), 100 + g);
        ASSERT_EQ(add(100 + g, 9, 0, 0x8100, 1, g), 0);
    }
    create("last", 200);
    // Group 1 is already bound through VLAN 101, but for a new membership the full binding table
    // is answered first.
    EXPECT_EQ(add(200, 9, 0, 0x8100, 1, 1), 1616);
    // On an existing protocol membership the repeated group is answered first: group 2 is bound
    // through VLAN 102, so the code is 1615 although all eight places are taken.
    EXPECT_EQ(add(101, 9, 0, 0x8100, 1, 2), 1615);
    EXPECT_EQ(port(9).part.npg, 8u);
}

TEST_F(VlanTest, FlagsForOneOrEveryVlan)
{
    // Created out of order, so that the trace below shows the commands going out in VID order.
    create("a", 3);
    create("b", 1);
    create("c", 2);
    npsim_trace_clear();
    // VID 0 stands for every VLAN.
    ASSERT_EQ(tarnfdb_set_vlan_ignore_fdb(0, 1, &err), 0);
    EXPECT_EQ(trace(), (std::vector<std::string>{"set_vl_flag 1 0x1 0xfe -> ok", "set_vl_flag 2 0x1 0xfe -> ok",
                                                 "set_vl_flag 3 0x1 0xfe -> ok"}));
    npsim_trace_clear();
    ASSERT_EQ(tarnfdb_set_vlan_learning_off(2, 1, &err), 0);
    ASSERT_EQ(tarnfdb_set_vlan_ignore_fdb(3, 0, &err), 0);
    // The first number is the new value and the second the mask of bits to keep: 0xfd leaves all
    // but bit 0x2, and clearing a flag sends 0x0 with the same mask as setting it.
    EXPECT_EQ(trace(), (std::vector<std::string>{"set_vl_flag 2 0x2 0xfd -> ok", "set_vl_flag 3 0x0 0xfe -> ok"}));
    ASSERT_EQ(tarnfdb_set_vlan_sld(0, 1, &err), 0);
    ASSERT_EQ(tarnfdb_set_vlan_sld(1, 0, &err), 0);
    ASSERT_EQ(tarnfdb_set_vlan_learninglimit(0, 100, &err), 0);
    ASSERT_EQ(tarnfdb_set_vlan_learninglimit(2, 0, &err), 0);
    EXPECT_EQ(trace().size(), 2u);  // loop detection and limits stay in the database
    // The database uses other bits than the NP commands: 0x2 for loop detection, 0x4 for ignoring
    // the FDB and 0x8 for learning off. VLAN 2 has all three, 0xE; VLAN 1 lost loop detection
    // again, and VLAN 3 the ignore flag.
    EXPECT_EQ(vlan(1).vlan_flag, 0x0004);
    EXPECT_EQ(vlan(2).vlan_flag, 0x000E);
    EXPECT_EQ(vlan(3).vlan_flag, 0x0002);
    EXPECT_EQ(vlan(1).fdb.learnlimit, 100u);
    EXPECT_EQ(vlan(2).fdb.learnlimit, 0u);
    for (auto call : {tarnfdb_set_vlan_sld, tarnfdb_set_vlan_ignore_fdb, tarnfdb_set_vlan_learning_off}) {
        err = 0;
        EXPECT_EQ(call(9, 1, &err), -1);
        EXPECT_EQ(err, 103u);
    }
    EXPECT_EQ(tarnfdb_set_vlan_learninglimit(9, 5, &err), -1);
}

TEST_F(VlanTest, InformationCountsFromZero)
{
    ports({1, 2, 3, 101});
    create("v\"<&>", 10);
    ASSERT_EQ(add(10, 3, 0), 0);
    ASSERT_EQ(add(10, 1, 1, 0x9100), 0);
    ASSERT_EQ(add(10, 101, 0), 0);
    tarnfdb_vlaninfo_t info;
    // Filled with a pattern, so that a count added to old contents, or an entry left unwritten,
    // would show.
    memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(tarnfdb_get_vlan_info(10, &info), 0);
    EXPECT_STREQ(info.name, "v\"<&>");
    EXPECT_EQ(info.vid, 10u);
    EXPECT_EQ(info.npv, 3u);
    EXPECT_EQ(info.upv, 2u);
    EXPECT_EQ(info.npvid, 2u);
    // Ports are listed by number, not in the order they were added, and the entry after the last
    // one reads 0.
    EXPECT_EQ(info.pvid_port[0], 3u);
    EXPECT_EQ(info.pvid_port[1], 101u);
    EXPECT_EQ(info.pvid_port[2], 0u);
    EXPECT_EQ(info.member[0].port, 1u);
    EXPECT_EQ(info.member[0].pv_flag, 1u);
    EXPECT_EQ(info.member[0].tagtype, 0x9100u);
    EXPECT_EQ(info.member[2].port, 101u);
    EXPECT_EQ(info.member[2].p_type, 2u);
    EXPECT_EQ(tarnfdb_get_vlan_info(11, &info), -1);

    char name[32];
    int vids[4], nports[4];
    EXPECT_EQ(tarnfdb_get_vlanname(10, name, &err), 0);
    EXPECT_STREQ(name, "v\"<&>");
    EXPECT_EQ(tarnfdb_get_vlanname(11, name, &err), -1);
    EXPECT_EQ(err, 103u);
    tarnfdb_desc_t *d = tarnfdb_open_descriptor2();
    EXPECT_EQ(tarnfdb_get_vid_from_portID2(d, 4, 3, vids, &err), 1);
    EXPECT_EQ(vids[0], 10);
    EXPECT_EQ(tarnfdb_get_vid_from_portID2(d, 4, 2, vids, &err), -1);
    EXPECT_EQ(err, 1701u);
    // The answer is the full member count, 3, although there is room for only two ports.
    EXPECT_EQ(tarnfdb_get_portID_from_vid2(d, 2, 10, nports, &err), 3);
    EXPECT_EQ(nports[0], 1);
    EXPECT_EQ(nports[1], 3);
    EXPECT_EQ(tarnfdb_get_portID_from_vid2(d, 0, 10, nports, &err), -1);
    tarnfdb_close_descriptor(d);
    // The call before also failed; clearing the code makes sure that the 1 below comes from this
    // one.
    err = 0;
    EXPECT_EQ(tarnfdb_get_portID_from_vid(0, 10, nports, &err), -1);
    EXPECT_EQ(err, 1u);
}

// Listings over the rope buffer: VLANs in VID order, a port's memberships in
// VID order, two elements per call.
TEST_F(VlanTest, Listings)
{
    ports({1});
    for (int v : {30, 10, 20})
        create(("v" + std::to_string(v)).c_str(), v);
    for (int v : {30, 10, 20})
        ASSERT_EQ(add(v, 1, 1), 0);
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(2, sizeof(tarnfdb_vlaninfo_t));
    tarnfdb_cursor_t cur{};
    // Steps by the buffer's own element size. The buffer pointer is captured by reference, so the
    // lambda is valid only while that buffer is allocated.
    auto at = [&](uint32_t i) {
        return reinterpret_cast<tarnfdb_vlaninfo_t *>(static_cast<uint8_t *>(rb->first) + i * rb->elem_size);
    };
    // The answer is 1 while more elements remain and 0 with the last batch. The cursor carries the
    // position between calls; total counts the whole listing, filled only this call.
    ASSERT_EQ(tarnfdb_get_all_vlaninfo(&cur, rb), 1);
    EXPECT_EQ(rb->total, 3u);
    EXPECT_EQ(rb->filled, 2u);
    EXPECT_EQ(at(0)->vid, 10u);
    EXPECT_EQ(at(1)->vid, 20u);
    ASSERT_EQ(tarnfdb_get_all_vlaninfo(&cur, rb), 0);
    EXPECT_EQ(rb->filled, 1u);
    EXPECT_EQ(at(0)->vid, 30u);
    tarnfdb_free_ropebuf(rb);

    rb = tarnfdb_alloc_ropebuf(2, sizeof(tarnfdb_pvlist_t));
    cur = {};
    auto pv = [&](uint32_t i) {
        return reinterpret_cast<tarnfdb_pvlist_t *>(static_cast<uint8_t *>(rb->first) + i * rb->elem_size);
    };
    ASSERT_EQ(tarnfdb_get_all_pvinfo_in_a_port(1, &cur, rb), 1);
    EXPECT_EQ(pv(0)->vid, 10u);
    EXPECT_STREQ(pv(1)->name, "v20");
    EXPECT_EQ(pv(1)->pv_flag, 1u);
    ASSERT_EQ(tarnfdb_get_all_pvinfo_in_a_port(1, &cur, rb), 0);
    EXPECT_EQ(pv(0)->vid, 30u);
    EXPECT_EQ(tarnfdb_get_all_pvinfo_in_a_port(2, &cur, rb), -1);
    tarnfdb_free_ropebuf(rb);
    // The cursor starts afresh, so the refusal comes from the element size of 47 instead of
    // sizeof(tarnfdb_pvlist_t).
    rb = tarnfdb_alloc_ropebuf(2, 47);
    cur = {};
    EXPECT_EQ(tarnfdb_get_all_pvinfo_in_a_port(1, &cur, rb), -1);
    tarnfdb_free_ropebuf(rb);
}

// Names are outside input: any bytes up to 30 characters are kept and found.
TEST_F(VlanTest, NamesWithAnyBytesAreFound)
{
    const char *names[] = {"<b>&amp;\"q\"", "caf\xc3\xa9", "\xff\xfe\x80", "a b", "1abc"};
    int vid = 0;
    for (const char *n : names)
        ASSERT_GT(create(n), 0) << n;
    for (const char *n : names) {
        EXPECT_EQ(tarnfdb_get_vid(n, &vid, &err), 0) << n;
        EXPECT_STREQ(vlan(vid).name, n);
    }
    // The beginning of a stored name must not match.
    EXPECT_EQ(tarnfdb_get_vid("caf", &vid, &err), -1);
    EXPECT_EQ(err, 103u);
}

TEST_F(VlanTest, ProtocolGroups)
{
    struct Step {
        const char *what;
        std::function<int()> call;
        int code;
    };
    // These four build the calls for the table without running them. The numbers are captured by
    // value, because the inner lambda outlives the call that made it.
    auto cg = [&](int g) { return [this, g] { return tarnfdb_create_protgroup(g, &err); }; };
    auto dg = [&](int g) { return [this, g] { return tarnfdb_delete_protgroup(g, &err); }; };
    auto ap = [&](int t, int g) { return [this, t, g] { return tarnfdb_add_prot_to_group(t, g, &err); }; };
    auto rp = [&](int t, int g) { return [this, t, g] { return tarnfdb_remove_prot_from_group(t, g, &err); }; };
    // The rows run in order on the same groups. "IPv4 into 3" answers 2806, not 2803: that the
    // type is already in a group is noticed before the missing group.
    const Step steps[] = {
        {"no group at all", ap(0x0800, 1), 2803},
        {"create 1", cg(1), 0},
        {"create 1 again", cg(1), 2802},
        {"create 2", cg(2), 0},
        {"IPv4 into 1", ap(0x0800, 1), 0},
        {"IPv4 into 1 again", ap(0x0800, 1), 2805},
        {"IPv4 into 2", ap(0x0800, 2), 2806},
        {"IPv4 into 3", ap(0x0800, 3), 2806},
        {"ARP into 3", ap(0x0806, 3), 2803},
        {"remove absent", rp(0x0806, 1), 2807},
        {"remove from 3", rp(0x0800, 3), 2803},
        {"delete 3", dg(3), 2803},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        const std::string before = snapshot();
        err = 0;
        EXPECT_EQ(s.call(), s.code ? -1 : 0);
        EXPECT_EQ(int(err), s.code);
        if (s.code)
            EXPECT_EQ(snapshot(), before);
    }
    // With IPv4 these seven make eight types, the most a group holds, so the next one answers
    // 2804.
    for (int t = 1; t <= 7; t++)
        ASSERT_EQ(tarnfdb_add_prot_to_group(0x9000 + t, 1, &err), 0);
    EXPECT_EQ(tarnfdb_add_prot_to_group(0x9100, 1, &err), -1);
    EXPECT_EQ(err, 2804u);
    ASSERT_EQ(tarnfdb_remove_prot_from_group(0x9003, 1, &err), 0);
    tarnfdb_protgroup_table_t t;
    ASSERT_EQ(tarnfdb_get_protgroup_info(&t, &err), 0);
    EXPECT_EQ(t.count, 2u);
    EXPECT_EQ(t.group[0].nprot, 7);
    // Removal closes the gap: 0x9003 stood at index 3, and 0x9004 has moved into its place.
    EXPECT_EQ(t.group[0].etype[2], 0x9002);
    EXPECT_EQ(t.group[0].etype[3], 0x9004);
    for (int g = 3; g <= 8; g++)
        ASSERT_EQ(tarnfdb_create_protgroup(g, &err), 0);
    EXPECT_EQ(tarnfdb_create_protgroup(9, &err), -1);
    EXPECT_EQ(err, 2801u);

    // A bound group stays; the others close up in their order.
    ports({1});
    create("v", 10);
    ASSERT_EQ(add(10, 1, 0, 0x8100, 1, 5), 0);
    EXPECT_EQ(tarnfdb_delete_protgroup(5, &err), -1);
    EXPECT_EQ(err, 2911u);
    // The seven types still in group 1 do not prevent its deletion; only a binding does.
    ASSERT_EQ(tarnfdb_delete_protgroup(1, &err), 0);
    ASSERT_EQ(tarnfdb_get_protgroup_info(&t, &err), 0);
    EXPECT_EQ(t.count, 7u);
    EXPECT_EQ(t.group[0].group, 2);
    EXPECT_EQ(t.group[6].group, 8);
    EXPECT_EQ(t.group[7].group, 0);
}

// The NP refuses twice: the answer is -1 with code 1, the database keeps the
// change; once is retried.
TEST_F(VlanTest, ProtocolGroupNpFailuresAnswerGeneralButKeepTheChange)
{
    npsim_fault("create_protgroup", 1, NPSIM_FAULT_STATUS);
    EXPECT_EQ(tarnfdb_create_protgroup(1, &err), 0);
    // Two faults use up the first try and the retry.
    npsim_fault("add_prot_to_group", 2, NPSIM_FAULT_CALL);
    EXPECT_EQ(tarnfdb_add_prot_to_group(0x0800, 1, &err), -1);
    EXPECT_EQ(err, 1u);
    EXPECT_EQ(db().hdr().protgroup[0].nprot, 1);
    np_may_differ = true;
}

// VLAN NP failures do not change the answer: the database holds the VLAN.
TEST_F(VlanTest, VlanNpFailuresLeaveTheDatabaseChanged)
{
    npsim_fault("create_vlan", 2, NPSIM_FAULT_STATUS);
    EXPECT_EQ(create("a", 5), 5);
    EXPECT_EQ(npsim_vlan_find(5), nullptr);
    np_may_differ = true;
}

TEST_F(VlanTest, PortDeletionDropsRemainingMemberships)
{
    ports({1, 2});
    create("a", 10);
    create("b", 20);
    ASSERT_EQ(add(10, 1, 0), 0);
    ASSERT_EQ(add(20, 1, 1), 0);
    ASSERT_EQ(add(20, 2, 0), 0);
    EXPECT_EQ(tarnfdb_delete_port(1, &err), -1);
    EXPECT_EQ(err, 1301u);
    // Called directly, because the exported deletion refuses a port that has members' entries, as
    // the 1301 above shows. It must take port 1 out of both VLANs' counts and leave port 2 in VLAN
    // 20.
    drop_port_memberships(db(), port(1));
    EXPECT_EQ(port(1).npv, 0u);
    EXPECT_EQ(port(1).pv_head, NIL);
    EXPECT_EQ(vlan(10).npv, 0u);
    EXPECT_EQ(vlan(10).upv, 0u);
    EXPECT_EQ(vlan(20).npv, 1u);
    EXPECT_EQ(vlan(20).upv, 1u);
    ASSERT_EQ(tarnfdb_delete_port(1, &err), 0);
    np_may_differ = true;  // no NP steps here
}

// ---- frame classification ----------------------------------------------

namespace {

// The four bytes after the two MAC addresses. In a frame without a tag the second field is just
// the start of the payload.
struct Frame {
    uint16_t type;
    uint16_t tci;
};

// Both fields are written high byte first, as on the wire: 0x8100 becomes 0x81, 0x00 at offsets 12
// and 13. The addresses stay zero.
void frame_bytes(const Frame &f, uint8_t out[16])
{
    memset(out, 0, 16);
    out[12] = uint8_t(f.type >> 8);
    out[13] = uint8_t(f.type);
    out[14] = uint8_t(f.tci >> 8);
    out[15] = uint8_t(f.tci);
}

} // namespace

TEST(IngressRules, TableOfFramesAndModes)
{
    constexpr uint16_t T = TARNFDB_PF_TAGGED, U = TARNFDB_PF_UNTAGGED, F = TARNFDB_PF_INGFIL;
    ProtGroupRec groups[2] = {{1, 2, {0x0800, 0x0806}}, {2, 1, {0x86DD}}};
    // The low twelve bits of a tag are the VID and the top three the priority: 0x2007 is VID 7
    // with priority 1, and 0xE000 is VID 0 with priority 7, a priority tag.
    const Frame tagged{0x8100, 0x2007}, prio{0x8100, 0xE000}, plain{0x88CC, 0}, ipv4{0x0800, 0},
        ipv6{0x86DD, 0}, qinq{0x88A8, 0x0009};
    // A VID of 0 means that the frame is not accepted.
    struct Row {
        const char *what;
        uint16_t p_flag;
        uint16_t tagtype;
        Frame frame;
        uint16_t vid;
    } rows[] = {
        {"tagged", T | U, 0x8100, tagged, 7},
        {"tagged, tags not recognised: untagged, PVID", U, 0x8100, tagged, 5},
        {"tagged, tags not recognised nor untagged accepted", 0, 0x8100, tagged, 0},
        {"tagged only, tagged frame", T, 0x8100, tagged, 7},
        {"priority tag takes the PVID", T | U, 0x8100, prio, 5},
        {"priority tag on a tagged-only port", T, 0x8100, prio, 0},
        {"untagged", T | U, 0x8100, plain, 5},
        {"untagged on a tagged-only port", T, 0x8100, plain, 0},
        {"other tag type is untagged", T | U, 0x8100, qinq, 5},
        {"port tag type 88a8", T | U, 0x88A8, qinq, 9},
        {"protocol bound: IPv4", T | U, 0x8100, ipv4, 30},
        {"protocol bound: ARP, second type of group 1", T | U, 0x8100, Frame{0x0806, 0}, 30},
        {"protocol not bound: IPv6 takes the PVID", T | U, 0x8100, ipv6, 5},
        {"protocol on a tagged-only port", T, 0x8100, ipv4, 0},
        {"filter: tagged into a member VLAN", T | U | F, 0x8100, tagged, 7},
        {"filter: tagged into another VLAN", T | U | F, 0x8100, Frame{0x8100, 0x0008}, 0},
        {"filter: PVID not a membership", T | U | F, 0x8100, plain, 0},
        {"filter: protocol VLAN a member", T | U | F, 0x8100, ipv4, 30},
    };
    for (const Row &r : rows) {
        tarnfdb_portpart_t port{};
        port.p_flag = r.p_flag;
        port.tagtype = r.tagtype;
        port.pvid = 5;
        port.npg = 1;
        // Only group 1 is bound, to VLAN 30. Group 2 exists but is not bound here, which is why
        // IPv6 falls back to PVID 5.
        port.pg[0] = {1, 30};
        uint8_t bytes[16];
        frame_bytes(r.frame, bytes);
        // The port counts as a member of VLANs 7 and 30 but not of its PVID 5. Without the filter
        // flag PVID 5 is still given; with it, the same frame gets 0.
        const uint16_t vid = classify_frame(port, groups, bytes, [](uint16_t v) { return v == 7 || v == 30; });
        EXPECT_EQ(vid, r.vid) << r.what;
    }
}

TEST_F(VlanTest, IngressRulesOnTheDatabase)
{
    ports({1});
    create("v", 10);
    uint8_t bytes[16];
    frame_bytes({0x8100, 0x000A}, bytes);
    // A new ether port filters: VID 10 only once it is a member.
    EXPECT_EQ(ingress_rules(db(), 1, bytes), 0);
    ASSERT_EQ(add(10, 1, 1), 0);
    EXPECT_EQ(ingress_rules(db(), 1, bytes), 10);
    EXPECT_EQ(ingress_rules(db(), 2, bytes), 0);  // no such port
    tarnfdb_portpart_t part{};
    // Afterwards the filter is off, while tags are still recognised: VID 11 is accepted below
    // although no such VLAN was created.
    ASSERT_EQ(tarnfdb_set_param_to_port(1, &part, 0, 0, TARNFDB_SP_MODE | TARNFDB_SP_FLAGS_TO_NP,
                                        TARNFDB_PF_INGFIL, &err),
              0);
    frame_bytes({0x8100, 0x000B}, bytes);
    EXPECT_EQ(ingress_rules(db(), 1, bytes), 11);
    // Protocol groups come from the database's table, bindings from the port.
    ASSERT_EQ(tarnfdb_create_protgroup(4, &err), 0);
    ASSERT_EQ(tarnfdb_add_prot_to_group(0x0800, 4, &err), 0);
    create("ip", 20);
    // A protocol binding leaves the PVID at 0, so the 20 below can come only from the binding.
    ASSERT_EQ(add(20, 1, 0, 0x8100, 1, 4), 0);
    frame_bytes({0x0800, 0}, bytes);
    EXPECT_EQ(ingress_rules(db(), 1, bytes), 20);
}
