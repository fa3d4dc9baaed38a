// The building blocks of the later families (VLANs and memberships, streams
// and queues, profiles and lines) over the generic list, checked by the
// integrity walker, which must also see each kind of damage.
#include <cstring>

#include "families/fdb.h"
#include "fixture.h"

using namespace tarn::db;
using tarn::test::DbTest;

namespace {

class BlocksTest : public DbTest {
protected:
    uint8_t *cfg() { return db().cfg; }

    VlanRec *vlan(uint16_t vid, const char *name)
    {
        VlanRec *v = alloc_vlan(cfg());
        v->vid = vid;
        strncpy(v->name, name, sizeof v->name - 1);
        init_fdb(v->fdb, vid, kFdbKindVlan);
        enQ_vlan(cfg(), v);
        index_vlan(cfg(), v);
        hAdd_vlan_by_vlanname(cfg(), v);
        db().hdr().nvlan++;
        np_may_differ = true;  // built from blocks: the NP never hears of it
        return v;
    }

    PvRec *join(VlanRec *v, PortRec *p)
    {
        PvRec *pv = alloc_pv(cfg(), v);
        pv->vid = v->vid;
        pv->port = p->port_id;
        pv->pv_flag = 0x01;  // tagged, so no untagged count moves
        pv->tagtype = 0x8100;
        enQ_pv(cfg(), v, pv);
        enQ_pv_in_a_port(cfg(), p, pv);
        v->npv++;
        p->npv++;
        return pv;
    }

    PortRec *port(int n)
    {
        uint32_t err;
        EXPECT_EQ(tarnfdb_create_port(n, 0, 2, &err), 0);
        return lookup_port(cfg(), n);
    }
};

} // namespace

TEST_F(BlocksTest, MembershipsFromBothSides)
{
    PortRec *p5 = port(5), *p101 = port(101);
    VlanRec *office = vlan(10, "office"), *lab = vlan(3, "lab");
    PvRec *a = join(office, p101);
    join(office, p5);
    join(lab, p101);
    EXPECT_EQ(integrity(), "");
    EXPECT_EQ(lookup_vlan_by_vlanname(cfg(), "office"), office);
    EXPECT_EQ(lookup_vlan_by_vlanname(cfg(), "offic"), nullptr);
    EXPECT_EQ(lookup_pv_by_port_in_a_vlan(cfg(), office, 101), a);
    EXPECT_EQ(lookup_pv_by_vlan_in_a_port(cfg(), p101, 10), a);
    // The VLAN's list ascends by port, the port's by VID.
    EXPECT_EQ(PvVlanList::at(cfg(), office->pv_head)->port, 5);
    EXPECT_EQ(PvPortList::at(cfg(), p101->pv_head)->vid, 3);
    EXPECT_EQ(search_free_DOT1QVID(cfg()), 1);

    // Damage the walker must see: a membership missing from its port's list.
    deQ_pv_in_a_port(cfg(), p101, a);
    EXPECT_NE(integrity().find("port"), std::string::npos) << integrity();
    enQ_pv_in_a_port(cfg(), p101, a);
    // A VLAN in the wrong name bucket.
    hRem_vlan_by_vlanname(cfg(), lab);
    VlanHashList::push_head(cfg(), db().hdr().name_hash[(name_hash("lab", 256) + 1) % 256], lab);
    EXPECT_NE(integrity().find("name bucket"), std::string::npos) << integrity();
    VlanHashList::unlink(cfg(), db().hdr().name_hash[(name_hash("lab", 256) + 1) % 256], lab);
    hAdd_vlan_by_vlanname(cfg(), lab);
    EXPECT_EQ(integrity(), "");

    // Leaving: memberships back to their VLAN's pool.
    for (VlanRec *v : {office, lab})
        while (PvRec *pv = PvVlanList::at(cfg(), v->pv_head)) {
            PortRec *p = lookup_port(cfg(), pv->port);
            deQ_pv(cfg(), v, pv);
            deQ_pv_in_a_port(cfg(), p, pv);
            free_pv(cfg(), v, pv);
            v->npv--;
            p->npv--;
        }
    EXPECT_EQ(integrity(), "");
}

TEST_F(BlocksTest, StreamsQueuesAndTheirLists)
{
    PortRec *p1 = port(1);
    StreamRec *s = alloc_stream(cfg());
    s->streamno = 2;
    s->portno = 1;
    enQ_stream(cfg(), s);
    index_stream(cfg(), s);
    enQ_stream_to_port(cfg(), p1, s);
    db().hdr().nstream++;
    QueueRec *q[2];
    const uint16_t nums[2] = {2 * 8 + 5, 2 * 8 + 3};
    for (int i = 0; i < 2; i++) {
        q[i] = alloc_queue(cfg());
        q[i]->queueno = nums[i];
        q[i]->stream = 2;
        q[i]->cls = uint8_t(nums[i] % 8);
        enQ_queue(cfg(), q[i]);
        index_queue(cfg(), q[i]);
        enQ_queue_to_stream(cfg(), s, q[i]);
        db().hdr().nqueue++;
    }
    EXPECT_EQ(integrity(), "");
    EXPECT_EQ(lookup_queue_in_stream(cfg(), s, 2 * 8 + 3), q[1]);
    EXPECT_EQ(lookup_queue_in_stream(cfg(), s, 2 * 8 + 4), nullptr);
    // A queue hanging on the wrong class.
    q[1]->cls = 4;
    EXPECT_NE(integrity().find("queue list"), std::string::npos) << integrity();
    q[1]->cls = 3;
    // A stream on the wrong port's list.
    s->portno = 7;
    EXPECT_NE(integrity().find("stream list"), std::string::npos) << integrity();
    s->portno = 1;
    EXPECT_EQ(integrity(), "");
}

TEST_F(BlocksTest, ProfileLinesKeepTheirOrderAndNumbers)
{
    ClassifyRec *c = alloc_classify(cfg());
    c->number = 7;
    c->nlines = 0;
    enQ_classify(cfg(), c);
    index_classify(cfg(), c);
    // Lines tagged by their first text byte; add as 0 (append), 1 (front),
    // 2 (before the second), 9 (beyond the count: append).
    const struct { uint32_t k; char tag; } adds[] = {{0, 'a'}, {0, 'b'}, {1, 'c'}, {2, 'd'}, {9, 'e'}};
    for (auto add : adds) {
        ActionRec *a = alloc_action(cfg());
        ASSERT_NE(a, nullptr);
        memset(a->text, 0, sizeof a->text);
        a->text[0] = uint8_t(add.tag);
        enQ_action(cfg(), c, a, add.k);
    }
    auto order = [&] {
        std::string o;
        ActionList::for_each(cfg(), c->action_head, [&](ActionRec &a) {
            o += char(a.text[0]);
            o += char('0' + a.line);
        });
        return o;
    };
    EXPECT_EQ(order(), "c1d2a3b4e5");
    EXPECT_EQ(c->nlines, 5u);
    EXPECT_EQ(integrity(), "");
    ActionRec *second = lookup_action(cfg(), c, 2);
    deQ_action(cfg(), c, second);
    free_action(cfg(), second);
    EXPECT_EQ(order(), "c1a2b3e4");
    EXPECT_EQ(integrity(), "");
    // A line lost from its profile is found on no list.
    ActionRec *first = lookup_action(cfg(), c, 1);
    ActionList::unlink(cfg(), c->action_head, first);
    renumber_actions(cfg(), c);
    EXPECT_NE(integrity().find("on no list"), std::string::npos) << integrity();
    free_action(cfg(), first);
    EXPECT_EQ(integrity(), "");
}

// Keys that hash alike share one chain: each is still found, listed once
// and removed alone.
TEST_F(BlocksTest, CollidingNamesShareOneChain)
{
    const char *names[] = {"ad", "bc", "cb", "da"}; // equal byte sums
    VlanRec *v[4];
    for (int i = 0; i < 4; i++) {
        v[i] = vlan(uint16_t(10 + i), names[i]);
        ASSERT_EQ(name_hash(names[i], kNameBuckets), name_hash(names[0], kNameBuckets));
    }
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(lookup_vlan_by_vlanname(cfg(), names[i]), v[i]) << names[i];
    EXPECT_EQ(name_hash("Zk", kNameBuckets), name_hash(names[0], kNameBuckets));
    EXPECT_EQ(lookup_vlan_by_vlanname(cfg(), "Zk"), nullptr); // same chain, no such name
    for (int gone : {1, 3, 0}) { // middle, head, tail of the chain
        hRem_vlan_by_vlanname(cfg(), v[gone]);
        EXPECT_EQ(lookup_vlan_by_vlanname(cfg(), names[gone]), nullptr);
        for (int i = 0; i < 4; i++) {
            if (i != gone) {
                EXPECT_EQ(lookup_vlan_by_vlanname(cfg(), names[i]), v[i]);
            }
        }
        hAdd_vlan_by_vlanname(cfg(), v[gone]);
        EXPECT_EQ(integrity(), "") << names[gone];
    }
}

TEST_F(BlocksTest, CollidingAddressesShareOneBucket)
{
    PortRec *p = port(5);
    const uint8_t macs[5][6] = {{2, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0},
                                {0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 2}};
    uint32_t err;
    for (const auto &m : macs) {
        ASSERT_EQ(mac_bucket(m), 2u);
        ASSERT_EQ(tarnfdb_create_lfil(5, m, 0, 0, &err), 0);
    }
    // A listing one element at a time resumes inside the chain, in the
    // order the entries were added.
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(1, sizeof(tarnfdb_filinfo_t));
    tarnfdb_filcursor_t cur{};
    int listed = 0, rc;
    do {
        rc = tarnfdb_get_all_lfil(5, &cur, rb);
        ASSERT_GE(rc, 0);
        if (rb->filled) {
            const auto *e = static_cast<tarnfdb_filinfo_t *>(rb->first);
            EXPECT_EQ(memcmp(e->mac, macs[listed++], 6), 0);
        }
    } while (rc == 1 && listed < 10);
    EXPECT_EQ(listed, 5);
    tarnfdb_free_ropebuf(rb);
    // Removing one from the middle, the head and the tail leaves the others.
    for (int gone : {2, 0, 4}) {
        ASSERT_EQ(tarnfdb_delete_lfil(5, macs[gone], 0, &err), 0);
        EXPECT_EQ(lookup_fil_by_mac(db(), p->fdb, macs[gone]), nullptr);
    }
    for (int kept : {1, 3})
        EXPECT_NE(lookup_fil_by_mac(db(), p->fdb, macs[kept]), nullptr);
    EXPECT_EQ(p->fdb.nfil, 2u);
}
