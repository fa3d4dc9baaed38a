/*
 * tarndump end to end against a database that tarninit created: the
 * envelope and its arguments, the replay lines of settings made through the
 * library, and the round trip: a configuration built through tarnconfig is
 * dumped, replayed into a fresh database through `tarnconfig -f` and
 * dumped again.
 */
#include "npsim.h"
#include "random_config.h"
#include "support/golden.h"
#include "support/program.h"
#include "tarnfdb.h"
#include "tarnfdb_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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
    std::string sentence;
    for (const std::string &w : words)
        sentence += " " + w;
    EXPECT_NE(r.out.find("<result>OK</result>"), std::string::npos) << sentence << "\n" << r.out;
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

    // Dumps, replays the lines into a fresh NP and database as a boot
    // does, through the batch form of tarnconfig, and dumps again; every
    // line answers OK and the rebuilt database must also agree with the NP.
    void round_trip()
    {
        const std::string first = dump();
        ASSERT_EQ(npsim_reset(), 0);
        fresh_database();
        const std::vector<std::vector<std::string>> lines = command_lines(first);
        const std::string file = "/tmp/dump-replay.tarn";
        {
            std::ofstream replay(file);
            for (const auto &line : lines) {
                for (const std::string &w : line)
                    replay << w << ' ';
                replay << '\n';
            }
        }
        const Result r = run_program("tarnconfig", {"-f", file});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string ok = "<response>\n  <result>OK</result>\n</response>\n";
        std::string all_ok;
        for (size_t i = 0; i < lines.size(); i++)
            all_ok += ok;
        EXPECT_EQ(r.out, all_ok);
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
                       /* Port 7 takes no accepted-frame type: its tag-only
                        * mode is the one it was made with. */
                       "create port 7 npport 0 portType none\n"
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

// What a small configuration replays as, one part at a time, and that the
// lines rebuild it.
TEST_F(Dump, PartsOfSmallConfigurations)
{
    using Sentences = std::vector<std::vector<std::string>>;
    const Sentences vif_and_vlans = {
        {"create", "port", "101", "npport", "0", "portType", "vif"},
        {"create", "vlan", "data", "vid", "20"},
        {"create", "vlan", "mgmt", "vid", "10"},
        {"create", "vlan", "more", "vid", "30"},
    };
    struct Case {
        const char *what;
        Sentences sentences;
        bool uplink;
        std::string part;
        std::string lines;
    } const cases[] = {
        {"a fresh ether port is one line",
         {{"create", "port", "1", "npport", "1", "portType", "ether"}},
         false, "port", "create port 1 npport 1 portType ether\n"},
        {"the uplink flag is not replayed",
         {{"create", "port", "2", "npport", "2", "portType", "ether"},
          {"create", "vlan", "v", "vid", "5"},
          {"add", "port", "2", "to", "vlan", "v", "tag", "off"}},
         true, "port", "create port 2 npport 2 portType ether\n"},
        {"the learning limit is not replayed",
         {{"create", "vlan", "v", "vid", "5"}, {"set", "vlan", "v", "learninglimit", "10"}},
         false, "vlan", "create vlan v vid 5\n"},
        {"an empty link-depend list is port 0",
         {{"create", "port", "101", "npport", "0", "portType", "vif"},
          {"set", "port", "101", "link_depend", "port", "0"}},
         false, "port", "create port 101 npport 0 portType vif\nset port 101 link_depend port 0\n"},
        /* The vif port had its tagged VLAN before its untagged one, which
         * it could not have been given the other way round. */
        {"a vif port's untagged VLAN comes last",
         {vif_and_vlans[0], vif_and_vlans[1], vif_and_vlans[2], vif_and_vlans[3],
          {"add", "port", "101", "to", "vlan", "data", "tag", "on"},
          {"add", "port", "101", "to", "vlan", "mgmt", "tag", "off"}},
         false, "vlan",
         "create vlan mgmt vid 10\n"
         "create vlan data vid 20\n"
         "add port 101 to vlan data tag on tagtype 8100\n"
         "create vlan more vid 30\n"
         "add port 101 to vlan mgmt tag off\n"},
        {"a mirror's source VLAN that is gone is left out",
         {{"create", "port", "1", "npport", "1", "portType", "ether"},
          {"create", "port", "2", "npport", "2", "portType", "ether"},
          {"create", "vlan", "gone", "vid", "7"},
          {"create", "mirror", "1"},
          {"set", "mirror", "1", "source", "vlan", "gone"},
          {"delete", "vlan", "gone"},
          {"set", "mirror", "1", "dest", "port", "2"}},
         false, "mirror", "create mirror 1\nset mirror 1 dest port 2\n"},
        {"a user local entry is a discard entry whatever its kind",
         {{"create", "port", "3", "npport", "3", "portType", "ether"},
          {"create", "lfdbentry", "00:11:22:33:44:55", "in", "port", "3", "local"}},
         false, "fdb", "create lfdbentry 00:11:22:33:44:55 in port 3 discard\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_database();
        ASSERT_EQ(npsim_reset(), 0);
        for (const auto &s : c.sentences)
            config(s);
        uint32_t err;
        if (c.uplink)
            ASSERT_EQ(tarnfdb_set_uplink_flag(2, 1, &err), 0);
        EXPECT_EQ(dump({c.part}), envelope(c.lines));
        round_trip();
    }
}

// One configuration with every family and every line form the replay
// writes, each sentence accepted.
TEST_F(Dump, RoundTripOfEveryFamily)
{
    const std::vector<std::vector<std::string>> sentences = {
        {"create", "port", "1", "npport", "1", "portType", "ether"},
        {"create", "port", "2", "npport", "2", "portType", "ether"},
        {"create", "port", "3", "npport", "3", "portType", "ether"},
        {"create", "port", "101", "npport", "0", "portType", "vif"},
        {"create", "port", "9", "npport", "0", "portType", "none"},
        {"set", "port", "1", "aftype", "tagonly"},
        {"set", "port", "1", "ignoretag", "on"},
        {"set", "port", "1", "ignoreptag", "on"},
        {"set", "port", "1", "tagtype", "88a8"},
        {"set", "port", "1", "aging", "600"},
        {"set", "port", "1", "default_class", "4/3/yellow"},
        {"set", "port", "1", "cosedit", "on"},
        {"set", "port", "1", "cosmap", "bit", "a1", "val", "7,,5,,,6,,1"},
        {"set", "port", "1", "class_policing", "class", "0", "on", "rcolor", "discard", "rate", "64", "burst", "3", "kbyte"},
        {"set", "port", "1", "class_policing", "class", "7", "on", "rcolor", "red", "rate", "1000"},
        {"set", "port", "1", "bandwidth", "frame_gap"},
        {"set", "port", "1", "link_frame", "bpdu", "forward"},
        {"set", "port", "1", "link_frame", "lag", "forward"},
        {"set", "port", "1", "link_frame", "pae", "forward"},
        {"set", "port", "1", "ignorefdb", "on"},
        {"enable", "port", "1"},
        {"set", "port", "101", "ignoretag", "off"},
        {"set", "port", "101", "ignoreptag", "off"},
        {"set", "port", "101", "link_mode", "or"},
        {"set", "port", "101", "link_depend", "port", "4,1-2"},
        {"set", "ether", "1", "shaping", "on", "rate", "50000"},
        {"set", "ether", "2", "shaping", "on", "rate", "64", "burst", "500", "byte"},
        {"create", "stream", "1/7", "qostype", "wfq"},
        {"set", "stream", "1/7", "shaping", "on", "rate", "1000-2000", "burst", "3-5"},
        {"set", "stream", "1/7", "priority", "2"},
        {"set", "stream", "1/7", "tosmap", ",,,b8/fc,,,,1"},
        {"create", "queue", "1/7/-"},
        {"set", "queue", "1/7/3", "pri", "3", "ratio", "9"},
        {"set", "queue", "1/7/4", "pri", "6"},
        {"set", "queue", "1/7/4", "queue_length", "100000"},
        {"set", "queue", "1/7/1", "color", "green", "drop_type", "wred", "thresh", "10-90", "drop", "30"},
        {"create", "stream", "2/1", "qostype", "pq"},
        {"set", "stream", "2/1", "shaping", "on", "rate", "500"},
        {"create", "queue", "2/1/6"},
        {"set", "queue", "2/1/6", "pri", "0"},
        {"set", "queue", "2/1/6", "color", "red", "drop_type", "wred", "thresh", "5", "drop", "1-2"},
        {"create", "protgroup", "2"},
        {"add", "protocol", "0800", "to", "protgroup", "2"},
        {"create", "vlan", "v<1>", "vid", "10"},
        {"create", "vlan", "local", "vid", "4100"},
        {"set", "vlan", "v<1>", "simple_loop_detection", "on"},
        {"set", "vlan", "v<1>", "ignorefdb", "on"},
        {"set", "vlan", "v<1>", "learning", "off"},
        {"set", "vlan", "v<1>", "learninglimit", "100"},
        {"add", "port", "1", "to", "vlan", "v<1>", "tag", "off"},
        {"add", "port", "2", "to", "vlan", "v<1>", "tag", "on", "tagtype", "9100"},
        {"add", "port", "3", "to", "vlan", "v<1>", "tag", "off", "protgroup", "2"},
        {"add", "port", "101", "to", "vlan", "local", "tag", "off"},
        {"create", "clslist", "2"},
        {"add", "classify", "1/7/red", "dscp", "1.2.3.4/24", "5.6.7.8-5.6.7.9", "-8", "17", "1/ff00", "80",
         "10-20", "5", "8100/ff00", "abc/fff,,,1", "to", "clslist", "2"},
        {"add", "classify", "2/0/green", "dscp", "-", "-", "-", "icmp", "-", "-", "-", "-", "-", "-", "to", "clslist", "2",
         "line", "1"},
        {"add", "clslist", "2", "to", "port", "1", "vlan", "v<1>", ",14/2,40,9/1"},
        {"add", "clslist", "2", "to", "port", "101", "vlan", "local"},
        {"create", "sfdbentry", "00:00:5e:00:01:0a", "in", "vlan", "v<1>", "port", "2", "flag", "81"},
        {"create", "sfdbentry", "02:00:00:00:00:99", "in", "vlan", "v<1>", "discard"},
        {"create", "lfdbentry", "02:00:00:00:01:01", "in", "port", "3", "local"},
        {"create", "mirror", "1"},
        {"set", "mirror", "1", "source", "port", "1", "in", "vlan", "v<1>"},
        {"set", "mirror", "1", "dest", "port", "3"},
        {"set", "mirror", "1", "classify", "1/7/yellow"},
        {"set", "mirror", "1", "tag", "on", "vid", "100"},
        {"enable", "mirror", "1"},
        {"create", "mirror", "3"},
        {"set", "mirror", "3", "source", "port", "2", "out", "vlan", "v<1>"},
        {"set", "mirror", "3", "dest", "port", "1"},
        {"set", "mirror", "3", "tag", "on", "tagtype", "88a8", "vid", "4100"},
    };
    for (const auto &s : sentences)
        config(s);
    round_trip();
}

// Random valid configurations of every family. TARN_DUMP_SEEDS="a-b" runs
// seeds a to b instead of the first three.
TEST_F(Dump, RoundTripOfRandomConfigurations)
{
    unsigned first = 1, last = 3;
    if (const char *seeds = getenv("TARN_DUMP_SEEDS"))
        if (sscanf(seeds, "%u-%u", &first, &last) == 1)
            last = first;
    for (unsigned seed = first; seed <= last; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        fresh_database();
        ASSERT_EQ(npsim_reset(), 0);
        for (const auto &sentence : tarn::test::random_configuration(seed))
            run_program("tarnconfig", sentence);
        round_trip();
        if (HasFailure())
            break;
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
