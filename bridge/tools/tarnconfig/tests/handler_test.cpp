/*
 * The dispatch and the port commands against stand-ins of the database and
 * the side parties: the answer and the exact sequence of calls for each
 * sentence and each scripted library result.
 */
#include "answer.h"
#include "capture.h"
#include "command_table.h"
#include "fakes.h"
#include "rows.h"
#include "side_parties.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tarnconfig;
using namespace tarnconfig_test;

namespace {

// Looks up find_command() directly with no fakes scripted, so a failure here points at the row
// choice and not at a command's handler. The table mixes sentences that must find a row with near
// misses, such as a capital letter in "Create" or a "set" that stops before its attribute word.
TEST(Dispatch, SelectsRows)
{
    // One sentence and the row it must select. "set port" has a general row next to the ones for
    // single attributes: "aftype" and the unknown "frob" land on the same row. "set vlan" has no
    // such fallback, so "aging" finds nothing there, and neither does "aftype" under "set ether".
    struct Case {
        std::vector<const char *> words;
        const char *verb; /* null: no row, the usage text */
        const char *object;
        const char *attribute;
    } cases[] = {
        {{}, nullptr, nullptr, nullptr},
        {{"create"}, nullptr, nullptr, nullptr},
        {{"frobnicate", "port", "1"}, nullptr, nullptr, nullptr},
        {{"Create", "port", "1"}, nullptr, nullptr, nullptr},
        {{"create", "frob"}, nullptr, nullptr, nullptr},
        {{"create", "port"}, "create", "port", ""},
        {{"show", "clslist"}, "show", "clslist", ""},
        {{"show", "vlan", "1"}, nullptr, nullptr, nullptr},
        {{"enable", "vlan", "1"}, nullptr, nullptr, nullptr},
        {{"delete", "dfdbentry"}, "delete", "dfdbentry", ""},
        {{"create", "dfdbentry"}, nullptr, nullptr, nullptr},
        {{"set", "port", "5"}, nullptr, nullptr, nullptr},
        {{"set", "port", "5", "cosmap"}, "set", "port", "cosmap"},
        {{"set", "port", "5", "link_depend"}, "set", "port", "link_depend"},
        {{"set", "port", "5", "aftype"}, "set", "port", ""},
        {{"set", "port", "5", "frob"}, "set", "port", ""},
        {{"set", "ether", "1", "shaping"}, "set", "ether", "shaping"},
        {{"set", "ether", "1", "aftype"}, nullptr, nullptr, nullptr},
        {{"set", "vlan", "v1", "learning"}, "set", "vlan", "learning"},
        {{"set", "vlan", "v1", "learninglimit"}, "set", "vlan", "learninglimit"},
        {{"set", "vlan", "v1", "aging"}, nullptr, nullptr, nullptr},
        {{"set", "stream", "1/1", "tosmap"}, "set", "stream", "tosmap"},
        {{"set", "queue", "1/1/1", "color"}, "set", "queue", "color"},
        {{"set", "color", "1/1/1/red", "drop_type"}, "set", "color", ""},
        {{"set", "color", "1/1/1/red", "anything"}, "set", "color", ""},
        {{"set", "mirror", "1", "dest"}, "set", "mirror", "dest"},
        {{"set", "mirror", "1", "mode"}, nullptr, nullptr, nullptr},
        {{"set", "clslist", "1", "x"}, nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const CommandRow *row = find_command(c.words);
        std::string sentence;
        // The words are joined again just to label a failure, since the case index alone would not
        // tell which sentence broke. The empty sentence gives an empty label.
        for (auto w : c.words)
            sentence += std::string(" ") + w;
        // A case without a verb expects no row, so it must leave the loop body here: the checks
        // further down read through the row pointer.
        if (!c.verb) {
            EXPECT_EQ(row, nullptr) << sentence;
            continue;
        }
        // ASSERT, not EXPECT: a null row would be dereferenced by the next three checks. It
        // returns from the test function, so the cases after a missing row are not run.
        ASSERT_NE(row, nullptr) << sentence;
        EXPECT_EQ(row->verb, c.verb) << sentence;
        EXPECT_EQ(row->object, c.object) << sentence;
        EXPECT_EQ(row->attribute, c.attribute) << sentence;
    }
}

/* Every object of every verb in the grammar has a row. */
TEST(Dispatch, GrammarIsComplete)
{
    // The verbs whose row is found from two words, verb and object. "set" is handled separately
    // further down because its row also depends on the fourth word.
    struct Verb {
        const char *verb;
        std::vector<const char *> objects;
    } verbs[] = {
        {"create", {"port", "vlan", "stream", "queue", "sfdbentry", "lfdbentry", "clslist", "protgroup", "mirror"}},
        {"delete",
         {"port", "vlan", "stream", "queue", "dfdbentry", "sfdbentry", "lfdbentry", "clslist", "protgroup", "mirror"}},
        {"add", {"port", "clslist", "classify", "protocol"}},
        {"remove", {"port", "clslist", "classify", "protocol"}},
        {"enable", {"port", "mirror"}},
        {"disable", {"port", "mirror"}},
        {"show", {"clslist"}},
    };
    for (const auto &v : verbs)
        for (auto o : v.objects) {
            std::vector<const char *> w{v.verb, o};
            // Checks just that some row exists. Which row it is, and what its handler does, is
            // left to the other tests.
            EXPECT_NE(find_command(w), nullptr) << v.verb << " " << o;
        }
    // The "set" attributes that have a row of their own. Port attributes served by the general
    // row, such as "aftype", are left out on purpose of the check below: their row does not carry
    // the attribute word.
    struct Set {
        const char *object;
        std::vector<const char *> attributes;
    } sets[] = {
        {"ether", {"shaping", "share"}},
        {"port",
         {"class_policing", "default_class", "cosmap", "link_mode", "link_depend", "bandwidth", "link_frame"}},
        {"vlan", {"simple_loop_detection", "learninglimit", "ignorefdb", "learning"}},
        {"stream", {"shaping", "priority", "tosmap"}},
        {"queue", {"pri", "queue_length", "color"}},
        {"mirror", {"source", "dest", "classify", "tag"}},
    };
    for (const auto &s : sets)
        for (auto a : s.attributes) {
            // The "1" fills the place of the object's name so that the attribute becomes the
            // fourth word. The same filler serves a queue, which is otherwise written like 1/1/1,
            // so the lookup must not depend on the form of the name.
            std::vector<const char *> w{"set", s.object, "1", a};
            const CommandRow *row = find_command(w);
            ASSERT_NE(row, nullptr) << s.object << " " << a;
            // A row that is merely not null is too weak a check for "set port": if the row for
            // "cosmap" were lost, the general row would still answer. Comparing the attribute
            // catches that.
            EXPECT_EQ(row->attribute, a);
        }
}

// The kind decides which link-table call a port command makes, and whether it makes one at all, so
// the port tests below rest on these ranges.
TEST(SideParties, LinkTableKind)
{
    // Pairs of port number and expected kind, placed on both sides of each edge: 1 and 10 give
    // kind 1 while 0 and 11 give 0; 101 and 164 give kind 2 while 100 and 165 give 0. A negative
    // number also gives 0.
    const std::pair<int, int> cases[] = {{0, 0},   {1, 1},   {10, 1},  {11, 0},  {50, 0},
                                         {100, 0}, {101, 2}, {120, 2}, {164, 2}, {165, 0},
                                         {-1, 0}};
    for (auto [port, kind] : cases)
        EXPECT_EQ(linktab_kind(port), kind) << port;
}

// Runs sentences without a matching row through the whole dispatch: the answer must be the usage
// text and the list of recorded calls must stay empty.
TEST(Dispatch, GrammarErrorsMakeNoCall)
{
    const std::string u = usage();
    // A row holds the words of the sentence, the scripted library results, the expected answer and
    // the expected calls in order. A scripted result names a function, which of its calls it
    // applies to, counted from zero, and the code that call returns.
    run_rows({
        {{}, {}, u, {}},
        {{"create"}, {}, u, {}},
        {{"frobnicate", "port", "1"}, {}, u, {}},
        {{"create", "frob", "1"}, {}, u, {}},
        {{"set", "port", "5"}, {}, u, {}},
        {{"set", "frob", "5", "x"}, {}, u, {}},
    });
}

// Malformed "create port" sentences must be refused before the database is touched, so the call
// list is empty in these rows. Keywords are case sensitive: "porttype" is refused where "portType"
// is accepted.
TEST(CreatePort, Grammar)
{
    const std::string u = usage();
    run_rows({
        {{"create", "port", "5", "npport", "1", "portType"}, {}, u, {}},
        {{"create", "port", "5", "npport", "1", "portType", "wire"}, {}, u, {}},
        {{"create", "port", "x", "npport", "1", "portType", "ether"}, {}, u, {}},
        {{"create", "port", "5", "npport", "y", "portType", "ether"}, {}, u, {}},
        {{"create", "port", "5", "npport", "1", "porttype", "ether"}, {}, u, {}},
        {{"create", "port", "5", "npport", "1", "portType", "ether", "extra"}, {}, "no more argument\n", {}},
        /* The grammar is checked before the word count. */
        {{"create", "port", "5", "npport", "1", "portType", "wire", "extra"}, {}, u, {}},
    });
}

// A new port goes to the database first, then to the link table, then out as a status event and a
// registration, and last come its 16 filter entries. The type words reach the calls as numbers:
// none is 0, ether is 1 and vif is 2.
TEST(CreatePort, Success)
{
    // The link-table call takes port, kind and NP port. Port 5 is kind 1 and passes its NP port
    // on, giving (5,1,1); port 120 is kind 2 and passes 0 although the sentence says 3. The
    // database still receives the 3.
    run_rows({
        {{"create", "port", "5", "npport", "1", "portType", "ether"},
         {},
         kOk,
         Calls{"tarnfdb_create_port(5,1,1)", "linktab_create_port(5,1,1)", "libev_BridgePort_Status(0,5,1,1)",
               "vigil_register(port,5,1)"} +
             entries(5, 16)},
        /* The third word is not examined; "5x" reads as 5. */
        {{"create", "port", "5x", "foo", "2", "portType", "none"},
         {},
         kOk,
         Calls{"tarnfdb_create_port(5,2,0)", "linktab_create_port(5,1,2)", "libev_BridgePort_Status(0,5,0,1)",
               "vigil_register(port,5,0)"} +
             entries(5, 16)},
        /* High ports: link-table kind 2 without an NP port. */
        {{"create", "port", "120", "npport", "3", "portType", "vif"},
         {},
         kOk,
         Calls{"tarnfdb_create_port(120,3,2)", "linktab_create_port(120,2,0)",
               "libev_BridgePort_Status(0,120,2,1)", "vigil_register(port,120,2)"} +
             entries(120, 16)},
        /* Outside both ranges: no link-table call. */
        {{"create", "port", "50", "npport", "0", "portType", "ether"},
         {},
         kOk,
         Calls{"tarnfdb_create_port(50,0,1)", "libev_BridgePort_Status(0,50,1,1)", "vigil_register(port,50,1)"} +
             entries(50, 16)},
    });
}

// Known codes have a text of their own and other codes fall back to a general one, with the number
// kept in the answer: 1202 says that the port exists, while 1 and 102 both say "cannot create port
// 5.".
TEST(CreatePort, Failures)
{
    // The calls that come before the filter entries. A failing tarnfdb_create_port is itself
    // recorded and nothing follows it, hence created[0] alone in the first rows; a failing entry
    // comes after all four.
    const Calls created{"tarnfdb_create_port(5,1,1)", "linktab_create_port(5,1,1)",
                        "libev_BridgePort_Status(0,5,1,1)", "vigil_register(port,5,1)"};
    const std::vector<std::string> words{"create", "port", "5", "npport", "1", "portType", "ether"};
    // The call number in a scripted result counts from zero and the failing call is recorded too,
    // so a failure at entry 3 expects four entries and one at entry 15 expects all 16. No delete
    // call follows in these rows.
    run_rows({
        {words, {{"tarnfdb_create_port", 0, 1201}}, ng(1201, "maxmum number of ports."), {created[0]}},
        {words, {{"tarnfdb_create_port", 0, 1202}}, ng(1202, "port 5 already exists."), {created[0]}},
        {words, {{"tarnfdb_create_port", 0, 1}}, ng(1, "cannot create port 5."), {created[0]}},
        {words, {{"tarnfdb_create_port", 0, 102}}, ng(102, "cannot create port 5."), {created[0]}},
        /* The first failing entry ends the run; the port and earlier entries stay. */
        {words, {{"tarnfdb_create_lfil", 0, 2001}}, ng(2001, "fdbentry already exists."), created + entries(5, 1)},
        {words, {{"tarnfdb_create_lfil", 3, 102}}, ng(102, "port 5 does not exist."), created + entries(5, 4)},
        {words, {{"tarnfdb_create_lfil", 15, 2002}}, ng(2002, "cannot create fdbentry."), created + entries(5, 16)},
    });
}

// Deletion asks first whether a stream still sits in the port and touches nothing if that fails.
// The side parties hear of it only after the database has really deleted the port, so they do not
// drop a port that still exists.
TEST(DeletePort, All)
{
    const std::string u = usage();
    // The full sequence for port 7, which is link-table kind 1. The status event carries -1 in the
    // place of the type and ends in 2, where creation ends in 1.
    const Calls deleted{"tarnfdb_check_stream_in_port(7)", "tarnfdb_delete_port(7)", "linktab_delete_port(7,1)",
                        "libev_BridgePort_Status(0,7,-1,2)", "vigil_unregister(port,7)"};
    const Calls checked{deleted[0]};
    // The calls when the check passes but the database refuses the deletion: link table, event and
    // unregistering must all be absent.
    const Calls tried{deleted[0], deleted[1]};
    const std::vector<std::string> words{"delete", "port", "7"};
    // The same code can give different texts depending on the call that returned it: 1303 from the
    // stream check says that a stream still belongs to the port, but 1303 from tarnfdb_delete_port
    // gets the general text. Port 50 lies outside both link-table ranges, so its deletion skips
    // that call.
    run_rows({
        {{"delete", "port"}, {}, u, {}},
        {{"delete", "port", "x"}, {}, u, {}},
        {{"delete", "port", "x", "y"}, {}, u, {}},
        {{"delete", "port", "7", "y"}, {}, "no more argument\n", {}},
        {words, {}, kOk, deleted},
        {{"delete", "port", "120"},
         {},
         kOk,
         {"tarnfdb_check_stream_in_port(120)", "tarnfdb_delete_port(120)", "linktab_delete_port(120,2)",
          "libev_BridgePort_Status(0,120,-1,2)", "vigil_unregister(port,120)"}},
        {{"delete", "port", "50"},
         {},
         kOk,
         {"tarnfdb_check_stream_in_port(50)", "tarnfdb_delete_port(50)", "libev_BridgePort_Status(0,50,-1,2)",
          "vigil_unregister(port,50)"}},
        {words, {{"tarnfdb_check_stream_in_port", 0, 102}}, ng(102, "port 7 does not exist."), checked},
        {words, {{"tarnfdb_check_stream_in_port", 0, 1303}}, ng(1303, "some stream belongs to port 7 yet."), checked},
        {words, {{"tarnfdb_check_stream_in_port", 0, 1}}, ng(1, "cannot delete port 7."), checked},
        {words, {{"tarnfdb_delete_port", 0, 1301}}, ng(1301, "port 7 belongs to vlan yet."), tried},
        {words, {{"tarnfdb_delete_port", 0, 1302}}, ng(1302, "IP interface belongs to port 7 yet."), tried},
        {words, {{"tarnfdb_delete_port", 0, 102}}, ng(102, "port 7 does not exist."), tried},
        {words, {{"tarnfdb_delete_port", 0, 1303}}, ng(1303, "cannot delete port 7."), tried},
    });
}

/* Stream 1/2 is index 1: the stand-in database reports it as a WFQ stream. */
TEST(Streams, CallsAndSideParties)
{
    // The database part of creating a stream: create it, bind it to its port, set its QoS type.
    // The registration is not in this list because it comes last, and only after all three have
    // succeeded.
    const Calls created{"tarnfdb_create_stream(1)", "tarnfdb_add_stream_to_port(1,1,1)",
                        "tarnfdb_set_qostype_in_stream(1,2,2048,64)"};
    const std::vector<std::string> create{"create", "stream", "1/2", "qostype", "pq"};
    const std::vector<std::string> remove{"delete", "stream", "1/2"};
    // The queue check comes first so that a stream with queues is left alone. The shaping rate
    // update comes last, after the stream is gone; if it fails, the answer is an error although
    // the calls are the same as for success.
    const Calls deleted{"tarnfdb_check_queue_in_stream(1,2)", "tarnfdb_rem_stream_from_port(1,1,1)",
                        "tarnfdb_delete_stream(1)", "vigil_unregister(stream,1/2)",
                        "tarnfdb_stream_shaping_rate_update(1)"};
    // Index is (port - 1) * 256 + stream - 1, so 4/256 is 1023, while messages keep the number as
    // typed. Rates are multiplied by 1000, and so are bursts unless "byte" follows: 500-900 byte
    // stays 500 and 900. Without a burst 8000 is passed, and a single rate serves as both minimum
    // and maximum. In the tosmap, 129 is 0x81, marking the first and eighth entries; b8/fc gives
    // 184 and 252, and 10 without a mask gives 16 and 255.
    run_rows({
        {create, {}, kOk, created + Calls{"vigil_register(stream,1/2,-1)"}},
        /* A stream that cannot be bound is deleted again. */
        {create, {{"tarnfdb_add_stream_to_port", 0, 2401}}, ng(2401, "stream 2 already belongs to port."),
         {created[0], created[1], "tarnfdb_delete_stream(1)"}},
        {create, {{"tarnfdb_add_stream_to_port", 0, 102}}, ng(102, "port 1 does not exist."),
         {created[0], created[1], "tarnfdb_delete_stream(1)"}},
        /* One whose QoS type cannot be set stays. */
        {create, {{"tarnfdb_set_qostype_in_stream", 0, 1}}, ng(1, "stream 2 cannot set red."), created},
        {create, {{"tarnfdb_create_stream", 0, 2501}}, ng(2501, "streamno 2 already exists."), {created[0]}},
        {remove, {}, kOk, deleted},
        {remove, {{"tarnfdb_stream_shaping_rate_update", 0, 1}}, ng(1, "stream in port 1 cannot update shaping rate."),
         deleted},
        {remove, {{"tarnfdb_check_queue_in_stream", 0, 2403}}, ng(2403, "some queue belongs to stream 2 yet."),
         {deleted[0]}},
        {remove, {{"tarnfdb_rem_stream_from_port", 0, 2402}}, ng(2402, "stream 2 does not belongs to port 1."),
         {deleted[0], deleted[1]}},
        {{"set", "stream", "1/2", "shaping", "on", "maxrate", "1000", "minrate", "100", "maxburst", "10", "minburst", "5"},
         {},
         kOk,
         {"tarnfdb_set_shaping_in_stream(1,100000,5000,1000000,10000)", "tarnfdb_stream_shaping_rate_update(1)"}},
        {{"set", "stream", "4/256", "shaping", "off"},
         {},
         kOk,
         {"tarnfdb_set_shaping_in_stream(1023,0,0,0,0)", "tarnfdb_stream_shaping_rate_update(4)"}},
        {{"set", "stream", "1/2", "shaping", "on", "rate", "100"},
         {},
         kOk,
         {"tarnfdb_set_shaping_in_stream(1,100000,8000,100000,8000)", "tarnfdb_stream_shaping_rate_update(1)"}},
        {{"set", "stream", "1/2", "shaping", "on", "rate", "100-200", "burst", "500-900", "byte"},
         {},
         kOk,
         {"tarnfdb_set_shaping_in_stream(1,100000,500,200000,900)", "tarnfdb_stream_shaping_rate_update(1)"}},
        {{"set", "stream", "1/2", "tosmap", "b8/fc,,,,,,,10"}, {}, kOk, {"tarnfdb_set_stream_tosmap(1,129,184,252,16,255)"}},
    });
}

TEST(Queues, CallsAndSideParties)
{
    // The calls for creating queue c of stream 1/2. A stream has eight queues, so the queue index
    // is stream index 1 * 8 + c: queue 1/2/3 is 11. The event and the registration follow only
    // once the queue has joined its stream.
    auto created = [](int c) {
        const std::string q = std::to_string(8 + c), cs = std::to_string(c);
        return Calls{"tarnfdb_create_queue(" + q + ",256,16384)",
                     "tarnfdb_add_queue_to_stream(" + q + ",1," + cs + ",1," + cs + ",1)",
                     "libev_Queue_Status(0,1,2," + cs + ",1)", "vigil_register(queue,1/2/" + cs + ",-1)"};
    };
    // Deletion mirrors creation: the queue leaves its stream before it is deleted, and the event
    // ends in 2 instead of 1. Unlike creation, it does not ask for the stream's information first.
    auto deleted = [](int c) {
        const std::string q = std::to_string(8 + c), cs = std::to_string(c);
        return Calls{"tarnfdb_rem_queue_from_stream(" + q + ",1," + cs + ")", "tarnfdb_delete_queue(" + q + ")",
                     "libev_Queue_Status(0,1,2," + cs + ",2)", "vigil_unregister(queue,1/2/" + cs + ")"};
    };
    const Calls info{"tarnfdb_get_stream_info(1)"};
    Calls all_but_3 = info, all_deleted, two_then_full = info + created(0) + created(1);
    // Builds the lists for "1/2/-", which stands for queues 0 to 7. A queue that fails leaves just
    // its first call in the list: 3 already exists on creation and 5 is not in the stream on
    // deletion. The others run in full.
    for (int c = 0; c < 8; ++c) {
        all_but_3 = all_but_3 + (c == 3 ? Calls{"tarnfdb_create_queue(11,256,16384)"} : created(c));
        all_deleted = all_deleted + (c == 5 ? Calls{"tarnfdb_rem_queue_from_stream(13,1,5)"} : deleted(c));
    }
    // The third creation, queue index 10, is attempted and recorded, but a lack of frame buffers
    // ends the run there. Queues 0 and 1 stay, as no delete calls are expected.
    two_then_full.push_back("tarnfdb_create_queue(10,256,16384)");
    // With "-", 2301 on creation and 2352 on deletion are passed over and the answer is still OK;
    // for a single queue the same codes are errors. Other codes stop the run. Lengths are rounded
    // up to whole units: 1000 becomes 24 * 64 = 1536, and 300000 becomes 2344 * 128 = 300032. For
    // wred, each threshold is followed by its drop value, so minimums 1 and 3 with maximums 2 and
    // 4 are passed as 1,3,2,4. Colors are green 0, yellow 1, red 2.
    run_rows({
        {{"create", "queue", "1/2/-"}, {{"tarnfdb_create_queue", 3, 2301}}, kOk, all_but_3},
        {{"create", "queue", "1/2/3"}, {{"tarnfdb_create_queue", 0, 2301}}, ng(2301, "queue 1/2/3 already exists."),
         info + Calls{"tarnfdb_create_queue(11,256,16384)"}},
        {{"create", "queue", "1/2/-"}, {{"tarnfdb_create_queue", 2, 2303}},
         ng(2303, "not enough frame buffers to create queue."), two_then_full},
        /* A queue that cannot join its stream stays created. */
        {{"create", "queue", "1/2/3"}, {{"tarnfdb_add_queue_to_stream", 0, 2351}},
         ng(2351, "queue 3 already belongs to stream."),
         info + Calls{"tarnfdb_create_queue(11,256,16384)", "tarnfdb_add_queue_to_stream(11,1,3,1,3,1)"}},
        {{"create", "queue", "1/2/3"}, {{"tarnfdb_get_stream_info", 0, 106}}, ng(106, "stream 2 does not exist."), info},
        {{"delete", "queue", "1/2/-"}, {{"tarnfdb_rem_queue_from_stream", 5, 2352}}, kOk, all_deleted},
        {{"delete", "queue", "1/2/5"}, {{"tarnfdb_rem_queue_from_stream", 0, 2352}},
         ng(2352, "queue 1/2/5 does not belong to stream."), {"tarnfdb_rem_queue_from_stream(13,1,5)"}},
        {{"delete", "queue", "1/2/-"}, {{"tarnfdb_rem_queue_from_stream", 1, 1}},
         ng(1, "cannot remove queue 1/2/1."), deleted(0) + Calls{"tarnfdb_rem_queue_from_stream(9,1,1)"}},
        {{"set", "queue", "1/2/3", "pri", "2"}, {}, kOk, {"tarnfdb_set_queue_qos(11,1,2,1)"}},
        {{"set", "queue", "1/2/3", "pri", "2", "ratio", "5"}, {}, kOk, {"tarnfdb_set_queue_qos(11,1,2,5)"}},
        {{"set", "queue", "1/2/0", "queue_length", "1000"}, {}, kOk, {"tarnfdb_set_queue_size(8,1,0,24,1536)"}},
        {{"set", "queue", "1/2/0", "queue_length", "300000"}, {}, kOk, {"tarnfdb_set_queue_size(8,1,0,2344,300032)"}},
        {{"set", "queue", "1/2/0", "color", "red", "drop_type", "wred", "thresh", "10-90", "drop", "5"},
         {},
         kOk,
         {"tarnfdb_set_red_in_stream(1,0,2,10,5,90,5)"}},
        {{"set", "color", "1/2/7/yellow", "drop_type", "wred", "min_thresh", "1", "max_thresh", "2", "min_drop", "3",
          "max_drop", "4"},
         {},
         kOk,
         {"tarnfdb_set_red_in_stream(1,7,1,1,3,2,4)"}},
        {{"set", "color", "1/2/7/green", "drop_type", "taildrop"}, {}, kOk, {"tarnfdb_set_red_in_stream(1,7,0,100,0,0,0)"}},
    });
}

// Port settings reach the database first and the link table second, where one is involved. An
// error from the database therefore leaves the link table uncalled, as with enabling port 5 when
// it is already enabled.
TEST(PortSettings, CallsAndSideParties)
{
    // The selector that the on/off settings pass to tarnfdb_set_param_to_port. The settings that
    // carry a value use others: 16 for tagtype, 32 for pvid, 64 for aging and 128 for sldbreaker.
    const uint32_t mode = 0x8001;
    // Builds the expected call for a setting kept as a bit: mask names the bit to change and flag
    // gives its new state. The four zeros are the value fields, unused here, for tag type, pvid,
    // aging and sldbreaker in that order.
    auto param = [&](int port, int flag, int what, int mask) {
        return "tarnfdb_set_param_to_port(" + std::to_string(port) + "," + std::to_string(flag) + ",0,0,0,0," +
               std::to_string(what) + "," + std::to_string(mask) + ")";
    };
    // "ignoretag" is inverted: on clears bit 0x40 and off sets it, whereas "ignorefdb on" sets its
    // bit. Port lists become bit masks with port 1 in bit 0, so "1,3-4" is 1 + 4 + 8 = 13. A blank
    // cosmap entry clears its bit: with the fourth empty the mask is 247, or 0xf7, and 0 is passed
    // as its value. In default_class 3/2/yellow the 3 becomes 2, counted from zero, and the second
    // number stays 2. Ether shaping also updates the stream rates, and an error there comes after
    // the new shaping is set.
    run_rows({
        {{"enable", "port", "5"}, {}, kOk, {"tarnfdb_enable_port(5)", "linktab_enable_port(5,1)"}},
        {{"enable", "port", "5"}, {{"tarnfdb_enable_port", 0, 1205}}, ng(1205, "port 5 already enable."),
         {"tarnfdb_enable_port(5)"}},
        {{"disable", "port", "120"}, {}, kOk, {"tarnfdb_disable_port(120)", "linktab_disable_port(120,2)"}},
        {{"disable", "port", "50"}, {{"tarnfdb_disable_port", 0, 1304}}, ng(1304, "port 50 already disable."),
         {"tarnfdb_disable_port(50)"}},
        {{"set", "port", "2", "ignoretag", "on"}, {}, kOk, {param(2, 0, mode, 0x40)}},
        {{"set", "port", "2", "ignoretag", "off"}, {}, kOk, {param(2, 0x40, mode, 0x40)}},
        {{"set", "port", "2", "aftype", "all"}, {}, kOk, {param(2, 0x10, mode, 0x10)}},
        {{"set", "port", "2", "ignorefdb", "on"}, {}, kOk, {param(2, 0x2000, mode, 0x2000)}},
        {{"set", "port", "2", "pvid", "4096"}, {}, kOk,
         {"tarnfdb_set_param_to_port(2,0,0,4096,0,0,32,0)"}},
        {{"set", "port", "2", "tagtype", "88a8"}, {}, kOk, {"tarnfdb_set_param_to_port(2,0,34984,0,0,0,16,0)"}},
        {{"set", "port", "2", "aging", "60"}, {}, kOk, {"tarnfdb_set_param_to_port(2,0,0,0,60,0,64,0)"}},
        {{"set", "port", "2", "sldbreaker", "on"}, {}, kOk, {"tarnfdb_set_param_to_port(2,0,0,0,0,1,128,0)"}},
        {{"set", "port", "2", "sldbreaker", "on"}, {{"tarnfdb_set_param_to_port", 0, 2201}},
         ng(2201, "port 2 does not support sldbreaker."), {"tarnfdb_set_param_to_port(2,0,0,0,0,1,128,0)"}},
        {{"set", "port", "102", "link_mode", "and"}, {}, kOk,
         {"tarnfdb_set_link_mode(102,1)", "linktab_set_port_linkmode(102,1)"}},
        {{"set", "port", "102", "link_depend", "port", "1,3-4"}, {}, kOk,
         {"tarnfdb_set_link_depend(102,2,13)", "linktab_set_port_linkdepend(102,2,13)"}},
        {{"set", "port", "102", "link_depend", "vlan"}, {}, kOk,
         {"tarnfdb_set_link_depend(102,1,0)", "linktab_set_port_linkdepend(102,1,0)"}},
        {{"set", "port", "1", "cosmap", "val", "7,6,5,,3,2,1,0"}, {}, kOk,
         {"tarnfdb_set_port_cosmap(1,247,7,6,5,0,3,2,1,0)"}},
        {{"set", "port", "1", "cosmap", "bit", "f0", "val", "01234567"}, {}, kOk,
         {"tarnfdb_set_port_cosmap(1,240,0,1,2,3,4,5,6,7)"}},
        {{"set", "port", "1", "class_policing", "class", "3", "on", "rcolor", "discard", "rate", "64", "burst", "80",
          "byte"},
         {},
         kOk,
         {"tarnfdb_set_port_class_policing(1,3,64000,80,255)"}},
        {{"set", "port", "1", "class_policing", "class", "9", "off"}, {{"tarnfdb_set_port_class_policing", 0, 2203}},
         ng(2203, "invalid class number 9."), {"tarnfdb_set_port_class_policing(1,9,0,0,0)"}},
        {{"set", "port", "1", "default_class", "3/2/yellow"}, {}, kOk, {"tarnfdb_set_default_class(1,2,2,1)"}},
        {{"set", "port", "1", "bandwidth", "frame_gap"}, {}, kOk, {"tarnfdb_set_port_bandwidth_calc_mode(1,1)"}},
        {{"set", "port", "1", "link_frame", "pae", "forward"}, {}, kOk, {"tarnfdb_set_port_link_frames(1,3,1)"}},
        {{"set", "ether", "1", "shaping", "on", "rate", "100"}, {}, kOk,
         {"tarnfdb_set_ph_shaping(1,100000,8000)", "tarnfdb_stream_shaping_rate_update(1)"}},
        {{"set", "ether", "3", "shaping", "off"}, {{"tarnfdb_set_ph_shaping", 0, 108}}, ng(108, "ether 3 does not exist."),
         {"tarnfdb_set_ph_shaping(3,0,0)"}},
        {{"set", "ether", "2", "shaping", "off"}, {{"tarnfdb_stream_shaping_rate_update", 0, 1}},
         ng(1, "stream in port 2 cannot update shaping rate."),
         {"tarnfdb_set_ph_shaping(2,0,0)", "tarnfdb_stream_shaping_rate_update(2)"}},
    });
}

} // namespace
