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

TEST(Dispatch, SelectsRows)
{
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
        for (auto w : c.words)
            sentence += std::string(" ") + w;
        if (!c.verb) {
            EXPECT_EQ(row, nullptr) << sentence;
            continue;
        }
        ASSERT_NE(row, nullptr) << sentence;
        EXPECT_EQ(row->verb, c.verb) << sentence;
        EXPECT_EQ(row->object, c.object) << sentence;
        EXPECT_EQ(row->attribute, c.attribute) << sentence;
    }
}

/* Every object of every verb in the grammar has a row. */
TEST(Dispatch, GrammarIsComplete)
{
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
            EXPECT_NE(find_command(w), nullptr) << v.verb << " " << o;
        }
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
            std::vector<const char *> w{"set", s.object, "1", a};
            const CommandRow *row = find_command(w);
            ASSERT_NE(row, nullptr) << s.object << " " << a;
            EXPECT_EQ(row->attribute, a);
        }
}

TEST(SideParties, LinkTableKind)
{
    const std::pair<int, int> cases[] = {{0, 0},   {1, 1},   {10, 1},  {11, 0},  {50, 0},
                                         {100, 0}, {101, 2}, {120, 2}, {164, 2}, {165, 0},
                                         {-1, 0}};
    for (auto [port, kind] : cases)
        EXPECT_EQ(linktab_kind(port), kind) << port;
}

TEST(Dispatch, GrammarErrorsMakeNoCall)
{
    const std::string u = usage();
    run_rows({
        {{}, {}, u, {}},
        {{"create"}, {}, u, {}},
        {{"frobnicate", "port", "1"}, {}, u, {}},
        {{"create", "frob", "1"}, {}, u, {}},
        {{"set", "port", "5"}, {}, u, {}},
        {{"set", "frob", "5", "x"}, {}, u, {}},
        /* Not built yet: the usage text. */
        {{"enable", "port", "5"}, {}, u, {}},
    });
}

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

TEST(CreatePort, Success)
{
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

TEST(CreatePort, Failures)
{
    const Calls created{"tarnfdb_create_port(5,1,1)", "linktab_create_port(5,1,1)",
                        "libev_BridgePort_Status(0,5,1,1)", "vigil_register(port,5,1)"};
    const std::vector<std::string> words{"create", "port", "5", "npport", "1", "portType", "ether"};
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

TEST(DeletePort, All)
{
    const std::string u = usage();
    const Calls deleted{"tarnfdb_check_stream_in_port(7)", "tarnfdb_delete_port(7)", "linktab_delete_port(7,1)",
                        "libev_BridgePort_Status(0,7,-1,2)", "vigil_unregister(port,7)"};
    const Calls checked{deleted[0]};
    const Calls tried{deleted[0], deleted[1]};
    const std::vector<std::string> words{"delete", "port", "7"};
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

} // namespace
