/*
 * tarnconfig end to end: rows of {words, exact standard output} run through
 * the real program from $TARN_BIN, by the golden-row driver, against a
 * database that tarninit created; each run exits 0 and writes nothing to
 * standard error. The database, the link table, the
 * registry and the posted events are checked after the port commands.
 */
#include "capture.h"
#include "eventpost.h"
#include "support/event_receiver.h"
#include "support/golden.h"
#include "support/learning.h"
#include "support/program.h"
#include "tarnfdb.h"
#include "tarnfdb_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string env(const char *name)
{
    const char *v = getenv(name);
    return v ? v : "";
}

using tarn::test::Result;
using tarn::test::run_program;

std::string usage_text()
{
    std::ifstream f(env("TARN_SRC") + "/bridge/tools/tarnconfig/tests/usage.golden", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

/* A sentence and its exact answer; every sentence exits 0 and writes
 * nothing to standard error. */
struct Row {
    std::vector<std::string> words;
    std::string out;
};

/* Every run exits 0 and writes nothing on standard error; the answer is the
 * whole result. */
void run_rows(const std::vector<Row> &rows)
{
    std::vector<tarn::test::GoldenRow> golden;
    for (const Row &row : rows)
        golden.push_back({row.words, 0, row.out, ""});
    tarn::test::run_golden("tarnconfig", golden);
}

uint32_t u32_at(const EventRecord &e, size_t offset)
{
    uint32_t v;
    memcpy(&v, reinterpret_cast<const uint8_t *>(&e) + offset, sizeof v);
    return v;
}

const std::vector<std::string> kCreate5{"create", "port", "5", "npport", "1", "portType", "ether"};

class Golden : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(env("TARN_BIN").empty());
        Result init = run_program("tarninit", {});
        ASSERT_EQ(init.status, 0);
        ASSERT_EQ(init.out, "");
    }

    // Whatever the sentences did, the database's invariants hold.
    void TearDown() override
    {
        char msg[256];
        EXPECT_EQ(tarnfdb_check_integrity(msg, sizeof msg), 0) << msg;
    }
};

TEST_F(Golden, GrammarErrors)
{
    const std::string u = usage_text();
    ASSERT_EQ(std::count(u.begin(), u.end(), '\n'), 68);
    run_rows({
        {{}, u},
        {{"create"}, u},
        {{"frobnicate", "port", "1"}, u},
        {{"create", "frob", "1"}, u},
        {{"show", "vlan", "1"}, u},
        {{"set", "port", "5"}, u},
        {{"set", "frob", "5", "x"}, u},
        {{"create", "port", "5", "npport", "1", "portType"}, u},
        {{"create", "port", "5", "npport", "1", "portType", "wire"}, u},
        {{"create", "port", "x", "npport", "1", "portType", "ether"}, u},
        {{"create", "port", "5", "npport", "y", "portType", "ether"}, u},
        {{"create", "port", "5", "npport", "1", "porttype", "ether"}, u},
        {{"delete", "port"}, u},
        {{"delete", "port", "x"}, u},
        {{"create", "port", "5", "npport", "1", "portType", "ether", "extra"}, "no more argument\n"},
        {{"delete", "port", "5", "extra"}, "no more argument\n"},
        /* ... and nothing was created. */
        {{"delete", "port", "5"}, ng(102, "port 5 does not exist.")},
    });
}

TEST_F(Golden, CreateAndDeletePort)
{
    tarn::test::EventReceiver events;
    ASSERT_TRUE(events.ok());

    /* The third word is not examined. */
    run_rows({{{"create", "port", "5", "foo", "1", "portType", "ether"}, kOk}});

    /* Sixteen discard entries owned by the system, for 01:80:C2:00:00:00-0F. */
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(32, sizeof(tarnfdb_filinfo_t));
    ASSERT_NE(rb, nullptr);
    tarnfdb_filcursor_t cursor{};
    tarnfdb_get_all_lfil(5, &cursor, rb);
    EXPECT_EQ(rb->total, 16u);
    ASSERT_EQ(rb->filled, 16u);
    std::vector<int> last_bytes;
    auto *entry = static_cast<const tarnfdb_filinfo_t *>(rb->first);
    for (uint32_t i = 0; i < rb->filled; ++i) {
        const auto &e = entry[i];
        EXPECT_EQ((std::array<uint8_t, 5>{e.mac[0], e.mac[1], e.mac[2], e.mac[3], e.mac[4]}),
                  (std::array<uint8_t, 5>{0x01, 0x80, 0xC2, 0x00, 0x00}));
        EXPECT_EQ(e.fil_flag, 4);
        EXPECT_EQ(e.fil_permit, 1);
        last_bytes.push_back(e.mac[5]);
    }
    tarnfdb_free_ropebuf(rb);
    std::sort(last_bytes.begin(), last_bytes.end());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(last_bytes[static_cast<size_t>(i)], i);

    /* One bridge-port event: created, type ether. */
    auto posted = events.take_all();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].evID, 0x0101);
    EXPECT_EQ(posted[0].flags, 0);
    EXPECT_EQ(posted[0].dataID, 0x0101);
    EXPECT_EQ(u32_at(posted[0], 12), 5u);
    EXPECT_EQ(u32_at(posted[0], 16), 1u);

    /* The link table and the registry, through their own show tools. */
    EXPECT_EQ(run_program("linktabshow", {"calls"}).out, "create_port 5 1 1\n");
    EXPECT_EQ(run_program("vigilshow", {}).out, "port 5 1\n");

    run_rows({
        {kCreate5, ng(1202, "port 5 already exists.")},
        /* Ethernet port 1 is taken by port 5. */
        {{"create", "port", "6", "npport", "1", "portType", "ether"}, ng(1203, "cannot create port 6.")},
        {{"delete", "port", "7"}, ng(102, "port 7 does not exist.")},
        {{"create", "port", "120", "npport", "3", "portType", "vif"}, kOk},
        {{"create", "port", "50", "npport", "0", "portType", "none"}, kOk},
    });
    /* Port 120 has link-table kind 2 and no NP port; port 50 has no entry. */
    EXPECT_EQ(run_program("linktabshow", {"calls"}).out, "create_port 5 1 1\ncreate_port 120 2 0\n");
    EXPECT_EQ(run_program("vigilshow", {}).out, "port 5 1\nport 120 2\nport 50 0\n");

    run_rows({
        {{"delete", "port", "120"}, kOk},
        {{"delete", "port", "50"}, kOk},
    });
    events.take_all();

    run_rows({{{"delete", "port", "5"}, kOk}});
    posted = events.take_all();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].evID, 0x0102);
    EXPECT_EQ(u32_at(posted[0], 12), 5u);
    EXPECT_EQ(u32_at(posted[0], 16), 0xffffffffu);
    EXPECT_EQ(run_program("linktabshow", {"calls"}).out,
              "create_port 5 1 1\ncreate_port 120 2 0\ndelete_port 120 2\ndelete_port 5 1\n");
    EXPECT_EQ(run_program("vigilshow", {}).out, "");

    run_rows({
        {{"delete", "port", "5"}, ng(102, "port 5 does not exist.")},
        /* The port's reserved entries went with it: it can be created again. */
        {kCreate5, kOk},
    });
}

/* VLANs end to end: the database, the link table, the registry and the
 * events; a name that is outside input stays well-formed in the answers. */
TEST_F(Golden, VlansAndMemberships)
{
    const std::string name = "o<f&\"c\xff";  /* '<', '&', '"' and a byte that is no UTF-8 */
    const std::string shown = "o&lt;f&amp;\"c?";
    run_rows({
        {kCreate5, kOk},
        {{"create", "port", "101", "npport", "0", "portType", "vif"}, kOk},
        {{"create", "vlan", name}, kOk},
        {{"create", "vlan", "voice", "vid", "20"}, kOk},
        {{"create", "vlan", "host", "vid", "4096"}, kOk},
        {{"create", "protgroup", "1"}, kOk},
        {{"add", "protocol", "0800", "to", "protgroup", "1"}, kOk},
    });
    tarn::test::EventReceiver events;
    ASSERT_TRUE(events.ok());
    run_rows({
        {{"add", "port", "5", "to", "vlan", name, "tag", "off"}, kOk},
        {{"add", "port", "5", "to", "vlan", "voice", "tag", "on", "tagtype", "88a8"}, kOk},
        {{"add", "port", "101", "to", "vlan", "host", "tag", "off"}, kOk},
        {{"add", "port", "5", "to", "vlan", "voice", "tag", "on"}, ng(1603, "port 5 already belongs to VLAN \"voice\".")},
        {{"add", "port", "5", "to", "vlan", "host", "tag", "off"}, ng(1614, "port 5 already belongs to VLAN as untagged port.")},
        {{"add", "port", "101", "to", "vlan", "host", "tag", "on"},
         ng(309, "VLAN \"host\" has local VLAN id(4096-8191), can't specify tag \"on\".")},
        {{"add", "protocol", "0800", "to", "protgroup", "2"}, ng(2806, "protocol 0800 already exists in other group.")},
        {{"delete", "vlan", name}, ng(1501, "some port belongs to VLAN \"" + shown + "\" yet.")},
        {{"create", "vlan", name}, ng(1401, "VLAN \"" + shown + "\" already exists.")},
        {{"delete", "port", "5"}, ng(1301, "port 5 belongs to vlan yet.")},
    });
    int vid = 0;
    uint32_t err = 0;
    ASSERT_EQ(tarnfdb_get_vid(name.c_str(), &vid, &err), 0);
    EXPECT_EQ(vid, 1);
    tarnfdb_vlaninfo_t info;
    ASSERT_EQ(tarnfdb_get_vlan_info(1, &info), 0);
    EXPECT_EQ(info.npv, 1u);
    EXPECT_EQ(info.npvid, 1u);
    EXPECT_EQ(info.pvid_port[0], 5u);
    ASSERT_EQ(tarnfdb_get_vlan_info(20, &info), 0);
    EXPECT_EQ(info.member[0].tagtype, 0x88A8u);

    auto posted = events.take_all();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].evID, 0x0401);
    EXPECT_EQ(u32_at(posted[0], 12), 5u);
    EXPECT_EQ(run_program("vigilshow", {}).out,
              "port 5 1\nport 101 2\nvlan " + name + " 1\nvlan voice 20\nvlan host 4096\nportvlan 5/" + name +
                  " -1\nportvlan 5/voice -1\nportvlan 101/host -1\n");

    run_rows({
        {{"remove", "port", "5", "from", "vlan", name}, kOk},
        {{"remove", "port", "5", "from", "vlan", name}, ng(1701, "port 5 does not belong to VLAN \"" + shown + "\".")},
        {{"remove", "port", "5", "from", "vlan", "voice"}, kOk},
        {{"delete", "vlan", name}, kOk},
        {{"delete", "vlan", name}, ng(103, "VLAN \"" + shown + "\" does not exist.")},
        {{"delete", "port", "5"}, kOk},
    });
    posted = events.take_all();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[0].evID, 0x0402);
    const std::string calls = run_program("linktabshow", {"calls"}).out;
    const std::string tail = "create_port 5 1 1\ncreate_port 101 2 0\nadd_port_vlan 5 1 1\nadd_port_vlan 5 1 20\n"
                             "add_port_vlan 101 2 4096\nrm_port_vlan 5 1 1\nrm_port_vlan 5 1 20\ndelete_port 5 1\n";
    ASSERT_GE(calls.size(), tail.size());
    EXPECT_EQ(calls.substr(calls.size() - tail.size()), tail);
    EXPECT_EQ(run_program("vigilshow", {}).out, "port 101 2\nvlan voice 20\nvlan host 4096\nportvlan 101/host -1\n");

    run_rows({
        {{"remove", "port", "101", "from", "vlan", "host"}, kOk},
        {{"delete", "vlan", "voice"}, kOk},
        {{"delete", "vlan", "host"}, kOk},
        {{"delete", "port", "101"}, kOk},
        {{"delete", "protgroup", "1"}, kOk},
    });
    EXPECT_EQ(run_program("vigilshow", {}).out, "");
}

/* Static, local and learned entries: the database holds what the answers
 * say, and no side party hears of them. */
TEST_F(Golden, ForwardingEntries)
{
    const std::string mac = "00:11:22:33:44:55";
    run_rows({
        {kCreate5, kOk},
        {{"create", "vlan", "v1", "vid", "10"}, kOk},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "off"}, kOk},
    });
    // Two stations learned on port 5, as the learner hands them over.
    tarnfdb_desc_t *d = tarnfdb_open_descriptor();
    ASSERT_NE(d, nullptr);
    for (uint8_t last : {1, 2}) {
        const uint8_t station[6] = {0x02, 0, 0, 0, 0, last};
        ASSERT_EQ(tarn::test::learn_station(d, 5, station), 0);
    }
    tarnfdb_close_descriptor(d);
    const std::string sent_before = run_program("linktabshow", {"calls"}).out;
    tarn::test::EventReceiver events;
    ASSERT_TRUE(events.ok());
    run_rows({
        {{"create", "sfdbentry", mac, "in", "vlan", "v1", "port", "5", "flag", "1ff"}, kOk},
        {{"create", "sfdbentry", mac, "in", "vlan", "v1", "discard"}, ng(2001, "fdbentry " + mac + " already exists.")},
        {{"create", "sfdbentry", "02:00:00:00:00:01", "in", "vlan", "v1", "port", "9"}, ng(102, "port 9 does not exist.")},
        {{"create", "sfdbentry", "02:00:00:00:00:01", "in", "vlan", "v1", "port", "5"}, kOk},
        {{"create", "lfdbentry", mac, "in", "port", "5", "both"}, kOk},
        {{"delete", "lfdbentry", "01:80:c2:00:00:00", "in", "port", "5"},
         ng(313, "cannot specify reserved mac address \"01:80:c2:00:00:00\".")},
        {{"delete", "dfdbentry", "all", "in", "vlan", "v1"}, kOk},
        {{"delete", "dfdbentry", "all", "in", "vlan", "v2"}, ng(103, "VLAN \"v2\" does not exist.")},
        {{"delete", "sfdbentry", "02:00:00:00:00:02", "in", "vlan", "v1"},
         ng(105, "fdbentry 02:00:00:00:00:02 does not exist.")},
    });
    // The learned entry 02:..:01 gave way to the static one; the other went
    // with the flush.
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(8, sizeof(tarnfdb_filinfo_t));
    tarnfdb_filcursor_t cur{};
    ASSERT_EQ(tarnfdb_get_all_dfil(10, &cur, rb), 0);
    EXPECT_EQ(rb->filled, 0u);
    cur = {};
    ASSERT_EQ(tarnfdb_get_all_sfil(10, &cur, rb), 0);
    ASSERT_EQ(rb->filled, 2u);
    EXPECT_EQ(rb->total, 2u);
    tarnfdb_free_ropebuf(rb);
    EXPECT_EQ(events.take_all().size(), 0u);
    EXPECT_EQ(run_program("linktabshow", {"calls"}).out, sent_before);

    run_rows({
        {{"delete", "sfdbentry", mac, "in", "vlan", "v1"}, kOk},
        {{"delete", "lfdbentry", mac, "in", "port", "5"}, kOk},
        {{"remove", "port", "5", "from", "vlan", "v1"}, kOk},
        {{"delete", "vlan", "v1"}, kOk},
        {{"delete", "port", "5"}, kOk},
    });
}

/* No event daemon listens: the change succeeds all the same. */
TEST_F(Golden, NoEventDaemon)
{
    run_rows({{kCreate5, kOk}, {{"delete", "port", "5"}, kOk}});
    EXPECT_EQ(run_program("vigilshow", {}).out, "");
}

/* Run in a sandbox of its own, where tarninit has not run: the library says
 * why on standard output, then the command gives its generic message. */
TEST(NoDatabase, GenericMessages)
{
    const std::string no_db = "libtarnfdb: open_descriptor shmget fail\n";
    run_rows({
        {kCreate5, no_db + ng(1, "cannot create port 5.")},
        {{"delete", "port", "5"}, no_db + ng(1, "cannot delete port 5.")},
    });
}

} // namespace
