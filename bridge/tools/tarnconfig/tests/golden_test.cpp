/*
 * tarnconfig end to end: rows of {words, exact standard output} run through
 * the real program from $TARN_BIN, by the golden-row driver, against a
 * database that tarninit created; each run exits 0 and writes nothing to
 * standard error. The database, the link table, the
 * registry and the posted events are checked after the port commands.
 */
#include "capture.h"
#include "eventpost.h"
#include "npsim.h"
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
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

namespace {

/* Longest line of a batch (batch.h). */
constexpr size_t tarnconfig_batch_line_max = 4096;

// An unset variable reads as an empty string, because a std::string must not be built from a null
// pointer. SetUp() relies on this to notice a missing TARN_BIN.
std::string env(const char *name)
{
    const char *v = getenv(name);
    return v ? v : "";
}

using tarn::test::Result;
using tarn::test::run_program;

// Reads the expected usage text in binary mode, so the comparison is byte for byte. A file that
// cannot be opened gives an empty string and no error here; GrammarErrors catches that by counting
// the lines.
std::string usage_text()
{
    std::ifstream f(env("TARN_SRC") + "/bridge/tools/tarnconfig/tests/usage.golden", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

/* A sentence and its exact answer; every sentence exits 0 and writes
 * nothing to standard error. */
using Row = tarn::test::AnswerRow;

// Rows run in order against the same database, so a row sees what the rows before it left behind.
// Reordering a table can therefore change the expected answers.
void run_rows(const std::vector<Row> &rows)
{
    tarn::test::run_answers("tarnconfig", rows);
}

// Reads a 32-bit value in host byte order from a raw event record. The offset counts from the
// start of the record, header included, and offset + 4 must stay within the record.
uint32_t u32_at(const EventRecord &e, size_t offset)
{
    // Copying with memcpy avoids a misaligned or wrongly typed read through a cast pointer.
    uint32_t v;
    memcpy(&v, reinterpret_cast<const uint8_t *>(&e) + offset, sizeof v);
    return v;
}

// The sentence that makes port 5 on Ethernet port 1. Used a second time while the port exists, it
// provokes answer 1202.
const std::vector<std::string> kCreate5{"create", "port", "5", "npport", "1", "portType", "ether"};

// Gives a test a database fresh from tarninit and checks its integrity afterwards. The test
// process also reads that database directly through the tarnfdb calls, next to the programs it
// starts.
class Golden : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no sentence is tried against a
    // database that was not set up.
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
        // Receives the reason for an integrity failure; the text is printed only when the check
        // returns something other than 0.
        char msg[256];
        EXPECT_EQ(tarnfdb_check_integrity(msg, sizeof msg), 0) << msg;
    }
};

TEST_F(Golden, GrammarErrors)
{
    // Every ungrammatical row must print this same text, whichever word is wrong.
    const std::string u = usage_text();
    // Guards the rows below: a missing or truncated golden file would otherwise make them all fail
    // with a misleading difference.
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

// Follows port 5 from creation to deletion and looks at each step from four sides: the local
// entries in the database, the posted event, the link table's call log and the registry.
TEST_F(Golden, CreateAndDeletePort)
{
    // Must be listening before the sentence runs, since the event is posted while the port is
    // being created.
    tarn::test::EventReceiver events;
    ASSERT_TRUE(events.ok());

    /* The third word is not examined. */
    run_rows({{{"create", "port", "5", "foo", "1", "portType", "ether"}, kOk}});

    /* Sixteen discard entries owned by the system, for 01:80:C2:00:00:00-0F. */
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(32, sizeof(tarnfdb_filinfo_t));
    // The buffer has room for 32 entries, twice what is expected, so a surplus entry would show in
    // the counts instead of being cut off.
    ASSERT_NE(rb, nullptr);
    // A zeroed cursor begins the listing at its start.
    tarnfdb_filcursor_t cursor{};
    tarnfdb_get_all_lfil(5, &cursor, rb);
    EXPECT_EQ(rb->total, 16u);
    // Fatal, unlike the check on total, because the loop over last_bytes further down indexes
    // sixteen elements.
    ASSERT_EQ(rb->filled, 16u);
    std::vector<int> last_bytes;
    auto *entry = static_cast<const tarnfdb_filinfo_t *>(rb->first);
    for (uint32_t i = 0; i < rb->filled; ++i) {
        const auto &e = entry[i];
        // Compares the first five octets as one value; the sixth differs from entry to entry and
        // is collected for the check after the loop.
        EXPECT_EQ((std::array<uint8_t, 5>{e.mac[0], e.mac[1], e.mac[2], e.mac[3], e.mac[4]}),
                  (std::array<uint8_t, 5>{0x01, 0x80, 0xC2, 0x00, 0x00}));
        EXPECT_EQ(e.fil_flag, 4);
        EXPECT_EQ(e.fil_permit, 1);
        last_bytes.push_back(e.mac[5]);
    }
    // The entries live in this buffer, so it may be released only now that the last octets have
    // been copied out.
    tarnfdb_free_ropebuf(rb);
    // The order of the listing is not part of what is tested. Once sorted, sixteen values that
    // equal their own index prove that 0 to 15 each occur once: a duplicate would push another
    // value out of place.
    std::sort(last_bytes.begin(), last_bytes.end());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(last_bytes[static_cast<size_t>(i)], i);

    /* One bridge-port event: created, type ether. */
    auto posted = events.take_all();
    ASSERT_EQ(posted.size(), 1u);
    // Creation and deletion differ in the low byte: 0x0101 here, 0x0102 when the port is deleted
    // below.
    EXPECT_EQ(posted[0].evID, 0x0101);
    EXPECT_EQ(posted[0].flags, 0);
    EXPECT_EQ(posted[0].dataID, 0x0101);
    // The port number sits at offset 12 and its type at offset 16, where ether is 1.
    EXPECT_EQ(u32_at(posted[0], 12), 5u);
    EXPECT_EQ(u32_at(posted[0], 16), 1u);

    /* The link table and the registry, through their own show tools. */
    EXPECT_EQ(run_program("linktabshow", {"calls"}).out, "create_port 5 1 1\n");
    // A registry line holds the port and its kind. The link table's line above holds the port, the
    // kind and the NP port.
    EXPECT_EQ(run_program("vigilshow", {}).out, "port 5 1\n");

    // Port 6 is refused because its Ethernet port is in use, although the number 6 itself is free.
    // Ports of type vif and none take npport 0 or have their npport ignored: port 120 names 3 but
    // reaches the link table with 0.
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
    // Port 50 is registered with kind 0 even though the link table was not told of it, so the two
    // lists differ in length.
    EXPECT_EQ(run_program("vigilshow", {}).out, "port 5 1\nport 120 2\nport 50 0\n");

    run_rows({
        {{"delete", "port", "120"}, kOk},
        {{"delete", "port", "50"}, kOk},
    });
    // Throws away the events of ports 120 and 50, so that the next take holds nothing but the
    // deletion of port 5.
    events.take_all();

    run_rows({{{"delete", "port", "5"}, kOk}});
    posted = events.take_all();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].evID, 0x0102);
    EXPECT_EQ(u32_at(posted[0], 12), 5u);
    // A deleted port has no type any more, and the event carries all ones in its place.
    EXPECT_EQ(u32_at(posted[0], 16), 0xffffffffu);
    // The call log is a history: the creations stay in it and the deletions are appended in the
    // order they ran. Port 50 is missing from both halves because it had no entry to remove.
    EXPECT_EQ(run_program("linktabshow", {"calls"}).out,
              "create_port 5 1 1\ncreate_port 120 2 0\ndelete_port 120 2\ndelete_port 5 1\n");
    // The registry shows the present state, not a history, so it is empty again.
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
    // The bytes as they are typed, stored and registered. The answers show the form in the next
    // variable.
    const std::string name = "o<f&\"c\xc3\xa9";  /* '<', '&', '"' and a two-byte character */
    // Only '<' and '&' are replaced in the answers; the quotation mark and the two-byte character
    // pass through unchanged.
    const std::string shown = "o&lt;f&amp;\"c\xc3\xa9";
    // Prepares two ports, one VLAN without a given id, one with id 20 and one with the local id
    // 4096.
    run_rows({
        {kCreate5, kOk},
        {{"create", "port", "101", "npport", "0", "portType", "vif"}, kOk},
        {{"create", "vlan", name}, kOk},
        {{"create", "vlan", "voice", "vid", "20"}, kOk},
        {{"create", "vlan", "host", "vid", "4096"}, kOk},
        {{"create", "protgroup", "1"}, kOk},
        {{"add", "protocol", "0800", "to", "protgroup", "1"}, kOk},
    });
    // Opened after the ports and VLANs exist, so that their creation does not add to the count of
    // three checked below.
    tarn::test::EventReceiver events;
    ASSERT_TRUE(events.ok());
    // Three memberships succeed and the rest is refused. Port 5 may join "voice" tagged, but a
    // second untagged membership gets 1614 because it is already untagged in the first VLAN. VLAN
    // "host" has an id from 4096 up, for which "tag on" is not possible. A VLAN with members and a
    // port with memberships cannot be deleted.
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
    // Looked up with the raw name, not the escaped one, which shows that escaping is applied to
    // the answers and not to what is stored.
    int vid = 0;
    uint32_t err = 0;
    ASSERT_EQ(tarnfdb_get_vid(name.c_str(), &vid, &err), 0);
    // The VLAN was created without a vid and received 1.
    EXPECT_EQ(vid, 1);
    tarnfdb_vlaninfo_t info;
    ASSERT_EQ(tarnfdb_get_vlan_info(1, &info), 0);
    // One member, and the same port 5 also stands in the list of ports that have this VLAN as
    // their PVID, because it joined untagged.
    EXPECT_EQ(info.npv, 1u);
    EXPECT_EQ(info.npvid, 1u);
    EXPECT_EQ(info.pvid_port[0], 5u);
    ASSERT_EQ(tarnfdb_get_vlan_info(20, &info), 0);
    // The tag type is read as hexadecimal: the word 88a8 becomes 0x88A8.
    EXPECT_EQ(info.member[0].tagtype, 0x88A8u);

    auto posted = events.take_all();
    // One event for each membership that was accepted; the refused sentences posted nothing.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].evID, 0x0401);
    EXPECT_EQ(u32_at(posted[0], 12), 5u);
    // The registry holds the raw name. Its lines come grouped as ports, VLANs and memberships, so
    // this comparison also fixes their order.
    EXPECT_EQ(run_program("vigilshow", {}).out,
              "port 5 1\nport 101 2\nvlan " + name + " 1\nvlan voice 20\nvlan host 4096\nportvlan 5/" + name +
                  " -1\nportvlan 5/voice -1\nportvlan 101/host -1\n");

    // The membership has to go before the VLAN, and both memberships of port 5 before the port.
    // Repeating a removal or a deletion gives an error answer rather than a silent success.
    run_rows({
        {{"remove", "port", "5", "from", "vlan", name}, kOk},
        {{"remove", "port", "5", "from", "vlan", name}, ng(1701, "port 5 does not belong to VLAN \"" + shown + "\".")},
        {{"remove", "port", "5", "from", "vlan", "voice"}, kOk},
        {{"delete", "vlan", name}, kOk},
        {{"delete", "vlan", name}, ng(103, "VLAN \"" + shown + "\" does not exist.")},
        {{"delete", "port", "5"}, kOk},
    });
    posted = events.take_all();
    // The deletion of port 5 comes after the two removals, so a lower bound is used here and only
    // the first event is examined.
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[0].evID, 0x0402);
    const std::string calls = run_program("linktabshow", {"calls"}).out;
    // The calls expected at the end of the log, in the order of the sentences. VLANs appear by id:
    // 1, 20 and 4096. Creating or deleting a VLAN and the refused sentences leave no line.
    const std::string tail = "create_port 5 1 1\ncreate_port 101 2 0\nadd_port_vlan 5 1 1\nadd_port_vlan 5 1 20\n"
                             "add_port_vlan 101 2 4096\nrm_port_vlan 5 1 1\nrm_port_vlan 5 1 20\ndelete_port 5 1\n";
    // Without this check the unsigned subtraction below would wrap round for a short log, and
    // substr() would throw instead of reporting a failure.
    ASSERT_GE(calls.size(), tail.size());
    EXPECT_EQ(calls.substr(calls.size() - tail.size()), tail);
    // Port 5 and the first VLAN are gone, while port 101 with its membership and the two other
    // VLANs are untouched.
    EXPECT_EQ(run_program("vigilshow", {}).out, "port 101 2\nvlan voice 20\nvlan host 4096\nportvlan 101/host -1\n");

    // Takes the rest down, memberships first, since a VLAN in use and a port that belongs to one
    // are both refused. The registry must then be empty.
    run_rows({
        {{"remove", "port", "101", "from", "vlan", "host"}, kOk},
        {{"delete", "vlan", "voice"}, kOk},
        {{"delete", "vlan", "host"}, kOk},
        {{"delete", "port", "101"}, kOk},
        {{"delete", "protgroup", "1"}, kOk},
    });
    EXPECT_EQ(run_program("vigilshow", {}).out, "");
}

/* A VLAN name the dump could not write back as one word of a line is
 * refused with nothing created: a line feed would make the replay run a
 * sentence of the name's own. Names that the dump carries stay accepted
 * byte for byte. */
TEST_F(Golden, NamesThatCannotBeReplayedAreRefused)
{
    // Each name is paired with its form in the error answer. Line feed, blank, tab, carriage
    // return and DEL come back unchanged, while a bell or an ill-formed or forbidden character
    // becomes one question mark: the three bytes of U+FFFF also give a single '?'.
    const struct {
        std::string name;
        std::string shown;
    } refused[] = {
        {"x\ndelete port 5\ncreate vlan y", "x\ndelete port 5\ncreate vlan y"},
        {"two words", "two words"},
        {"tab\there", "tab\there"},
        {"cr\r", "cr\r"},
        {"bell\a", "bell?"},
        {"del\x7f", "del\x7f"},
        {"c\xff", "c?"},            /* no UTF-8 */
        {"c\xc3", "c?"},            /* a cut sequence */
        {"c\xef\xbf\xbf", "c?"},  /* U+FFFF */
        {"", ""},
    };
    // Port 5 is the victim named inside the first refused string; if that embedded sentence were
    // ever run, the registry check below would miss the port.
    run_rows({{kCreate5, kOk}});
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        // Tries the name with and without an explicit vid, as both forms of the sentence must
        // refuse it with the same answer.
        run_rows({{{"create", "vlan", r.name}, ng(322, "VLAN name \"" + r.shown + "\" invalid.")},
                  {{"create", "vlan", r.name, "vid", "10"}, ng(322, "VLAN name \"" + r.shown + "\" invalid.")}});
    }
    int vid = 0;
    uint32_t err = 0;
    // The lookup has to fail, which shows that the refused name was not stored in spite of the
    // error answer.
    EXPECT_NE(tarnfdb_get_vid("x\ndelete port 5\ncreate vlan y", &vid, &err), 0);
    EXPECT_EQ(run_program("vigilshow", {}).out, "port 5 1\n");

    // Covers the characters that are special in the answers, UTF-8 sequences of two, three and
    // four bytes, and punctuation, among it a '#' that does not begin the word.
    const std::string accepted[] = {"a<b&c\"d'e", "caf\xc3\xa9", "\xe2\x82\xac\xf0\x9f\x98\x80", "~!#$%^*()[]{}|\\/?"};
    for (const std::string &name : accepted) {
        SCOPED_TRACE(name);
        run_rows({{{"create", "vlan", name}, kOk}});
        // Finding the VLAN by the very same bytes proves that the name was stored without any
        // change.
        ASSERT_EQ(tarnfdb_get_vid(name.c_str(), &vid, &err), 0);
        run_rows({{{"delete", "vlan", name}, kOk}});
    }
    run_rows({{{"delete", "port", "5"}, kOk}});
}

/* Static, local and learned entries: the database holds what the answers
 * say, and no side party hears of them. */
TEST_F(Golden, ForwardingEntries)
{
    // Used for a static entry in VLAN v1 and again for a local entry on port 5; the two tables are
    // separate, so the second creation is no duplicate.
    const std::string mac = "00:11:22:33:44:55";
    run_rows({
        {kCreate5, kOk},
        {{"create", "vlan", "v1", "vid", "10"}, kOk},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "off"}, kOk},
    });
    // Two stations learned on port 5, as the learner hands them over.
    tarnfdb_desc_t *d = tarnfdb_open_descriptor();
    // The test plays the learner itself and therefore needs its own descriptor to the database.
    ASSERT_NE(d, nullptr);
    // Makes the stations 02:00:00:00:00:01 and 02:00:00:00:00:02. The first will be replaced by a
    // static entry, the second removed by the flush.
    for (uint8_t last : {1, 2}) {
        const uint8_t station[6] = {0x02, 0, 0, 0, 0, last};
        ASSERT_EQ(tarn::test::learn_station(d, 5, station), 0);
    }
    tarnfdb_close_descriptor(d);
    // The state of the call log before the entry sentences; an equal log at the end means that
    // none of them reached the link table.
    const std::string sent_before = run_program("linktabshow", {"calls"}).out;
    // Opened after the port and its membership were made, so the expected number of events is
    // zero.
    tarn::test::EventReceiver events;
    ASSERT_TRUE(events.ok());
    // A second static entry for the same address is refused even with another action, here
    // discard. A learned entry does not stand in the way of a static one for the same address. The
    // reserved address, one of the sixteen every port starts with, cannot be deleted by hand.
    // Station 02 was only ever learned, so deleting it as a static entry gets 105.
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
    // The one cursor and the one buffer serve both listings below.
    tarnfdb_filcursor_t cur{};
    // VLAN v1 was created with id 10, which is how the library calls address it.
    ASSERT_EQ(tarnfdb_get_all_dfil(10, &cur, rb), 0);
    EXPECT_EQ(rb->filled, 0u);
    // Put back to its zeroed start, since the listing of the learned entries has already used it.
    cur = {};
    ASSERT_EQ(tarnfdb_get_all_sfil(10, &cur, rb), 0);
    // The two static entries are the one for mac and the one that replaced the learned station 01.
    ASSERT_EQ(rb->filled, 2u);
    EXPECT_EQ(rb->total, 2u);
    tarnfdb_free_ropebuf(rb);
    EXPECT_EQ(events.take_all().size(), 0u);
    EXPECT_EQ(run_program("linktabshow", {"calls"}).out, sent_before);

    // The static entry 02:00:00:00:00:01 still exists at this point. Removing the port and the
    // VLAN has to succeed with it in place, and TearDown() then checks that the database is still
    // consistent.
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
    // This test creates no EventReceiver, so the events of both sentences have nobody to read
    // them.
    run_rows({{kCreate5, kOk}, {{"delete", "port", "5"}, kOk}});
    EXPECT_EQ(run_program("vigilshow", {}).out, "");
}

/* ---- port settings, Ethernet, streams and queues ------------------------ */

/* What a sentence may change: the whole configuration segment, and the NP's
 * ports, phports, streams and queues, and its trace. */
struct Snapshot {
    // A copy of every byte of the shared segment; empty when the segment could not be attached.
    std::string config;
    // The raw bytes of the ports, the phports and the qos block, one after the other.
    std::string np;
    // The number of commands in the NP's trace, queries left out. It reveals a command that was
    // sent but happened to leave the state as it was.
    uint32_t sent;

    // Copies everything out, so that a snapshot stays as it is while later programs change the
    // live state.
    static Snapshot take()
    {
        Snapshot s;
        // With size 0 and no flags this finds an existing segment and does not create one.
        int id = shmget(TARNFDB_CONFIG_KEY, 0, 0);
        shmid_ds ds{};
        // IPC_STAT is needed first because it tells the size to copy. The segment is attached
        // read-only, so taking a snapshot cannot alter what it measures.
        void *at = id >= 0 && shmctl(id, IPC_STAT, &ds) == 0 ? shmat(id, nullptr, SHM_RDONLY) : nullptr;
        // Two kinds of failure meet here: null when the segment was not found or not examined, and
        // -1 cast to a pointer when shmat() itself failed.
        if (at && at != reinterpret_cast<void *>(-1)) {
            // The bytes must be copied before the segment is detached, as the address is invalid
            // afterwards.
            s.config.assign(static_cast<const char *>(at), ds.shm_segsz);
            shmdt(at);
        }
        const npsim_state_t *np = npsim_state();
        s.np.append(reinterpret_cast<const char *>(np->ports), sizeof np->ports);
        s.np.append(reinterpret_cast<const char *>(np->phports), sizeof np->phports);
        s.np.append(reinterpret_cast<const char *>(&np->qos), sizeof np->qos);
        /* Queries change nothing; every other command counts. */
        s.sent = 0;
        // Filled anew for each trace entry; an entry that cannot be read is not counted.
        char text[NPSIM_TRACE_TEXT];
        for (uint32_t i = 0, n = npsim_trace_count(); i < n; ++i)
            if (npsim_trace_get(i, text, sizeof text) == 0 && strncmp(text, "get_", 4) != 0)
                s.sent++;
        return s;
    }
    // A difference of a single byte anywhere makes two snapshots unequal. Two failed copies of the
    // segment would compare equal, which is why run_bad_rows() first insists on a copy that is not
    // empty.
    bool operator==(const Snapshot &o) const { return config == o.config && np == o.np && sent == o.sent; }
};

// Surplus words are answered with this plain line, not with the usage text and not in the form
// that ng() builds.
const std::string kNoMore = "no more argument\n";

/* Each bad sentence gets its answer, exit status 0, and leaves the database
 * and the NP as they were. */
void run_bad_rows(const std::vector<Row> &rows)
{
    // If the segment could not be read, the comparisons below would hold without proving anything.
    ASSERT_FALSE(Snapshot::take().config.empty());
    for (const Row &row : rows) {
        // Taken afresh for each row, so that a change is blamed on the row that caused it and not
        // on all the rows after it.
        const Snapshot before = Snapshot::take();
        tarn::test::run_golden("tarnconfig", {{row.args, 0, row.out, ""}});
        // Comparing inside EXPECT_TRUE keeps the raw bytes of the snapshots out of the failure
        // text; the command line names the guilty row instead.
        EXPECT_TRUE(Snapshot::take() == before) << tarn::test::command_line("tarnconfig", row.args) << " changed something";
    }
}

/* Port 1 (ether), port 102 (vif), stream 1/1 (wfq) with queue 1/1/0. */
class GoldenQos : public Golden {
protected:
    // Builds the small configuration that the sentences below refer to. The order matters: a
    // stream needs its port, and a queue needs its stream.
    void SetUp() override
    {
        // Clears the simulated NP before tarninit creates the database, so that both start out
        // empty and agree with each other.
        ASSERT_EQ(npsim_reset(), 0);
        Golden::SetUp();
        run_rows({
            {{"create", "port", "1", "npport", "1", "portType", "ether"}, kOk},
            {{"create", "port", "102", "npport", "0", "portType", "vif"}, kOk},
            {{"create", "stream", "1/1", "qostype", "wfq"}, kOk},
            {{"create", "queue", "1/1/0"}, kOk},
        });
    }
};

// Since nothing may change, the rows are independent of each other and all see the configuration
// made by SetUp().
TEST_F(GoldenQos, BadPortSentences)
{
    // The expected answer wherever a keyword, a number's form or the number of words is wrong.
    const std::string u = usage_text();
    // Many rows pin down which error wins when several apply. Port 5 with aging "x" gets the range
    // error for the port, not the one for the value; port 2 does not exist, yet a bad ignoretag is
    // reported first. Units show too: tagtype 10000 is hexadecimal and is reported as 65536, and a
    // burst of 33 without a unit means 33000, above the limit of 32000, while "79 byte" is taken
    // as it stands and falls below 80.
    run_bad_rows({
        /* the parameter command */
        {{"set", "port", "x", "aftype", "all"}, u},
        {{"set", "port", "1", "frob", "on"}, u},
        {{"set", "port", "1", "aftype"}, u},
        {{"set", "port", "1", "aftype", "all", "x"}, kNoMore},
        {{"set", "port", "5", "aftype", "all"}, ng(206, "port 5 out of range. Valid range is 1-4.")},
        {{"set", "port", "5", "aging", "x"}, ng(206, "port 5 out of range. Valid range is 1-4.")},
        {{"set", "port", "1", "aftype", "some"}, ng(301, "aftype \"some\" invalid.")},
        {{"set", "port", "1", "ingfil", "x"}, ng(302, "ingfil \"x\" invalid.")},
        {{"set", "port", "1", "accept_tag", "x"}, ng(303, "accepttag \"x\" invalid.")},
        {{"set", "port", "1", "accept_ptag", "x"}, ng(304, "acceptptag \"x\" invalid.")},
        {{"set", "port", "2", "ignoretag", "maybe"}, ng(314, "maybe")},
        {{"set", "port", "1", "ignoreptag", "x"}, ng(315, "x")},
        {{"set", "port", "1", "cosedit", "x<y"}, ng(315, "x&lt;y")},
        {{"set", "port", "1", "ignorefdb", "x"}, ng(315, "x")},
        {{"set", "port", "1", "aging", "abc"}, ng(305, "aging \"abc\" invalid.")},
        {{"set", "port", "1", "aging", "59"}, ng(203, "aging 59 out of range. Valid range is 60-1000000.")},
        {{"set", "port", "1", "tagtype", "zz"}, ng(309, "tagtype \"zz\" invalid.")},
        {{"set", "port", "1", "tagtype", "10000"}, ng(204, "tagtype 65536 out of range. Valid range is 0-ffff.")},
        {{"set", "port", "1", "sldbreaker", "maybe"}, ng(306, "sldbkr \"maybe\" invalid.")},
        {{"set", "port", "2", "pvid", "4095"}, ng(202, "PVID 4095 out of range. Valid range is 0, 1-4094.")},
        {{"set", "port", "2", "pvid", "office"}, ng(103, "VLAN \"office\" does not exist.")},
        {{"set", "port", "9", "ingfil", "on"}, ng(102, "port 9 does not exist.")},
        /* enable, disable, bandwidth, link frames, default class */
        {{"enable", "port", "x"}, u},
        {{"enable", "port", "1", "2"}, u},
        {{"enable", "port", "9"}, ng(102, "port 9 does not exist.")},
        {{"disable", "port", "1"}, ng(1304, "port 1 already disable.")},
        {{"set", "port", "1", "bandwidth", "fast"}, u},
        {{"set", "port", "9", "bandwidth", "frame_gap"}, ng(102, "port 9 does not exist.")},
        {{"set", "port", "1", "link_frame", "stp", "forward"}, u},
        {{"set", "port", "1", "link_frame", "bpdu", "keep"}, u},
        {{"set", "port", "1", "link_frame", "bpdu"}, u},
        {{"set", "port", "9", "link_frame", "bpdu", "forward"}, ng(102, "port 9 does not exist.")},
        {{"set", "port", "1", "default_class", "1/2"}, u},
        {{"set", "port", "1", "default_class", "1/2/blue"}, u},
        {{"set", "port", "1", "default_class", "1/2/red", "x"}, kNoMore},
        {{"set", "port", "9", "default_class", "1/0/red"}, ng(102, "port 9 does not exist.")},
        /* link mode and dependency */
        {{"set", "port", "7", "link_mode", "and"}, u},
        {{"set", "port", "102", "link_mode", "xor"}, u},
        {{"set", "port", "102", "link_mode", "and", "x"}, kNoMore},
        {{"set", "port", "120", "link_mode", "or"}, ng(102, "port 120 does not exist.")},
        {{"set", "port", "7", "link_depend", "vlan"}, u},
        {{"set", "port", "102", "link_depend"}, u},
        {{"set", "port", "102", "link_depend", "foo"}, kNoMore},
        {{"set", "port", "102", "link_depend", "port"}, u},
        {{"set", "port", "102", "link_depend", "vlan", "x"}, kNoMore},
        {{"set", "port", "102", "link_depend", "port", "5"}, u},
        {{"set", "port", "102", "link_depend", "port", "1-2-3"}, u},
        {{"set", "port", "102", "link_depend", "port", "1;2"}, u},
        {{"set", "port", "102", "link_depend", "port", "1", "x"}, kNoMore},
        {{"set", "port", "102", "link_depend", "frob", "1"}, u},
        /* CoS map */
        {{"set", "port", "1", "cosmap", "val"}, u},
        {{"set", "port", "1", "cosmap", "foo", "0123"}, u},
        {{"set", "port", "1", "cosmap", "val", "012345670"}, u},
        {{"set", "port", "1", "cosmap", "val", "0,1,2,3,4,5,6,7,"}, u},
        {{"set", "port", "1", "cosmap", "val", "0128"}, u},
        {{"set", "port", "1", "cosmap", "bit", "zz", "val", "0"}, u},
        {{"set", "port", "1", "cosmap", "bit", "ff", "0"}, u},
        {{"set", "port", "1", "cosmap", "bit", "ff", "foo", "0"}, u},
        {{"set", "port", "1", "cosmap", "val", "0123", "x"}, kNoMore},
        {{"set", "port", "9", "cosmap", "val", "0"}, ng(102, "port 9 does not exist.")},
        /* class policing */
        {{"set", "port", "1", "class_policing", "klass", "1", "off"}, u},
        {{"set", "port", "1", "class_policing", "class", "x", "off"}, u},
        {{"set", "port", "1", "class_policing", "class", "1", "maybe"}, u},
        {{"set", "port", "1", "class_policing", "class", "1", "on", "rcolor", "red", "rate"}, u},
        {{"set", "port", "1", "class_policing", "class", "1", "on", "rcolor", "blue", "rate", "100"}, u},
        {{"set", "port", "1", "class_policing", "class", "1", "on", "rcolor", "red", "speed", "100"}, u},
        {{"set", "port", "1", "class_policing", "class", "1", "on", "rcolor", "red", "rate", "63"},
         ng(209, "rate 63 is out of range. Valid range 64-100000.")},
        {{"set", "port", "1", "class_policing", "class", "1", "on", "rcolor", "red", "rate", "100", "burst", "33"},
         ng(211, "burst 33000 is out of range. Valid range 80-32000.")},
        {{"set", "port", "1", "class_policing", "class", "1", "on", "rcolor", "red", "rate", "100", "burst", "10",
          "mbyte"},
         u},
        {{"set", "port", "1", "class_policing", "class", "1", "on", "rcolor", "red", "rate", "100", "bust", "10"}, u},
        {{"set", "port", "1", "class_policing", "class", "8", "off"}, ng(2203, "invalid class number 8.")},
        {{"set", "port", "9", "class_policing", "class", "1", "off"}, ng(102, "port 9 does not exist.")},
        /* Ethernet ports */
        {{"set", "ether", "x", "shaping", "off"}, u},
        {{"set", "ether", "1", "shaping", "maybe"}, u},
        {{"set", "ether", "1", "shaping", "on", "rate"}, u},
        {{"set", "ether", "1", "shaping", "on", "speed", "100"}, u},
        {{"set", "ether", "1", "shaping", "on", "rate", "63"}, ng(209, "rate 63 is out of range. Valid range 64-100000.")},
        {{"set", "ether", "1", "shaping", "on", "rate", "100001"},
         ng(209, "rate 100001 is out of range. Valid range 64-100000.")},
        {{"set", "ether", "1", "shaping", "on", "rate", "100", "burst", "33"},
         ng(211, "burst 33000 is out of range. Valid range 80-32000.")},
        {{"set", "ether", "1", "shaping", "on", "rate", "100", "burst", "79", "byte"},
         ng(211, "burst 79 is out of range. Valid range 80-32000.")},
        {{"set", "ether", "1", "shaping", "on", "rate", "100", "burst", "10", "mbyte"}, u},
        {{"set", "ether", "5", "shaping", "off"}, ng(108, "ether 5 does not exist.")},
        {{"set", "ether", "1", "share", "on", "rate", "100"},
         ng(1, "\"set ether share\" command was abolished from V1.3.0.")},
        {{"set", "ether", "1", "frob"}, u},
    });
}

// The same check for streams and queues. Stream 1/1 and queue 1/1/0 exist, which gives the
// "already exists" and "belongs to" answers something to refer to.
TEST_F(GoldenQos, BadStreamAndQueueSentences)
{
    // Also expected for identifiers with too few parts, such as stream "1" or queue "1/1".
    const std::string u = usage_text();
    // A pair is written minimum-maximum, and the answer names the offending number: "100-80" is
    // refused with 100, as the minimum exceeds the maximum, "100-50" with 50, which is under 64. A
    // queue length is rounded up to a multiple of 64 before it is checked: 4194305 becomes 65537 *
    // 64 = 4194368 and is too large, while 5000000 is already a multiple and is reported
    // unchanged.
    run_bad_rows({
        /* create and delete stream */
        {{"create", "stream", "1/2"}, u},
        {{"create", "stream", "1", "qostype", "wfq"}, u},
        {{"create", "stream", "1/2", "qos", "wfq"}, u},
        {{"create", "stream", "1/2", "qostype", "fifo"}, u},
        {{"create", "stream", "1/2", "qostype", "wfq", "x"}, kNoMore},
        {{"create", "stream", "5/1", "qostype", "wfq"}, ng(206, "port 5 out of range. Valid range is 1-4.")},
        {{"create", "stream", "1/0", "qostype", "wfq"}, ng(207, "stream 0 out of range. Valid range is 1-256")},
        {{"create", "stream", "1/257", "qostype", "pq"}, ng(207, "stream 257 out of range. Valid range is 1-256")},
        {{"create", "stream", "1/1", "qostype", "wfq"}, ng(2501, "streamno 1 already exists.")},
        {{"delete", "stream"}, u},
        {{"delete", "stream", "1"}, u},
        {{"delete", "stream", "1/1", "x"}, kNoMore},
        {{"delete", "stream", "0/1"}, ng(206, "port 0 out of range. Valid range is 1-4.")},
        {{"delete", "stream", "1/1"}, ng(2403, "some queue belongs to stream 1 yet.")},
        {{"delete", "stream", "1/2"}, ng(106, "stream 2 does not exist.")},
        {{"delete", "stream", "3/1"}, ng(102, "port 3 does not exist.")},
        /* stream shaping */
        {{"set", "stream", "1/1", "shaping"}, u},
        {{"set", "stream", "1/1", "shaping", "maybe"}, u},
        {{"set", "stream", "1/1", "shaping", "on", "rate"}, u},
        {{"set", "stream", "1/1", "shaping", "on", "speed", "100"}, u},
        {{"set", "stream", "1/1", "shaping", "on", "rate", "x"}, u},
        {{"set", "stream", "1/1", "shaping", "on", "rate", "100-80"},
         ng(209, "rate 100 is out of range. Valid range 64-100000.")},
        {{"set", "stream", "1/1", "shaping", "on", "rate", "100-50"},
         ng(209, "rate 50 is out of range. Valid range 64-100000.")},
        {{"set", "stream", "1/1", "shaping", "on", "rate", "100", "burst", "33"},
         ng(211, "burst 33000 is out of range. Valid range 80-32000.")},
        {{"set", "stream", "1/1", "shaping", "on", "rate", "100", "burst", "10-5"},
         ng(211, "burst 10000 is out of range. Valid range 80-32000.")},
        {{"set", "stream", "1/1", "shaping", "on", "rate", "100", "burst", "5-40"},
         ng(211, "burst 40000 is out of range. Valid range 80-32000.")},
        {{"set", "stream", "1/1", "shaping", "on", "rate", "100", "bust", "10"}, u},
        {{"set", "stream", "1/1", "shaping", "on", "rate", "100", "burst", "10", "mbyte"}, u},
        {{"set", "stream", "1/1", "shaping", "on", "maxrate", "63"},
         ng(209, "rate 63 is out of range. Valid range 64-100000.")},
        {{"set", "stream", "1/1", "shaping", "on", "maxrate", "1000", "minrate", "2000"},
         ng(209, "rate 2000 is out of range. Valid range 64-100000.")},
        {{"set", "stream", "1/1", "shaping", "on", "maxrate", "1000", "minimum", "100"}, u},
        {{"set", "stream", "1/1", "shaping", "on", "maxrate", "1000", "minrate", "100", "maxburst", "33"},
         ng(211, "burst 33000 is out of range. Valid range 80-32000.")},
        {{"set", "stream", "1/1", "shaping", "on", "maxrate", "1000", "minrate", "100", "maxburst", "10", "minburst",
          "0"},
         ng(211, "burst 0 is out of range. Valid range 80-32000.")},
        {{"set", "stream", "1/2", "shaping", "off"}, ng(106, "stream 2 does not exist.")},
        {{"set", "stream", "5/1", "shaping", "off"}, ng(206, "port 5 out of range. Valid range is 1-4.")},
        /* priority and TOS map */
        {{"set", "stream", "1/1", "priority", "x"}, u},
        {{"set", "stream", "1/1", "priority", "8"}, ng(218, "stream priority 8 is out of range. Valid range is 0-7")},
        {{"set", "stream", "1/1", "priority", "-1"}, ng(218, "stream priority -1 is out of range. Valid range is 0-7")},
        {{"set", "stream", "1/2", "priority", "1"}, ng(106, "stream 2 does not exist.")},
        {{"set", "stream", "1/1", "tosmap", "0x10"}, u},
        {{"set", "stream", "1/1", "tosmap", "1,2,3,4,5,6,7,8,9"}, u},
        {{"set", "stream", "1/1", "tosmap", "1/2/3"}, u},
        {{"set", "stream", "1/2", "tosmap", "10"}, ng(106, "stream 2 does not exist.")},
        /* create and delete queue */
        {{"create", "queue", "1/1"}, u},
        {{"create", "queue", "1/1/x"}, u},
        {{"create", "queue", "1/1/8"}, ng(208, "class 8 out of range. Valid range is 0-7")},
        {{"create", "queue", "0/1/0"}, ng(206, "port 0 out of range. Valid range is 1-4.")},
        {{"create", "queue", "1/1/0", "x"}, kNoMore},
        {{"create", "queue", "1/1/0"}, ng(2301, "queue 1/1/0 already exists.")},
        {{"create", "queue", "1/2/0"}, ng(106, "stream 2 does not exist.")},
        {{"delete", "queue", "1/1/y"}, u},
        {{"delete", "queue", "1/1/0", "x"}, kNoMore},
        {{"delete", "queue", "1/1/1"}, ng(107, "queue 1 does not exist.")},
        {{"delete", "queue", "1/2/0"}, ng(106, "stream 2 does not exist.")},
        /* queue settings */
        {{"set", "queue", "1/1/0", "pri", "x"}, u},
        {{"set", "queue", "1/1/0", "pri", "2", "ratio"}, kNoMore},
        {{"set", "queue", "1/1/0", "pri", "2", "ratio", "x"}, u},
        {{"set", "queue", "1/1/0", "pri", "2", "weight", "3"}, u},
        {{"set", "queue", "1/1/0", "pri", "2", "ratio", "3", "x"}, kNoMore},
        {{"set", "queue", "1/1/1", "pri", "2"}, ng(107, "queue 1 does not exist.")},
        {{"set", "queue", "1/1/9", "pri", "2"}, ng(208, "class 9 out of range. Valid range is 0-7")},
        {{"set", "queue", "1/1/0", "queue_length", "x"}, u},
        {{"set", "queue", "1/1/0", "queue_length", "5000000"},
         ng(210, "queue size 5000000 is out of range. Valid range under 4194304.\n")},
        {{"set", "queue", "1/1/0", "queue_length", "4194305"},
         ng(210, "queue size 4194368 is out of range. Valid range under 4194304.\n")},
        {{"set", "queue", "1/1/0", "queue_length", "1000", "x"}, kNoMore},
        {{"set", "queue", "1/1/1", "queue_length", "1000"}, ng(107, "queue 1 does not exist.")},
        /* drop profiles */
        {{"set", "queue", "1/1/0", "color", "blue", "drop_type", "taildrop"}, u},
        {{"set", "queue", "1/1/0", "color", "red", "droptype", "taildrop"}, u},
        {{"set", "queue", "1/1/0", "color", "red", "drop_type", "fifo"}, u},
        {{"set", "queue", "1/1/0", "color", "red", "drop_type", "wred", "thresh", "1", "drop"}, u},
        {{"set", "queue", "1/1/0", "color", "red", "drop_type", "wred", "thresh", "1", "dropp", "2"}, u},
        {{"set", "queue", "1/1/0", "color", "red", "drop_type", "wred", "thresh", "x", "drop", "2"}, u},
        {{"set", "queue", "1/2/0", "color", "red", "drop_type", "taildrop"}, ng(106, "stream 2 does not exist.")},
        {{"set", "color", "1/1/0", "drop_type", "taildrop"}, u},
        {{"set", "color", "1/1/0/blue", "drop_type", "taildrop"}, u},
        {{"set", "color", "1/1/0/red", "drop", "taildrop"}, u},
        {{"set", "color", "1/1/0/red", "drop_type", "taildrop", "x"}, kNoMore},
        {{"set", "color", "1/1/0/red", "drop_type", "wred", "min_thresh", "1", "max_thresh", "2", "min_drop", "3",
          "max_drop"},
         u},
        {{"set", "color", "1/1/0/red", "drop_type", "wred", "max_thresh", "1", "min_thresh", "2", "min_drop", "3",
          "max_drop", "4"},
         u},
        {{"set", "color", "1/1/0/red", "drop_type", "wred", "min_thresh", "1", "max_thresh", "2", "min_drop", "3",
          "max_drop", "4", "x"},
         kNoMore},
        {{"set", "color", "1/2/0/red", "drop_type", "taildrop"}, ng(106, "stream 2 does not exist.")},
        {{"set", "color", "1/1/8/red", "drop_type", "taildrop"}, ng(208, "class 8 out of range. Valid range is 0-7")},
    });
}

/* The shaping examples: what the NP receives for two streams of port 1. */
TEST_F(GoldenQos, ShapingReachesTheNp)
{
    // Rates are given in kbit/s and reach the NP in bit/s. The port has 100 Mbit/s; stream 1/1 may
    // use 10 to 60 and stream 1/2 may use 20 to 40.
    run_rows({
        {{"set", "ether", "1", "shaping", "on", "rate", "100000"}, kOk},
        {{"create", "stream", "1/2", "qostype", "pq"}, kOk},
        {{"set", "stream", "1/1", "shaping", "on", "rate", "10000-60000"}, kOk},
        {{"set", "stream", "1/2", "shaping", "on", "maxrate", "40000", "minrate", "20000", "maxburst", "10", "minburst",
          "5"},
         kOk},
    });
    // This reference looks at live state, so the same names show new values after each further run
    // of the program.
    const npsim_qos_t &qos = npsim_state()->qos;
    // The two maximum rates add up to 60 + 40 = 100 Mbit/s, exactly what the port has, so both
    // streams get their maximum.
    EXPECT_EQ(qos.streams[0].actual_rate, 60000000u);
    EXPECT_EQ(qos.streams[1].actual_rate, 40000000u);
    // A burst without a unit counts in thousands of bytes: 10 becomes 10000 and 5 becomes 5000.
    EXPECT_EQ(qos.streams[1].maxburst, 10000u);
    EXPECT_EQ(qos.streams[1].minburst, 5000u);
    // The port's shaping was set without a burst, and 8000 is what it gets then.
    EXPECT_EQ(npsim_state()->phports[1].shaping_burst, 8000u);

    run_rows({{{"set", "ether", "1", "shaping", "on", "rate", "50000", "burst", "500", "byte"}, kOk}});
    // Now 50 Mbit/s must serve minimum rates of 10 + 20, which leaves 20 to share in proportion to
    // the span between minimum and maximum, 50 to 20. Stream 1/1 gets 10000000 + 20000000 * 50 /
    // 70 = 24285714, rounded down.
    EXPECT_EQ(qos.streams[0].actual_rate, 24285714u);
    // Headroom is the distance from the actual rate up to the stream's maximum.
    EXPECT_EQ(qos.streams[0].headroom, 60000000u - 24285714u);
    // The other part of the split: 20000000 + 20000000 * 20 / 70 = 25714285, again rounded down.
    EXPECT_EQ(qos.streams[1].actual_rate, 25714285u);
    // With the unit "byte" the number is used as it is, not multiplied by 1000.
    EXPECT_EQ(npsim_state()->phports[1].shaping_burst, 500u);

    /* Deleting a stream shares the rate among the others again: the whole
     * spare of 40 Mbit/s goes to stream 1/1. */
    run_rows({{{"delete", "stream", "1/2"}, kOk}});
    // The minimum of 10 Mbit/s plus the spare 40 gives 50, still below the stream's maximum of 60,
    // so nothing is cut off.
    EXPECT_EQ(qos.streams[0].actual_rate, 50000000u);
    EXPECT_FALSE(qos.streams[1].exists);
}

TEST_F(GoldenQos, QueuesAndTheirSideParties)
{
    // Queue 1/1/0 was made by SetUp() before this receiver existed and is therefore not among the
    // events counted below.
    tarn::test::EventReceiver events;
    ASSERT_TRUE(events.ok());
    // The dash stands for all classes and skips the existing ones without an error, whereas naming
    // an existing class is refused.
    run_rows({
        {{"create", "queue", "1/1/3"}, kOk},
        {{"create", "queue", "1/1/3"}, ng(2301, "queue 1/1/3 already exists.")},
        /* Every class but 0 and 3, which exist. */
        {{"create", "queue", "1/1/-"}, kOk},
        {{"set", "queue", "1/1/0", "queue_length", "1000"}, kOk},
        {{"set", "queue", "1/1/1", "queue_length", "300000"}, kOk},
        {{"set", "queue", "1/1/2", "pri", "5", "ratio", "3"}, kOk},
    });
    // Queues of stream 1/1 are found at the index of their class, not in the order of creation:
    // class 3 was created before class 1, yet class 1 is at index 1.
    uint32_t info[6], err = 0;
    ASSERT_EQ(tarnfdb_get_queue_info(0, info, &err), 0);
    // A length of 1000 is raised to 1536 bytes, more than the 1024 that rounding up to a multiple
    // of 64 would give. In units this is 24, as 24 * 64 = 1536.
    EXPECT_EQ(info[1], 24u);
    EXPECT_EQ(info[2], 1536u);
    ASSERT_EQ(tarnfdb_get_queue_info(1, info, &err), 0);
    // 300000 is rounded up to 300032, a multiple of 64. The count here is 2344, so one unit covers
    // 128 bytes for this queue and not 64.
    EXPECT_EQ(info[1], 2344u);
    EXPECT_EQ(info[2], 300032u);
    ASSERT_EQ(tarnfdb_get_queue_info(2, info, &err), 0);
    // Priority 5 and ratio 3 are the last two words. The length was not set for this queue and
    // stays at 16384 bytes, or 256 units of 64.
    EXPECT_EQ((std::vector<uint32_t>(info, info + 6)), (std::vector<uint32_t>{2, 256, 16384, 1, 5, 3}));
    const npsim_qos_t &qos = npsim_state()->qos;
    // The NP holds the same number of units as the database.
    EXPECT_EQ(qos.queues[1].units, 2344u);
    EXPECT_EQ(qos.streams[0].class_queue[7], 7);

    /* Seven queues created: one event each, code 1, and a registration. */
    auto posted = events.take_all();
    // One for class 3 and six for the classes 1, 2, 4, 5, 6 and 7 that the dash filled in.
    // Changing a length or a priority posts nothing.
    ASSERT_EQ(posted.size(), 7u);
    // The second event is the first one caused by the dash, which begins with class 1 because
    // class 0 exists.
    EXPECT_EQ(posted[1].evID, 0x0701);  // queue created
    // The payload at offset 12 is three 16-bit numbers here, unlike the 32-bit ones of the port
    // events.
    uint16_t where[3];
    memcpy(where, reinterpret_cast<const uint8_t *>(&posted[1]) + 12, sizeof where);
    EXPECT_EQ(where[0], 1);  // port
    EXPECT_EQ(where[1], 1);  // stream
    EXPECT_EQ(where[2], 1);  // class
    const std::string registered = run_program("vigilshow", {}).out;
    // Single lines are searched for, so the test does not depend on the order of the whole
    // listing.
    EXPECT_NE(registered.find("queue 1/1/7 -1\n"), std::string::npos) << registered;
    EXPECT_NE(registered.find("stream 1/1 -1\n"), std::string::npos) << registered;

    // The stream can be deleted only after the dash has removed all its queues.
    run_rows({
        {{"delete", "stream", "1/1"}, ng(2403, "some queue belongs to stream 1 yet.")},
        {{"delete", "queue", "1/1/-"}, kOk},
        {{"delete", "stream", "1/1"}, kOk},
    });
    // Matches the eight queues deleted; the deletion of the stream adds no event of its own.
    EXPECT_EQ(events.take_all().size(), 8u);
    EXPECT_EQ(run_program("vigilshow", {}).out, "port 1 1\nport 102 2\n");
    // Every buffer the queues had reserved must have been given back.
    EXPECT_EQ(qos.buffers, 0u);
    EXPECT_EQ(npsim_state()->qos.streams[0].exists, 0u);
}

/* A stream that cannot be bound to its port is deleted again. */
TEST_F(GoldenQos, StreamCreationUndoesItself)
{
    // Port 2 lies in the valid range of 1-4 and so passes the first check; the failure comes when
    // the port is found not to exist.
    run_rows({{{"create", "stream", "2/1", "qostype", "wfq"}, ng(102, "port 2 does not exist.")}});
    tarnfdb_streaminfo_t info;
    uint32_t err = 0;
    // Streams are numbered through with 256 for each port: stream 2/1 has the index (2 - 1) * 256
    // + (1 - 1) = 256.
    EXPECT_EQ(tarnfdb_get_stream_info(256, &info, &err), -1);
    EXPECT_EQ(err, 106u);
    // The NP must not keep the stream either, or the two sides would disagree.
    EXPECT_FALSE(npsim_state()->qos.streams[256].exists);
    unsigned summary[4];
    ASSERT_EQ(tarnfdb_get_summary(summary), 0);
}

/* Port settings reach the database, the NP and the link table. */
TEST_F(GoldenQos, PortSettings)
{
    // The cosmap leaves position 3 empty. PVID 4096 passes the range check that 4095 fails in
    // BadPortSentences, so the answer is about the missing port.
    run_rows({
        {{"enable", "port", "1"}, kOk},
        {{"enable", "port", "1"}, ng(1205, "port 1 already enable.")},
        {{"set", "port", "1", "cosmap", "val", "7,6,5,,3,2,1,0"}, kOk},
        {{"set", "port", "1", "class_policing", "class", "2", "on", "rcolor", "yellow", "rate", "100"}, kOk},
        {{"set", "port", "1", "default_class", "2/3/red"}, kOk},
        {{"set", "port", "1", "ignoretag", "on"}, kOk},
        {{"set", "port", "2", "pvid", "4096"}, ng(102, "port 2 does not exist.")},
        {{"set", "port", "102", "link_mode", "or"}, kOk},
        {{"set", "port", "102", "link_depend", "port", "1,3-4"}, kOk},
    });
    const npsim_port_t &p = npsim_state()->ports[1];
    EXPECT_TRUE(p.enabled);
    // One bit for each position that was given: all eight but the empty position 3 make 0xff -
    // 0x08 = 0xf7.
    EXPECT_EQ(p.cos_mask, 0xf7u);
    EXPECT_EQ(p.cosmap[3], 0u);
    EXPECT_EQ(p.cosmap[0], 7u);
    // The rate of 100 kbit/s arrives as 100000 bit/s, and the burst, which was not given, is 8000.
    EXPECT_EQ(p.policing[2].rate, 100000u);
    EXPECT_EQ(p.policing[2].burst, 8000u);
    EXPECT_EQ(p.policing[2].color, 1);
    EXPECT_EQ(p.def_spno, 1u);
    // Switching ignoretag on is expected to leave bit 0x40 clear, not set.
    EXPECT_EQ(p.p_flag & 0x40, 0u);
    const std::string links = run_program("linktabshow", {"calls"}).out;
    EXPECT_NE(links.find("enable_port 1 1\n"), std::string::npos) << links;
    EXPECT_NE(links.find("set_port_linkmode 102 2\n"), std::string::npos) << links;
    // The ports become a bit mask with port 1 at bit 0: ports 1, 3 and 4 give 0x1 + 0x4 + 0x8 =
    // 0xd.
    EXPECT_NE(links.find("set_port_linkdepend 102 2 0xd\n"), std::string::npos) << links;
}

/* The batch form: the sentences of a file, one a line, answered exactly as
 * runs of their own answer them, and the database left as they leave it. */
class GoldenBatch : public Golden {
protected:
    // The batches create a stream and queues, so the simulated NP has to start out empty as well.
    void SetUp() override
    {
        ASSERT_EQ(npsim_reset(), 0);
        Golden::SetUp();
    }

    // The temporary stream is closed at the end of the statement, so the text is complete on disk
    // before a program is started on it. Binary mode keeps NUL bytes and a missing last newline as
    // they are.
    static void write_file(const std::string &path, const std::string &text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    /* tarnconfig -f - with `text` on its standard input. */
    static Result from_stdin(const std::string &text)
    {
        const std::string path = "/tmp/batch-stdin";
        write_file(path, text);
        // The child inherits the test's own descriptor 0, so that one is redirected and this copy
        // kept to restore it.
        const int saved = dup(0);
        const int fd = open(path.c_str(), O_RDONLY);
        dup2(fd, 0);
        // Descriptor 0 now refers to the open file by itself, so the extra one is not needed.
        close(fd);
        Result r = run_program("tarnconfig", {"-f", "-"});
        // Has to be undone before returning, or programs started later would read from the batch
        // file.
        dup2(saved, 0);
        close(saved);
        return r;
    }

    // The database written out as text, which makes two databases comparable with a plain string
    // comparison.
    static std::string dump() { return run_program("tarndump", {}).out; }
};

// A mixture of accepted, refused and ungrammatical sentences, so that a batch which stopped at the
// first error would be noticed. One sentence has a tab, repeated blanks and a trailing blank, and
// "-f" appears as a sentence of its own.
const char *const kBatch[] = {
    "create port 1 npport 1 portType ether",
    "create port 101 npport 0 portType vif",
    "create port 1 npport 1 portType ether",
    "set port 1 aging 30",
    "set\tport  1   aging 300 ",
    "create vlan v<1>&x vid 10",
    "add port 1 to vlan v<1>&x tag off",
    "create sfdbentry 00:00:5e:00:01:0a in vlan v<1>&x port 1",
    "create stream 1/1 qostype wfq",
    "create queue 1/1/-",
    "delete port 1 extra",
    "frobnicate",
    "-f",
    "delete port 101",
};

// Runs the sentences one by one to get the expected output and dump, then runs the same sentences
// as a batch from a file and from standard input.
TEST_F(GoldenBatch, AnswersAsSeparateRuns)
{
    std::string separate, file;
    for (const char *sentence : kBatch) {
        // Splitting at any white space turns the tab and the repeated blanks into plain word
        // boundaries, as the batch reader must do too.
        std::istringstream in(sentence);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        Result r = run_program("tarnconfig", words);
        EXPECT_EQ(r.status, 0) << sentence;
        EXPECT_EQ(r.err, "") << sentence;
        separate += r.out;
        // Each sentence is followed by an empty line, a comment, a line of white space and an
        // indented comment. None of them may produce output.
        file += std::string(sentence) + "\n\n# a comment\n \t\n  #indented too\n";
    }
    // Must be taken now, because the loop below starts over with an empty database.
    const std::string after = dump();
    // Makes sure that the sentences really built something up; comparing two nearly empty dumps
    // would prove little.
    ASSERT_NE(after.find("sfdbentry"), std::string::npos) << after;
    file.pop_back(); /* the last line without its newline */

    for (bool standard_input : {false, true}) {
        SCOPED_TRACE(standard_input ? "-f -" : "-f FILE");
        // Both the NP and the database go back to the start, so that each batch meets the same
        // conditions as the separate runs.
        ASSERT_EQ(npsim_reset(), 0);
        ASSERT_EQ(run_program("tarninit", {}).status, 0);
        write_file("/tmp/batch.tarn", file);
        const Result r = standard_input ? from_stdin(file) : run_program("tarnconfig", {"-f", "/tmp/batch.tarn"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // The answers must follow each other with nothing added between or around them.
        EXPECT_EQ(r.out, separate);
        EXPECT_EQ(dump(), after);
    }
}

/* A line too long, a NUL byte, a file that cannot be read: a message on
 * standard error and status 1, after the answers of the sentences before. */
TEST_F(GoldenBatch, StopsAtWhatItCannotRead)
{
    const std::string ok = "<response>\n  <result>OK</result>\n</response>\n";
    // Exactly as long as a line may be, 4096 bytes without the newline. One more character makes
    // it too long.
    const std::string longest(tarnconfig_batch_line_max, 'a');
    const std::string u = usage_text();
    // The cases share one database and depend on their order. Port 2 is created by the first and
    // enabled by the second; that "enable" answers OK only because the one after the NUL byte was
    // not run. In the same way the third case disables the port, and the last check of the test
    // can enable it again because the sentence after the overlong line was skipped.
    struct Case {
        const char *what;
        std::string text; /* the file; empty: the path alone */
        std::string path;
        std::string out, err;
        int status;
    } cases[] = {
        {"a NUL byte", "create port 2 npport 2 portType ether\nx" + std::string(1, '\0') + "y\nenable port 2\n",
         "/tmp/b1", ok, "tarnconfig: /tmp/b1: line 2 holds a NUL byte\n", 1},
        {"the longest line", "enable port 2\n" + longest + "\n", "/tmp/b2", ok + u, "", 0},
        {"a line too long", "disable port 2\n\n" + longest + "b\nenable port 2\n", "/tmp/b3", ok,
         "tarnconfig: /tmp/b3: line 3 is longer than 4096 bytes\n", 1},
        {"a line too long at the end", longest + "bb", "/tmp/b4", "",
         "tarnconfig: /tmp/b4: line 1 is longer than 4096 bytes\n", 1},
        {"no such file", "", "/tmp/none", "", "tarnconfig: cannot open /tmp/none: No such file or directory\n", 1},
        {"a folder", "", "/tmp", "", "tarnconfig: cannot read /tmp at line 1: Is a directory\n", 1},
        {"an empty file", "", "/dev/null", "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without text name a path that is used as it is and must not be written to.
        if (!c.text.empty())
            write_file(c.path, c.text);
        const Result r = run_program("tarnconfig", {"-f", c.path});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    /* Standard input names itself so. */
    const Result r = from_stdin("enable port 2\n" + longest + "c");
    // The second line is 4097 bytes long and has no newline, so the limit also holds for a last
    // line that just ends.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, ok);
    EXPECT_EQ(r.err, "tarnconfig: standard input: line 2 is longer than 4096 bytes\n");
}

/* Run in a sandbox of its own, where tarninit has not run: the library says
 * why on standard output, then the command gives its generic message. */
TEST(NoDatabase, GenericMessages)
{
    // Comes before the answer on standard output. The exit status is still 0 and standard error
    // stays empty, as run_rows() demands of any sentence.
    const std::string no_db = "libtarnfdb: open_descriptor shmget fail\n";
    // This test does not use the Golden fixture, whose SetUp() would create the database. With no
    // database to ask, create and delete both fall back to code 1 in place of a specific one such
    // as 102.
    run_rows({
        {kCreate5, no_db + ng(1, "cannot create port 5.")},
        {{"delete", "port", "5"}, no_db + ng(1, "cannot delete port 5.")},
    });
}

} // namespace
