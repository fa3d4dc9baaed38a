// Forwarding entries of VLANs through the exported operations: static
// entries, the user area, making room, learning with loop detection, aging,
// clearing, per-port deletion and the listings, with the NP commands they
// send. The fixture checks the walker and the NP after every test.
#include <cstring>
#include <string>
#include <vector>

#include "families/fdb.h"
#include "fixture.h"
#include "nplearn.h"
#include "support/syslog_sink.h"

using namespace tarn::db;
using tarn::test::DbTest;
using tarn::test::FakeClock;

namespace {

struct Mac {
    uint8_t b[6];
};
Mac mac(uint8_t last, uint8_t fifth = 0) { return Mac{{0x00, 0x11, 0x22, 0x33, fifth, last}}; }

class FdbTest : public DbTest {
protected:
    uint32_t err = 0;

    // Enabled ether ports 1-4, each a member of `vid` (untagged unless
    // `tag`).
    void ports_in(int vid, std::initializer_list<int> numbers, int tag = 0)
    {
        for (int n : numbers) {
            if (!lookup_port(db().cfg, n)) {
                ASSERT_EQ(tarnfdb_create_port(n, n, 1, &err), 0) << n;
                ASSERT_EQ(tarnfdb_enable_port(n, &err), 0) << n;
            }
            ASSERT_EQ(tarnfdb_add_port_to_vlan(vid, n, tag, 0x8100, 0, 0, &err), 0) << n;
        }
    }
    int vlan(const char *name, int vid)
    {
        int v = vid;
        EXPECT_EQ(tarnfdb_create_vlan(name, &v, &err), 0) << name;
        return v;
    }
    VlanRec &vrec(int vid) { return *lookup_vlan(db().cfg, vid); }
    FilRec *entry(int vid, const Mac &m) { return lookup_fil_by_mac(db(), vrec(vid).fdb, m.b); }

    int create_static(int vid, const Mac &m, int port, uint32_t flag = 0, uint32_t permit = 0)
    {
        err = 0xDEAD;
        return tarnfdb_create_sfil(vid, m.b, port, flag, permit, &err) == 0 ? 0 : int(err);
    }

    // A frame from `src` offered on `port`, as the NP reports it: `entry`
    // is the offset the NP holds for the address (-1 none), `tick` its time.
    int learn(int port, const Mac &src, int32_t entry = -1, uint32_t tick = 0,
              uint16_t type = 0x0800, uint16_t tci = 0)
    {
        uint8_t head[16] = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
        memcpy(head + 6, src.b, 6);
        head[12] = uint8_t(type >> 8);
        head[13] = uint8_t(type);
        head[14] = uint8_t(tci >> 8);
        head[15] = uint8_t(tci);
        npc_learn_ind_t ind;
        npc_learn_fill(&ind, port, np_port(port), tick, entry);
        return tarnfdb_add_dfil_by_learn_ind(desc(), head, &ind);
    }
    // A move of a learned station to `port`, quoting its entry as the NP does.
    int move(int vid, int port, const Mac &src, uint32_t tick)
    {
        FilRec *f = entry(vid, src);
        EXPECT_NE(f, nullptr);
        return learn(port, src, f ? int32_t(db().fil_off(f)) : -1, tick);
    }
    size_t sent(const char *name)
    {
        size_t n = 0;
        for (const std::string &t : trace())
            n += t.rfind(name, 0) == 0 || t.rfind(std::string("  ") + name, 0) == 0;
        return n;
    }
};

// A VLAN "v10" (VID 10) with ports 1-3 untagged in it.
class VlanFdbTest : public FdbTest {
protected:
    void SetUp() override
    {
        FdbTest::SetUp();
        vlan("v10", 10);
        ports_in(10, {1, 2, 3});
        npsim_trace_clear();
    }
};

} // namespace

TEST(FdbBlocks, BucketIsTheByteSumOfTheAddress)
{
    const struct { Mac m; uint32_t bucket; } rows[] = {
        {{{0x00, 0x00, 0x00, 0x00, 0x01, 0x02}}, 3},
        {{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 0xFA},
        {{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, 0},
    };
    for (auto &r : rows)
        EXPECT_EQ(mac_bucket(r.m.b), r.bucket);
}

TEST_F(VlanFdbTest, StaticEntriesAnswerTheirCodes)
{
    const Mac a = mac(1);
    EXPECT_EQ(create_static(10, a, 2, 0x1ff & 0xff), 0);
    EXPECT_EQ(err, 0u) << "the error word is written on success too";
    EXPECT_EQ(last_sent(), "addFDB 0xff 1 0xa 00:11:22:33:00:01 2 " +
                               std::to_string(db().fil_off(entry(10, a))) + " 0 2 -> ok");
    const struct { int vid; Mac m; int port; uint32_t flag; int code; } rows[] = {
        {11, mac(2), 2, 0, 103},          // no such VLAN
        {10, mac(2), 7, 0, 102},          // no such port, not discarding
        {10, a, 3, 0, 2001},              // exists
        {10, mac(3), 7, kFilDiscard, 0},  // a discard entry needs no port
    };
    for (auto &r : rows)
        EXPECT_EQ(create_static(r.vid, r.m, r.port, r.flag), r.code) << int(r.m.b[5]);

    // The descriptor-taking twins do the same on the caller's descriptor.
    err = 1;
    EXPECT_EQ(tarnfdb_create_sfil2(desc(), 10, mac(4).b, 1, 0, 1, &err), 0);
    EXPECT_EQ(err, 0u);
    EXPECT_EQ(tarnfdb_create_sfil2(nullptr, 10, mac(5).b, 1, 0, 0, &err), -1);
    EXPECT_EQ(err, 1u);

    ASSERT_EQ(learn(1, mac(6)), 0);
    const struct { Mac m; uint32_t permit; int code; } deletions[] = {
        {mac(9), 0, 105},   // no such entry
        {mac(4), 0, 2101},  // a system entry, asked as the user's
        {mac(6), 0, 2102},  // a learned entry is not static
        {a, 1, 2101},       // a user entry, asked as the system's
        {a, 0, 0},
    };
    for (auto &d : deletions) {
        err = 0xDEAD;
        tarnfdb_delete_sfil(10, d.m.b, d.permit, &err);
        EXPECT_EQ(int(err), d.code) << int(d.m.b[5]);
    }
    EXPECT_EQ(tarnfdb_delete_sfil2(desc(), 10, mac(4).b, 1, &err), 0);
    EXPECT_EQ(tarnfdb_delete_sfil(11, a.b, 0, &err), -1);
    EXPECT_EQ(err, 103u);
    EXPECT_EQ(vrec(10).fdb.nfil, 2u);  // the discard entry and the learned one
}

TEST_F(VlanFdbTest, AStaticEntryReplacesALearnedOneAndARefusalLeavesNothing)
{
    ASSERT_EQ(learn(1, mac(1)), 0);
    npsim_trace_clear();
    EXPECT_EQ(create_static(10, mac(1), 2), 0);
    const auto t = trace();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "removeFDB 0xa 00:11:22:33:00:01 -> ok");
    EXPECT_EQ(entry(10, mac(1))->fil_type, kFilStatic);
    EXPECT_EQ(vrec(10).fdb.nfil_d, 0u);

    ASSERT_EQ(npsim_fault("addFDB", 1, NPSIM_FAULT_STATUS), 0);
    const uint32_t free_head = db().hdr().fil_free;
    EXPECT_EQ(create_static(10, mac(2), 2), 2002);
    EXPECT_EQ(entry(10, mac(2)), nullptr);
    EXPECT_EQ(db().hdr().fil_free, free_head);
}

TEST_F(VlanFdbTest, TheUserAreaLimitsUserEntriesOnly)
{
    ASSERT_EQ(tarnfdb_set_fdb_userarea(1, &err), 0);
    EXPECT_EQ(db().hdr().fdb_userarea, 1u);
    EXPECT_EQ(create_static(10, mac(1), 1), 0);
    EXPECT_EQ(create_static(10, mac(2), 1), 2002);
    EXPECT_EQ(create_static(10, mac(3), 1, 0, 1), 0);
    EXPECT_EQ(tarnfdb_create_lfil(1, mac(4).b, 4, 0, &err), -1);
    EXPECT_EQ(err, 2002u);
    EXPECT_EQ(learn(2, mac(5)), -1) << "learning stops at the user area too";
    EXPECT_EQ(db().hdr().nfil_usr, 1u);
    EXPECT_EQ(db().hdr().nfil_sys, 1u);
    // Lowering the area removes nothing.
    ASSERT_EQ(tarnfdb_set_fdb_userarea(0, &err), 0);
    EXPECT_EQ(learn(2, mac(5)), 0);
    EXPECT_EQ(db().hdr().nfil_usr, 2u);
}

TEST_F(FdbTest, AFullPoolEvictsExactlyOneLearnedEntry)
{
    // Eight fil records; VLANs 5, 20 and 30 with learned entries.
    int caps[3] = {200, 64, 8};
    ASSERT_EQ(tarnfdb_init(caps), 0);
    ASSERT_EQ(npsim_reset(), 0);
    for (int vid : {30, 5, 20, 40}) {
        char name[8];
        snprintf(name, sizeof name, "v%d", vid);
        vlan(name, vid);
    }
    ports_in(5, {1});
    ports_in(20, {2});
    ports_in(30, {3});
    ports_in(40, {4});
    // One learned entry in VLAN 30, two in VLAN 20, then static ones.
    ASSERT_EQ(learn(3, mac(1)), 0);
    ASSERT_EQ(learn(2, mac(2)), 0);
    ASSERT_EQ(learn(2, mac(3)), 0);
    for (uint8_t i = 10; i < 15; i++)
        ASSERT_EQ(create_static(5, mac(i), 1), 0);
    ASSERT_EQ(db().hdr().fil_free, NIL);
    EXPECT_EQ(learn(1, mac(20)), -1) << "learning never evicts";

    // VLAN 30 holds a learned entry of its own: it goes first.
    npsim_trace_clear();
    EXPECT_EQ(create_static(30, mac(30), 3), 0);
    EXPECT_EQ(vrec(30).fdb.nfil_d, 0u);
    EXPECT_EQ(vrec(20).fdb.nfil_d, 2u);
    EXPECT_EQ(sent("removeFDB 0x1e 00:11:22:33:00:01"), 1u);
    // VLAN 40 holds none: the first VLAN in VID order that does (20, since
    // 5 holds static entries only) gives its first in bucket order.
    EXPECT_EQ(create_static(40, mac(40), 4), 0);
    EXPECT_EQ(vrec(20).fdb.nfil_d, 1u);
    EXPECT_EQ(entry(20, mac(2)), nullptr);
    EXPECT_EQ(tarnfdb_create_lfil(4, mac(41).b, 4, 0, &err), 0);
    EXPECT_EQ(vrec(20).fdb.nfil_d, 0u);
    // Nothing learned is left: nothing is evicted.
    EXPECT_EQ(create_static(40, mac(42), 4), 2002);
    EXPECT_EQ(vrec(5).fdb.nfil, 5u);
}

TEST_F(VlanFdbTest, LearningIgnoresWhatItMustNotLearn)
{
    ASSERT_EQ(create_static(10, mac(7), 3), 0);
    tarnfdb_portpart_t part{};
    ASSERT_EQ(tarnfdb_set_param_to_port(2, &part, 0, 0, TARNFDB_SP_MODE | TARNFDB_SP_FLAGS_TO_NP,
                                        TARNFDB_PF_LEARN, &err), 0);
    ASSERT_EQ(tarnfdb_create_port(5, 4, 1, &err), 0);  // in no VLAN
    const Mac group = {{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}};
    const struct { const char *why; int port; Mac src; uint16_t type, tci; } rows[] = {
        {"group source address", 1, group, 0x0800, 0},
        {"port without the learning bit", 2, mac(1), 0x0800, 0},
        {"no such port", 9, mac(1), 0x0800, 0},
        {"port in no VLAN", 5, mac(1), 0x0800, 0},
        {"tagged into an unknown VLAN", 1, mac(1), 0x8100, 77},
        {"static on another port", 1, mac(7), 0x0800, 0},
    };
    npsim_trace_clear();
    for (auto &r : rows)
        EXPECT_EQ(learn(r.port, r.src, -1, 0, r.type, r.tci), 0) << r.why;
    EXPECT_EQ(trace().size(), 0u);
    EXPECT_EQ(vrec(10).fdb.nfil, 1u);
}

TEST_F(VlanFdbTest, LearningAddsAtTheBucketHeadAndFollowsStations)
{
    FakeClock::now = 5000;
    ASSERT_EQ(learn(1, mac(1), -1, 700), 0);
    FilRec *f = entry(10, mac(1));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->port, 1u);
    EXPECT_EQ(f->fil_type, kFilDynamic);
    EXPECT_EQ(f->last_validate, 700u);
    EXPECT_EQ(f->stamp, 5000u);
    EXPECT_EQ(last_sent(), "addFDB 0x0 1 0xa 00:11:22:33:00:01 1 " +
                               std::to_string(db().fil_off(f)) + " 0 1 -> ok");
    // In one bucket (the same byte sum) a static entry goes to the tail and
    // a learned one to the head.
    const Mac static_one = mac(0, 1), learned_two = {{0x00, 0x11, 0x22, 0x32, 0x00, 0x02}};
    ASSERT_EQ(create_static(10, static_one, 2), 0);
    ASSERT_EQ(learn(2, learned_two), 0);
    std::vector<FilRec *> chain;
    for (FilRec *c = db().fil(vrec(10).fdb.bucket[mac_bucket(mac(1).b)]); c; c = db().fil(c->next))
        chain.push_back(c);
    EXPECT_EQ(chain, (std::vector<FilRec *>{entry(10, learned_two), entry(10, mac(1)),
                                             entry(10, static_one)}));

    // Indications that do not show a move change nothing.
    const uint32_t off = db().fil_off(entry(10, mac(1)));
    npsim_trace_clear();
    EXPECT_EQ(learn(1, mac(1), int32_t(off)), 0);      // the same port
    EXPECT_EQ(learn(3, mac(1), int32_t(off) + 44), 0); // another entry's offset
    EXPECT_EQ(learn(3, mac(1), -1), 0);                // the NP knows none
    EXPECT_EQ(trace().size(), 0u);
    // A move: the entry is removed and learned again on the new port.
    EXPECT_EQ(move(10, 3, mac(1), 800), 0);
    EXPECT_EQ(entry(10, mac(1))->port, 3u);
    EXPECT_EQ(sent("removeFDB"), 1u);
    EXPECT_EQ(vrec(10).fdb.nfil_d, 2u);
}

TEST_F(VlanFdbTest, ALearnLimitCountsEntriesOfEveryKind)
{
    ASSERT_EQ(tarnfdb_set_vlan_learninglimit(10, 2, &err), 0);
    ASSERT_EQ(create_static(10, mac(1), 1), 0);
    ASSERT_EQ(learn(2, mac(2)), 0);
    EXPECT_EQ(learn(2, mac(3)), 0);
    EXPECT_EQ(entry(10, mac(3)), nullptr);
    EXPECT_EQ(vrec(10).fdb.nfil, 2u);
}

TEST_F(VlanFdbTest, TheNpRefusingALearnedEntryLeavesNothing)
{
    ASSERT_EQ(npsim_fault("addFDB", 1, NPSIM_FAULT_CALL), 0);
    EXPECT_EQ(learn(1, mac(1)), -1);
    EXPECT_EQ(vrec(10).fdb.nfil, 0u);
    EXPECT_EQ(learn(1, mac(1)), 0);
    EXPECT_EQ(vrec(10).fdb.nfil, 1u);
}

TEST_F(VlanFdbTest, LoopDetectionReportsBurstsAndBlocks)
{
    tarn::test::SyslogSink log;
    ASSERT_TRUE(log.ok()) << log.error();
    ASSERT_EQ(learn(1, mac(0xAB)), 0);
    // Without the VLAN's flag a move is not reported.
    ASSERT_EQ(move(10, 2, mac(0xAB), 100), 0);
    ASSERT_EQ(tarnfdb_set_vlan_sld(10, 1, &err), 0);

    // Four moves within 3 time units: three reports.
    const int ports[] = {1, 2, 1, 2};
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(move(10, ports[i], mac(0xAB), 200 + uint32_t(i)), 0);
    const std::string line12 =
        "<172>simple_loop_detection:LOOP ? (00:11:22:33:00:ab)(2->1)(VLAN \"v10\")";
    const std::string line21 =
        "<172>simple_loop_detection:LOOP ? (00:11:22:33:00:ab)(1->2)(VLAN \"v10\")";
    EXPECT_EQ(log.take_texts(), (std::vector<std::string>{line12, line21, line12}));
    EXPECT_EQ(vrec(10).sld_msgcnt, 3u);

    // A port with the breaker on is blocked, and that is reported even now.
    tarnfdb_portpart_t part{};
    ASSERT_EQ(tarnfdb_set_param_to_port(1, &part, 0, 1, TARNFDB_SP_SLDBKR, 0, &err), 0);
    ASSERT_EQ(move(10, 1, mac(0xAB), 204), 0);
    EXPECT_EQ(log.take_texts(), std::vector<std::string>{line12});
    PortRec &p1 = *lookup_port(db().cfg, 1);
    EXPECT_EQ(p1.sldbkr_state, 2u);
    EXPECT_EQ(p1.part.p_flag & 0x7, 0);
    // The blocked port lost its learning bit and with it its learned entry.
    EXPECT_EQ(entry(10, mac(0xAB)), nullptr);
    // More than 3 units later a report is allowed again.
    ASSERT_EQ(learn(3, mac(0xAB), -1, 300), 0);
    ASSERT_EQ(move(10, 2, mac(0xAB), 300), 0);
    EXPECT_EQ(log.take_texts().size(), 1u);
    EXPECT_EQ(vrec(10).sld_msgcnt, 1u);
}

TEST_F(VlanFdbTest, AgingAsksTheNpAboutEntriesPastTheirAgingTime)
{
    // Port aging 300 s: entries stamped 301 s ago are asked about.
    FakeClock::now = 10000;
    for (uint8_t i = 1; i <= 4; i++)
        ASSERT_EQ(learn(1, mac(i)), 0);
    for (uint8_t i = 1; i <= 4; i++)
        entry(10, mac(i))->stamp = 10000 - 301;
    entry(10, mac(4))->stamp = 10000 - 300;  // not past it: not asked
    npsim_clock_advance(400000);
    const uint32_t np_now = npsim_clock();
    const struct { uint8_t m; uint32_t idle; } hits[] = {{1, 200000}, {2, 300001}, {3, 300000}};
    for (auto &h : hits)
        ASSERT_EQ(npsim_fdb_set_hit(10, mac(h.m).b, np_now - h.idle), 0);
    npsim_trace_clear();
    EXPECT_EQ(tarnfdb_do_aging(desc()), 0);
    EXPECT_EQ(sent("findFDB"), 3u);
    EXPECT_EQ(entry(10, mac(1))->stamp, 10000u - 200);
    EXPECT_EQ(entry(10, mac(1))->last_validate, np_now - 200000);
    EXPECT_EQ(entry(10, mac(2)), nullptr);
    EXPECT_EQ(entry(10, mac(3))->stamp, 10000u - 300);
    EXPECT_EQ(vrec(10).fdb.nfil_d, 3u);

    // A failed query leaves the entry for the next pass.
    entry(10, mac(1))->stamp = 0;
    ASSERT_EQ(npsim_fault("findFDB", -1, NPSIM_FAULT_STATUS), 0);
    EXPECT_EQ(tarnfdb_do_aging(desc()), 0);
    EXPECT_EQ(entry(10, mac(1))->stamp, 0u);
    ASSERT_EQ(npsim_fault("findFDB", 0, NPSIM_FAULT_STATUS), 0);
    EXPECT_EQ(tarnfdb_do_aging(nullptr), 0);
}

TEST_F(FdbTest, ClearingJoinsFortyRemovalsAndPausesAfterTenSets)
{
    vlan("a", 10);
    vlan("b", 20);
    ports_in(10, {1, 2});
    ports_in(20, {3});
    for (int i = 0; i < 85; i++)
        ASSERT_EQ(learn(1 + i % 2, mac(uint8_t(i), uint8_t(i / 7))), 0);
    ASSERT_EQ(create_static(10, mac(1, 0x40), 1), 0);
    for (int i = 0; i < 401; i++)
        ASSERT_EQ(learn(3, mac(uint8_t(i), uint8_t(0x80 + i / 256))), 0);

    npsim_trace_clear();
    EXPECT_EQ(tarnfdb_clear_fdb_vlan(10), 0);
    std::vector<std::string> joints;
    for (const std::string &t : trace())
        if (t.rfind("joint", 0) == 0)
            joints.push_back(t);
    EXPECT_EQ(joints, (std::vector<std::string>{"joint 40 -> ok", "joint 40 -> ok", "joint 5 -> ok"}));
    EXPECT_EQ(vrec(10).fdb.nfil, 1u) << "the static entry stays";
    EXPECT_EQ(FakeClock::paused, 0u);
    EXPECT_EQ(tarnfdb_clear_fdb_vlan(99), -1);

    // 401 entries: ten sets, a pause, then the eleventh set.
    EXPECT_EQ(tarnfdb_clear_fdb(), 0);
    EXPECT_EQ(vrec(20).fdb.nfil, 0u);
    EXPECT_EQ(FakeClock::paused, 1u);
    EXPECT_EQ(sent("joint 1 "), 1u);
}

TEST_F(FdbTest, PerPortDeletionTakesThatPortsStaticEntriesInEveryVlan)
{
    vlan("a", 10);
    vlan("b", 20);
    ports_in(10, {1, 2});
    ports_in(20, {1}, 1);
    ASSERT_EQ(create_static(10, mac(1), 1), 0);
    ASSERT_EQ(create_static(10, mac(2), 2), 0);
    ASSERT_EQ(create_static(20, mac(3), 1, 0, 1), 0);
    ASSERT_EQ(learn(1, mac(4)), 0);
    EXPECT_EQ(tarnfdb_delete_sfil_select_port(1, &err), 0);
    EXPECT_EQ(vrec(10).fdb.nfil, 2u);
    EXPECT_EQ(vrec(20).fdb.nfil, 0u);
    EXPECT_EQ(tarnfdb_delete_sfil_select_port(77, &err), 0) << "any port number";
    EXPECT_EQ(tarnfdb_delete_sfil_select_port2(desc(), 2), 0);
    EXPECT_EQ(tarnfdb_delete_sfil_select_port2(nullptr, 2), -1);
    EXPECT_EQ(vrec(10).fdb.nfil, 1u);
}

TEST_F(VlanFdbTest, ListingsGoOnFromTheCursorAndListOneType)
{
    FakeClock::now = 2000;
    // Buckets 0x66+1, 0x66+2 (two entries), 0x66+3; one static between.
    ASSERT_EQ(learn(1, mac(1)), 0);
    ASSERT_EQ(learn(2, mac(2)), 0);
    ASSERT_EQ(learn(2, mac(1, 1)), 0);
    ASSERT_EQ(create_static(10, mac(3), 0, kFilDiscard), 0);
    ASSERT_EQ(learn(3, mac(4)), 0);
    entry(10, mac(4))->stamp = 2500;  // in the future: age 0
    entry(10, mac(1))->stamp = 1990;

    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(2, sizeof(tarnfdb_filinfo_t));
    ASSERT_NE(rb, nullptr);
    auto *el = static_cast<tarnfdb_filinfo_t *>(rb->first);
    tarnfdb_filcursor_t cur{};
    std::vector<int> seen;
    int rc;
    do {
        rc = tarnfdb_get_all_dfil(10, &cur, rb);
        ASSERT_GE(rc, 0);
        EXPECT_EQ(rb->total, 5u);
        for (uint32_t i = 0; i < rb->filled; i++) {
            seen.push_back(el[i].mac[4] << 8 | el[i].mac[5]);
            EXPECT_EQ(el[i].bucket, mac_bucket(el[i].mac));
            EXPECT_EQ(el[i].port, entry(10, Mac{{el[i].mac[0], el[i].mac[1], el[i].mac[2],
                                                el[i].mac[3], el[i].mac[4], el[i].mac[5]}})->port);
            if (el[i].mac[5] == 1 && el[i].mac[4] == 0)
                EXPECT_EQ(el[i].age, 10u);
            if (el[i].mac[5] == 4)
                EXPECT_EQ(el[i].age, 0u);
        }
    } while (rc == 1);
    // Bucket order; within bucket 0x68 the later learned entry first.
    EXPECT_EQ(seen, (std::vector<int>{0x0001, 0x0101, 0x0002, 0x0004}));
    EXPECT_EQ(cur.count, 2u);

    tarnfdb_filcursor_t scur{};
    EXPECT_EQ(tarnfdb_get_all_sfil(10, &scur, rb), 0);
    ASSERT_EQ(rb->filled, 1u);
    EXPECT_EQ(el[0].port, 0u) << "a discard entry shows no port";
    EXPECT_EQ(el[0].fil_flag, kFilDiscard);

    // A cursor whose entry has gone, a small element, an unknown VLAN.
    tarnfdb_filcursor_t gone{1, {0x00, 0x11, 0x22, 0x33, 0x00, 0x09}};
    EXPECT_EQ(tarnfdb_get_all_dfil(10, &gone, rb), -1);
    EXPECT_EQ(tarnfdb_get_all_dfil(11, &scur, rb), -1);
    tarnfdb_ropebuf_t *small = tarnfdb_alloc_ropebuf(2, 16);
    tarnfdb_filcursor_t fresh{};
    EXPECT_EQ(tarnfdb_get_all_sfil(10, &fresh, small), -1);
    tarnfdb_free_ropebuf(small);
    tarnfdb_free_ropebuf(rb);
}
