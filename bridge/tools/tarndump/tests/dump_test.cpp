/*
 * tarndump end to end against a database that tarninit created: the
 * envelope and its arguments, the replay lines of settings made through the
 * library, and the round trip: a configuration built through tarnconfig is
 * dumped, replayed line by line into a fresh database and dumped again.
 */
#include "npsim.h"
#include "support/golden.h"
#include "support/program.h"
#include "tarnfdb.h"
#include "tarnfdb_test.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarn::test::Result;
using tarn::test::run_program;

const std::string kHead = "<response>\n  <result>OK</result>\n  <config>\n";
const std::string kTail = "  </config>\n</response>\n";

std::string envelope(const std::string &lines)
{
    std::string out = kHead;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        out += "    <command>tarnconfig " + line + "</command>\n";
    return out + kTail;
}

void fresh_database()
{
    Result init = run_program("tarninit", {});
    ASSERT_EQ(init.status, 0);
    ASSERT_EQ(init.out, "");
}

void config(const std::vector<std::string> &words)
{
    Result r = run_program("tarnconfig", words);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("<result>OK</result>"), std::string::npos) << r.out;
}

std::string dump(const std::vector<std::string> &args = {})
{
    Result r = run_program("tarndump", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    return r.out;
}

// The command words of every <command> line of a dump, unescaped.
std::vector<std::vector<std::string>> command_lines(const std::string &answer)
{
    const std::string open = "<command>tarnconfig ", close = "</command>";
    std::vector<std::vector<std::string>> lines;
    for (size_t at = answer.find(open); at != std::string::npos; at = answer.find(open, at)) {
        at += open.size();
        std::string text = answer.substr(at, answer.find(close, at) - at);
        for (auto [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
            for (size_t k = text.find(from); k != std::string::npos; k = text.find(from, k + 1))
                text.replace(k, std::string(from).size(), to);
        std::istringstream words(text);
        std::vector<std::string> line;
        for (std::string w; words >> w;)
            line.push_back(w);
        lines.push_back(line);
    }
    return lines;
}

class Dump : public ::testing::Test {
protected:
    void SetUp() override { fresh_database(); }

    void TearDown() override
    {
        char msg[256];
        EXPECT_EQ(tarnfdb_check_integrity(msg, sizeof msg), 0) << msg;
    }

    // Dumps, replays the lines into a fresh NP and database, and dumps
    // again; the rebuilt database must also agree with the NP.
    void round_trip()
    {
        const std::string first = dump();
        ASSERT_EQ(npsim_reset(), 0);
        fresh_database();
        for (const auto &line : command_lines(first))
            config(line);
        EXPECT_EQ(dump(), first);
        std::string differences;
        EXPECT_EQ(tarnfdb_compare_np(
                      [](const char *line, void *ctx) { *static_cast<std::string *>(ctx) += line + std::string("\n"); },
                      &differences),
                  0)
            << differences;
    }
};

TEST_F(Dump, EnvelopeAndArguments)
{
    uint32_t err;
    ASSERT_EQ(tarnfdb_create_port(1, 1, TARNFDB_PT_ETHER, &err), 0);
    const std::string port = envelope("create port 1 npport 1 portType ether\n");
    tarn::test::run_golden("tarndump", {
        {{}, 0, port, ""},
        {{"all"}, 0, port, ""},
        {{"port"}, 0, port, ""},
        {{"vlan"}, 0, envelope(""), ""},
        /* The port's reserved-address entries belong to the system. */
        {{"fdb"}, 0, envelope(""), ""},
        {{"frob"}, 0, envelope(""), ""},
    });
    ASSERT_EQ(tarnfdb_delete_port(1, &err), 0);
    EXPECT_EQ(dump(), envelope(""));
}

TEST_F(Dump, PortAndEtherSettings)
{
    uint32_t err;
    const uint32_t map[8] = {7, 0, 5, 0, 0, 0, 0, 1};
    ASSERT_EQ(tarnfdb_create_port(2, 2, TARNFDB_PT_ETHER, &err), 0);
    ASSERT_EQ(tarnfdb_create_port(101, 0, TARNFDB_PT_VIF, &err), 0);
    ASSERT_EQ(tarnfdb_create_port(7, 0, TARNFDB_PT_NONE, &err), 0);
    ASSERT_EQ(tarnfdb_set_port_class_policing(2, 3, 2000000, 16000, 255, &err), 0);
    ASSERT_EQ(tarnfdb_set_port_class_policing(2, 5, 64000, 8000, 1, &err), 0);
    ASSERT_EQ(tarnfdb_set_port_cosmap(2, 0x85, map, &err), 0);
    ASSERT_EQ(tarnfdb_set_default_class(2, 1, 3, 2, &err), 0);
    ASSERT_EQ(tarnfdb_set_port_bandwidth_calc_mode(2, 1, &err), 0);
    ASSERT_EQ(tarnfdb_set_port_link_frames(2, 0, 1, &err), 0);
    ASSERT_EQ(tarnfdb_set_port_link_frames(2, 3, 1, &err), 0);
    ASSERT_EQ(tarnfdb_enable_port(2, &err), 0);
    ASSERT_EQ(tarnfdb_set_link_mode(101, 2, &err), 0);
    ASSERT_EQ(tarnfdb_set_link_depend(101, 2, 0x5, &err), 0);
    ASSERT_EQ(tarnfdb_set_ph_shaping(1, 100000000, 8000, &err), 0);
    ASSERT_EQ(tarnfdb_set_ph_shaping(3, 64000, 500, &err), 0);
    EXPECT_EQ(dump({"ether"}), envelope("set ether 1 shaping on rate 100000\n"
                                        "set ether 3 shaping on rate 64 burst 500 byte\n"));
    EXPECT_EQ(dump({"port"}),
              envelope("create port 2 npport 2 portType ether\n"
                       "set port 2 default_class 2/3/red\n"
                       "set port 2 cosmap bit 85 val 7,,5,,,,,1\n"
                       "set port 2 class_policing class 3 on rcolor discard rate 2000 burst 16000 byte\n"
                       "set port 2 class_policing class 5 on rcolor yellow rate 64\n"
                       "set port 2 bandwidth frame_gap\n"
                       "set port 2 link_frame bpdu forward\n"
                       "set port 2 link_frame pae forward\n"
                       "enable port 2\n"
                       "create port 7 npport 0 portType none\n"
                       "set port 7 aftype tagonly\n"
                       "create port 101 npport 0 portType vif\n"
                       "set port 101 link_mode or\n"
                       "set port 101 link_depend port 1,3\n"));
}

TEST_F(Dump, RoundTripOfVlansAndGroups)
{
    for (const char *port : {"1", "2", "3"})
        config({"create", "port", port, "npport", port, "portType", "ether"});
    config({"create", "port", "101", "npport", "0", "portType", "vif"});
    config({"create", "protgroup", "3"});
    config({"add", "protocol", "0800", "to", "protgroup", "3"});
    config({"add", "protocol", "86dd", "to", "protgroup", "3"});
    config({"create", "protgroup", "5"});
    config({"add", "protocol", "88b5", "to", "protgroup", "5"});
    config({"create", "vlan", "v1", "vid", "10"});
    config({"create", "vlan", "a<b&c", "vid", "20"});
    config({"create", "vlan", "local", "vid", "4096"});
    config({"set", "vlan", "v1", "simple_loop_detection", "on"});
    config({"set", "vlan", "v1", "ignorefdb", "on"});
    config({"set", "vlan", "a<b&c", "learning", "off"});
    config({"add", "port", "1", "to", "vlan", "v1", "tag", "off"});
    config({"add", "port", "2", "to", "vlan", "v1", "tag", "on", "tagtype", "88a8"});
    config({"add", "port", "2", "to", "vlan", "a<b&c", "tag", "off", "protgroup", "3"});
    config({"add", "port", "3", "to", "vlan", "a<b&c", "tag", "off", "protgroup", "5"});
    config({"add", "port", "101", "to", "vlan", "a<b&c", "tag", "on", "tagtype", "8100"});
    config({"add", "port", "3", "to", "vlan", "local", "tag", "off"});

    EXPECT_EQ(dump({"protgroup"}), envelope("create protgroup 3\n"
                                            "add protocol 0800 to protgroup 3\n"
                                            "add protocol 86dd to protgroup 3\n"
                                            "create protgroup 5\n"
                                            "add protocol 88b5 to protgroup 5\n"));
    EXPECT_EQ(dump({"vlan"}), envelope("create vlan v1 vid 10\n"
                                       "set vlan v1 simple_loop_detection on\n"
                                       "set vlan v1 ignorefdb on\n"
                                       "add port 1 to vlan v1 tag off\n"
                                       "add port 2 to vlan v1 tag on tagtype 88a8\n"
                                       "create vlan a&lt;b&amp;c vid 20\n"
                                       "set vlan a&lt;b&amp;c learning off\n"
                                       "add port 2 to vlan a&lt;b&amp;c tag off protgroup 3\n"
                                       "add port 3 to vlan a&lt;b&amp;c tag off protgroup 5\n"
                                       "add port 101 to vlan a&lt;b&amp;c tag on tagtype 8100\n"
                                       "create vlan local vid 4096\n"
                                       "add port 3 to vlan local tag off\n"));
    round_trip();
}

TEST_F(Dump, RoundTripOfUserEntries)
{
    for (const char *port : {"1", "2"})
        config({"create", "port", port, "npport", port, "portType", "ether"});
    config({"create", "vlan", "v&1", "vid", "10"});
    config({"add", "port", "2", "to", "vlan", "v&1", "tag", "off"});
    config({"create", "sfdbentry", "00:00:5e:00:01:0a", "in", "vlan", "v&1", "port", "2"});
    config({"create", "sfdbentry", "02:00:00:00:00:99", "in", "vlan", "v&1", "discard"});
    config({"create", "lfdbentry", "02:00:00:00:01:01", "in", "port", "1", "local"});
    const std::string lines = dump({"fdb"});
    EXPECT_NE(lines.find("<command>tarnconfig create sfdbentry 00:00:5e:00:01:0a in vlan v&amp;1 port 2 flag "),
              std::string::npos) << lines;
    EXPECT_NE(lines.find("<command>tarnconfig create sfdbentry 02:00:00:00:00:99 in vlan v&amp;1 discard</command>"),
              std::string::npos) << lines;
    /* A user's local entry replays as a discard entry whatever its kind. */
    EXPECT_NE(lines.find("<command>tarnconfig create lfdbentry 02:00:00:00:01:01 in port 1 discard</command>"),
              std::string::npos) << lines;
    EXPECT_EQ(command_lines(lines).size(), 3u) << lines;
    round_trip();
}

TEST_F(Dump, StreamClassifyAndMirrorLines)
{
    for (const char *port : {"1", "2", "3"})
        config({"create", "port", port, "npport", port, "portType", "ether"});
    config({"create", "vlan", "a&b", "vid", "10"});
    config({"add", "port", "1", "to", "vlan", "a&b", "tag", "off"});
    config({"add", "port", "2", "to", "vlan", "a&b", "tag", "on"});

    config({"create", "stream", "2/3", "qostype", "pq"});
    config({"set", "stream", "2/3", "shaping", "on", "rate", "1000", "burst", "3000", "byte"});
    config({"set", "stream", "2/3", "priority", "0"});
    config({"create", "queue", "2/3/4"});
    config({"set", "queue", "2/3/4", "pri", "1"});
    config({"set", "queue", "2/3/0", "color", "red", "drop_type", "wred", "thresh", "20", "drop", "5-9"});
    config({"create", "stream", "1/1", "qostype", "wfq"});
    config({"set", "stream", "1/1", "shaping", "on", "maxrate", "5000"});
    config({"set", "stream", "1/1", "tosmap", "10,,ff/f0"});
    config({"create", "queue", "1/1/2"});
    config({"set", "queue", "1/1/2", "pri", "2", "ratio", "3"});
    config({"create", "queue", "1/1/5"});
    config({"set", "queue", "1/1/5", "queue_length", "2000"});
    uint32_t err;
    /* A stream whose QoS type was never set, and one no port holds. */
    ASSERT_EQ(tarnfdb_create_stream(512, &err), 0);
    ASSERT_EQ(tarnfdb_add_stream_to_port(512, 3, 0, &err), 0);
    ASSERT_EQ(tarnfdb_create_stream(700, &err), 0);
    EXPECT_EQ(dump({"stream"}), envelope("create stream 1/1 qostype wfq\n"
                                         "set stream 1/1 shaping on rate 0-5000\n"
                                         "set stream 1/1 tosmap 10,,f0/f0,,,,,\n"
                                         "create queue 1/1/2\n"
                                         "set queue 1/1/2 pri 2 ratio 3\n"
                                         "create queue 1/1/5\n"
                                         "set queue 1/1/5 queue_length 2048\n"
                                         "create stream 2/3 qostype pq\n"
                                         "set stream 2/3 shaping on rate 1000 burst 3000 byte\n"
                                         "set stream 2/3 priority 0 \n"
                                         "create queue 2/3/4\n"
                                         "set queue 2/3/4 pri 1\n"
                                         "set queue 2/3/0 color red drop_type wred thresh 20 drop 5-9\n"
                                         "create stream 3/1 qostype wfq\n"));

    /* The line of stream 1 (stored 0), class 2, yellow, matching only
     * 10.0.0.1, made through the library. */
    config({"create", "clslist", "3"});
    tarnfdb_clsline_t line{};
    line.cls = 2;
    line.color = 1;
    line.flags = TARNFDB_CM_DST_IP;
    line.dst_ip = {0x0a000001, 0, 0xFFFFFFFF, 0};
    ASSERT_EQ(tarnfdb_add_classify_action_to_profile(3, 0, &line, &err), 0);
    config({"add", "classify", "5/0/red", "normal", "10.0.0.1-10.0.0.9", "192.168.0.0/16", "-9", "tcp",
            "1000-2000", "22", "96/ff0", "3", "88a8-88b5", "1,,ab/ff", "to", "clslist", "3"});
    config({"add", "clslist", "3", "to", "port", "2", "vlan", "a&b", "14/2,30"});
    config({"create", "clslist", "4"});
    config({"add", "clslist", "4", "to", "port", "1", "vlan", "a&b"});
    EXPECT_EQ(dump({"classify"}),
              envelope("create clslist 3\n"
                       "add classify 1/2/yellow normal 10.0.0.1 - - - - - - - - - to clslist 3 line 1 \n"
                       "add classify 5/0/red normal 10.0.0.1-10.0.0.9 192.168.0.0/16 0-9 tcp 1000-2000 22 "
                       "96/ff0 3 88a8-88b5 1,,ab/ff, to clslist 3 line 2 \n"
                       "add clslist 3 to port 2 vlan a&amp;b 14/2,30,,\n"
                       "create clslist 4\n"
                       "add clslist 4 to port 1 vlan a&amp;b\n"));

    config({"create", "mirror", "2"});
    config({"set", "mirror", "2", "source", "vlan", "a&b"});
    config({"set", "mirror", "2", "dest", "port", "3"});
    config({"set", "mirror", "2", "tag", "on", "tagtype", "88a8", "vid", "4096"});
    config({"create", "mirror", "4"});
    config({"set", "mirror", "4", "source", "port", "2", "out"});
    config({"set", "mirror", "4", "dest", "port", "1"});
    config({"set", "mirror", "4", "classify", "3/4/yellow"});
    config({"enable", "mirror", "4"});
    EXPECT_EQ(dump({"mirror"}), envelope("create mirror 2\n"
                                         "set mirror 2 source vlan a&amp;b\n"
                                         "set mirror 2 dest port 3\n"
                                         "set mirror 2 tag on tagtype 88a8 vid 4096\n"
                                         "create mirror 4\n"
                                         "set mirror 4 source port 2 out\n"
                                         "set mirror 4 dest port 1\n"
                                         "set mirror 4 classify 3/4/yellow\n"
                                         "enable mirror 4\n"));
    round_trip();
}

// Random configurations of what tarnconfig builds today: ports of both
// kinds, protocol groups, VLANs with their flags and every membership kind.
TEST_F(Dump, RoundTripOfRandomConfigurations)
{
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        const std::vector<std::string> ports = {"1", "2", "3", "4", "101", "102"};
        for (size_t i = 0; i < ports.size(); ++i) {
            if (pick(4) == 0)
                continue;
            const bool vif = ports[i].size() == 3;
            config({"create", "port", ports[i], "npport", vif ? "0" : ports[i], "portType",
                    vif ? "vif" : "ether"});
        }
        const int groups = 1 + pick(3);
        for (int g = 1; g <= groups; ++g) {
            config({"create", "protgroup", std::to_string(g)});
            char etype[8];
            snprintf(etype, sizeof etype, "%04x", 0x8800 + g);
            config({"add", "protocol", etype, "to", "protgroup", std::to_string(g)});
        }
        const char *flags[] = {"simple_loop_detection", "ignorefdb", "learning"};
        for (int v = 1; v <= 4; ++v) {
            const std::string name = "v" + std::to_string(seed) + "_" + std::to_string(v);
            config({"create", "vlan", name, "vid", std::to_string(100 * v + pick(50))});
            const int flag = pick(4);
            if (flag < 3)
                config({"set", "vlan", name, flags[flag], flag == 2 ? "off" : "on"});
            for (const std::string &port : ports) {
                std::vector<std::string> add = {"add", "port", port, "to", "vlan", name};
                switch (pick(4)) {
                case 0: add.insert(add.end(), {"tag", "on", "tagtype", pick(2) ? "88a8" : "8100"}); break;
                case 1: add.insert(add.end(), {"tag", "off", "protgroup", std::to_string(1 + pick(groups))}); break;
                case 2: add.insert(add.end(), {"tag", "off"}); break;
                default: continue;
                }
                /* Refusals (no such port, a second untagged membership) are
                 * part of the randomness; what was accepted is replayed. */
                run_program("tarnconfig", add);
            }
        }
        round_trip();
        fresh_database();
    }
}

TEST(NoDatabase, AnswersNg)
{
    tarn::test::run_golden("tarndump", {
        {{}, 0,
         "<response>\n  <result>NG</result>\n  <error>\n    <errcode>1</errcode>\n"
         "    <errmsg>bridge database cannot be opened.</errmsg>\n  </error>\n</response>\n",
         ""},
    });
}

} // namespace
