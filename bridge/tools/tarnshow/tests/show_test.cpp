/*
 * tarnshow end to end: rows of {words, exact standard output} run through
 * the real program against a database that tarninit created and tarnconfig
 * and the library filled. Every run exits 0 with nothing on standard error.
 */
#include "fdb_file.h"
#include "linktab.h"
#include "nplearn.h"
#include "npsim.h"
#include "support/golden.h"
#include "support/program.h"
#include "tarnfdb.h"
#include "tarnfdb_test.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using tarn::test::Result;
using tarn::test::run_program;

const std::string kUsage = "tarnshow show fdb       vlan         <name>\n"
                           "tarnshow show fdb       port         <id>\n"
                           "tarnshow show vlan      all          [detail]\n"
                           "tarnshow show vlan      <name>\n"
                           "tarnshow show port      all          [vlan]\n"
                           "tarnshow show port      <num>        [stream]\n"
                           "tarnshow show stream    <port/strem>\n"
                           "tarnshow show stream    all\n"
                           "tarnshow show stream    busy         {<num>|all}\n"
                           "tarnshow show ether     <num>\n"
                           "tarnshow show ether     all\n"
                           "tarnshow show protgroup\n";

// Wraps the expected data in the OK answer. The data is inserted as it stands, so it must bring
// its own indentation, starting at two blanks, and a newline after its last line.
std::string ok(const std::string &data)
{
    return "<response>\n <result>OK</result>\n <data>\n" + data + " </data>\n</response>\n";
}

// The NG answer has an error block in place of the data block, so a row expecting it also proves
// that no part of an OK answer was printed before the failure was noticed.
std::string ng(int code, const std::string &msg)
{
    return "<response>\n <result>NG</result>\n <error>\n  <errcode>" + std::to_string(code) +
           "</errcode>\n  <errmsg>" + msg + "</errmsg>\n </error>\n</response>\n";
}

// Each row is a separate run of the real program, so the rows share only the database and not the
// writer or its depth.
void run_rows(const std::vector<tarn::test::AnswerRow> &rows)
{
    tarn::test::run_answers("tarnshow", rows);
}

// Runs one configuration command. A refusal is recorded with the command's output but does not
// stop the test, so later mismatches in the same test may only be consequences of the first one
// reported.
void config(const std::vector<std::string> &words)
{
    Result r = run_program("tarnconfig", words);
    EXPECT_NE(r.out.find("<result>OK</result>"), std::string::npos) << r.out;
}

class Show : public ::testing::Test {
protected:
    // Every test starts from a newly initialised database. A failure here is fatal, so the test
    // body does not run against whatever an earlier test left.
    void SetUp() override { ASSERT_EQ(run_program("tarninit", {}).status, 0); }
};

TEST_F(Show, UsageAndRefusals)
{
    // The refusals come from different places. An empty command line and a lone "show" stop at
    // main's word count, and "show ether" has two words where its row needs three. "1x" fails
    // because read_number wants the whole word, and "1/257" because a port has 256 streams. In
    // each case the usage text must be the entire output, with no XML before it.
    run_rows({
        {{}, kUsage},
        {{"show"}, kUsage},
        {{"list", "vlan", "all"}, kUsage},
        {{"show", "frob"}, kUsage},
        {{"show", "vlan"}, kUsage},
        {{"show", "vlan", "all", "brief"}, kUsage},
        {{"show", "port", "all", "stream"}, kUsage},
        {{"show", "port", "x"}, kUsage},
        {{"show", "port", "1x"}, kUsage},
        {{"show", "port", "1", "vlan"}, kUsage},
        {{"show", "ether", "x"}, kUsage},
        {{"show", "ether"}, kUsage},
        {{"show", "fdb", "vlan"}, kUsage},
        {{"show", "fdb", "port", "x"}, kUsage},
        {{"show", "stream", "busy"}, kUsage},
        {{"show", "stream", "busy", "x"}, kUsage},
        {{"show", "stream"}, kUsage},
        {{"show", "stream", "1"}, kUsage},
        {{"show", "stream", "1/"}, kUsage},
        {{"show", "stream", "/1"}, kUsage},
        {{"show", "stream", "a/1"}, kUsage},
        {{"show", "stream", "1/0"}, kUsage},
        {{"show", "stream", "0/1"}, kUsage},
        {{"show", "stream", "1/257"}, kUsage},
        {{"show", "port", "1", "streams"}, kUsage},
        {{"show", "port", "x", "stream"}, kUsage},
    });
}

TEST_F(Show, EmptyDatabaseAndMissingObjects)
{
    // A list without members is an OK answer with an empty block, while asking for one missing
    // object by name or number is NG. The 102 of the port and ether rows is fixed in their views;
    // the 106 of the stream row is the library's own error number, passed through by
    // view_stream_one.
    run_rows({
        {{"show", "vlan", "all"}, ok("  <vlans>\n  </vlans>\n")},
        {{"show", "vlan", "all", "detail"}, ok("  <vlans>\n  </vlans>\n")},
        {{"show", "port", "all"}, ok("  <ports>\n  </ports>\n")},
        {{"show", "protgroup"}, ok("  <protocol_groups>\n  </protocol_groups>\n")},
        {{"show", "vlan", "nosuch"}, ng(103, "vlan info none.")},
        {{"show", "port", "9"}, ng(102, "Port data not find.")},
        {{"show", "ether", "9"}, ng(102, "Ethernet Port data not find.")},
        {{"show", "fdb", "vlan", "nosuch"}, ng(103, "vlan info none.")},
        {{"show", "stream", "1/1"}, ng(106, "Stream is not exist.")},
        {{"show", "stream", "all"}, ok("  <streams>\n  </streams>\n")},
        /* Nor for the streams of a port. */
        {{"show", "port", "9", "stream"}, ok("  <streams>\n  </streams>\n")},
        /* A port's existence is not checked. */
        {{"show", "fdb", "port", "9"},
         ok("  <fdb>\n   <port_id>9</port_id>\n   <entries>\n    <local>\n    </local>\n"
            "   </entries>\n  </fdb>\n")},
    });
}

TEST_F(Show, VlansAndGroups)
{
    // The same number serves as port and npport here, so a mix-up of the two would not show in
    // this test.
    for (const char *port : {"1", "2"})
        config({"create", "port", port, "npport", port, "portType", "ether"});
    // A vif port belongs to no Ethernet port. It is added so that the type element has a second
    // value to show in the single and detailed views.
    config({"create", "port", "101", "npport", "0", "portType", "vif"});
    config({"create", "protgroup", "3"});
    // The protocol is entered with a leading zero but expected back as 800, because it is printed
    // as a plain hexadecimal number. The second one, 86dd, has no zero to lose.
    config({"add", "protocol", "0800", "to", "protgroup", "3"});
    config({"add", "protocol", "86dd", "to", "protgroup", "3"});
    config({"create", "vlan", "v1", "vid", "10"});
    // The name holds a character that XML reserves. It must come out as a&lt;b wherever a VLAN
    // name is printed, in the VLAN lists as well as in a port's memberships.
    config({"create", "vlan", "a<b", "vid", "20"});
    // Moves one setting away from its default, so that the single view's learning element has
    // something to prove. The two lists of all VLANs do not print it.
    config({"set", "vlan", "v1", "learning", "off"});
    // An untagged membership without a protocol group also sets the port's pvid: port 1 is
    // expected with pvid 10 and as the pvid_port of v1.
    config({"add", "port", "1", "to", "vlan", "v1", "tag", "off"});
    // The tag type belongs to the membership, not to the port. Port 2 shows 88a8 inside its vlans
    // block and still 8100 as port_tagtype.
    config({"add", "port", "2", "to", "vlan", "v1", "tag", "on", "tagtype", "88a8"});
    // Untagged too, but only for a protocol group, so the pvid is left alone: port 2 stays at pvid
    // 0 with an empty pvname, and VLAN 20 lists no pvid_port although it counts one untagged port.
    config({"add", "port", "2", "to", "vlan", "a<b", "tag", "off", "protgroup", "3"});
    config({"add", "port", "101", "to", "vlan", "a<b", "tag", "on", "tagtype", "8100"});
    // The three VLAN views show the same members in different shapes. The plain list has one line
    // per port with id and tag, the single view adds type and tagtype on that line, and the
    // detailed list spreads each port over a block of its own. An untagged member has an empty
    // tagtype element, not a missing one.
    run_rows({
        {{"show", "vlan", "all"},
         ok("  <vlans>\n"
            "   <vlan>\n    <id>10</id>\n    <name>v1</name>\n    <ports>\n"
            "     <port><id>1</id><tag>off</tag></port>\n"
            "     <port><id>2</id><tag>on</tag></port>\n"
            "    </ports>\n    <pvid_ports>\n     <pvid_port><id>1</id></pvid_port>\n    </pvid_ports>\n"
            "   </vlan>\n"
            "   <vlan>\n    <id>20</id>\n    <name>a&lt;b</name>\n    <ports>\n"
            "     <port><id>2</id><tag>off</tag></port>\n"
            "     <port><id>101</id><tag>on</tag></port>\n"
            "    </ports>\n    <pvid_ports>\n    </pvid_ports>\n"
            "   </vlan>\n"
            "  </vlans>\n")},
        {{"show", "vlan", "v1"},
         ok("  <vlan>\n   <id>10</id>\n   <name>v1</name>\n"
            "   <num_of_ports>2</num_of_ports>\n   <num_of_untagged_ports>1</num_of_untagged_ports>\n"
            "   <ignore_fdb>off</ignore_fdb>\n   <learning>off</learning>\n   <ports>\n"
            "    <port><id>1</id><type>ether</type><tag>off</tag><tagtype></tagtype></port>\n"
            "    <port><id>2</id><type>ether</type><tag>on</tag><tagtype>88a8</tagtype></port>\n"
            "   </ports>\n   <pvid_ports>\n    <pvid_port><id>1</id></pvid_port>\n   </pvid_ports>\n"
            "  </vlan>\n")},
        {{"show", "vlan", "all", "detail"},
         ok("  <vlans>\n"
            "   <vlan>\n    <id>10</id>\n    <name>v1</name>\n"
            "    <num_of_ports>2</num_of_ports>\n    <num_of_untagged_ports>1</num_of_untagged_ports>\n"
            "    <ports>\n"
            "     <port>\n      <id>1</id>\n      <type>ether</type>\n      <tag>off</tag>\n"
            "      <tagtype></tagtype>\n     </port>\n"
            "     <port>\n      <id>2</id>\n      <type>ether</type>\n      <tag>on</tag>\n"
            "      <tagtype>88a8</tagtype>\n     </port>\n"
            "    </ports>\n    <pvid_ports>\n     <pvid_port><id>1</id></pvid_port>\n    </pvid_ports>\n"
            "   </vlan>\n"
            "   <vlan>\n    <id>20</id>\n    <name>a&lt;b</name>\n"
            "    <num_of_ports>2</num_of_ports>\n    <num_of_untagged_ports>1</num_of_untagged_ports>\n"
            "    <ports>\n"
            "     <port>\n      <id>2</id>\n      <type>ether</type>\n      <tag>off</tag>\n"
            "      <tagtype></tagtype>\n     </port>\n"
            "     <port>\n      <id>101</id>\n      <type>vif</type>\n      <tag>on</tag>\n"
            "      <tagtype>8100</tagtype>\n     </port>\n"
            "    </ports>\n    <pvid_ports>\n    </pvid_ports>\n"
            "   </vlan>\n"
            "  </vlans>\n")},
        {{"show", "protgroup"},
         ok("  <protocol_groups>\n   <protocol_group>\n    <group_id>3</group_id>\n    <protocols>\n"
            "     <protocol>800</protocol>\n     <protocol>86dd</protocol>\n    </protocols>\n"
            "   </protocol_group>\n  </protocol_groups>\n")},
        {{"show", "port", "all", "vlan"},
         ok("  <ports>\n"
            "   <port>\n    <id>1</id>\n    <pvid>10</pvid>\n    <pvname>v1</pvname>\n"
            "    <port_tagtype>8100</port_tagtype>\n    <port_priority>0</port_priority>\n"
            "    <ingfil>on</ingfil>\n    <aftype>all</aftype>\n    <ignore_tag>off</ignore_tag>\n"
            "    <vlans>\n     <vlan><id>10</id><name>v1</name><tag>off</tag><tagtype></tagtype></vlan>\n"
            "    </vlans>\n   </port>\n"
            "   <port>\n    <id>2</id>\n    <pvid>0</pvid>\n    <pvname></pvname>\n"
            "    <port_tagtype>8100</port_tagtype>\n    <port_priority>0</port_priority>\n"
            "    <ingfil>on</ingfil>\n    <aftype>all</aftype>\n    <ignore_tag>off</ignore_tag>\n"
            "    <vlans>\n     <vlan><id>10</id><name>v1</name><tag>on</tag><tagtype>88a8</tagtype></vlan>\n"
            "     <vlan><id>20</id><name>a&lt;b</name><tag>off</tag><tagtype></tagtype></vlan>\n"
            "    </vlans>\n   </port>\n"
            "   <port>\n    <id>101</id>\n    <pvid>0</pvid>\n    <pvname></pvname>\n"
            "    <port_tagtype>8100</port_tagtype>\n    <port_priority>0</port_priority>\n"
            "    <ingfil>on</ingfil>\n    <aftype>all</aftype>\n    <ignore_tag>on</ignore_tag>\n"
            "    <vlans>\n     <vlan><id>20</id><name>a&lt;b</name><tag>on</tag><tagtype>8100</tagtype></vlan>\n"
            "    </vlans>\n   </port>\n"
            "  </ports>\n")},
    });
}

TEST_F(Show, PortsAndEthers)
{
    uint32_t err;
    // The CoS value for each class, by index. Only classes 0, 2 and 7 differ from 0, and these are
    // the bits set in the 0x85 passed below, so a shift between mask and map would be visible.
    const uint32_t map[8] = {7, 0, 5, 0, 0, 0, 0, 1};
    // Gives Ethernet port 2 a logical port, whose link state is expected as down; the vif port
    // created next is expected as unknown.
    config({"create", "port", "2", "npport", "2", "portType", "ether"});
    config({"create", "port", "101", "npport", "0", "portType", "vif"});
    // Class 3 gets a rate of 2000000 and a burst of 16000. The colour value 255 has no colour word
    // and must read discard. The other seven classes keep a rate of 0 and so must not appear under
    // policies.
    ASSERT_EQ(tarnfdb_set_port_class_policing(2, 3, 2000000, 16000, 255, &err), 0);
    ASSERT_EQ(tarnfdb_set_port_cosmap(2, 0x85, map, &err), 0);
    // The arguments after the port are stream 1, class 3 and colour 1. The stream counts from 0
    // here, so the view shows stream 2, class 3 and yellow.
    ASSERT_EQ(tarnfdb_set_default_class(2, 1, 3, 1, &err), 0);
    // Turns on frame kind 2, which the view tests as mask 0x4. Only lag may then read forward,
    // while bpdu and pae stay at discard.
    ASSERT_EQ(tarnfdb_set_port_link_frames(2, 2, 1, &err), 0);
    // Mode 1 makes the bandwidth read "frame and gap"; port 101 keeps mode 0 and reads "frame
    // only".
    ASSERT_EQ(tarnfdb_set_port_bandwidth_calc_mode(2, 1, &err), 0);
    /* The link configuration comes from the link table, which the
     * configuration command keeps. */
    ASSERT_EQ(linktab_set_port_linkdepend(101, 2, 0x3), 0);
    // Shapes Ethernet port 1, which no port created here uses. The ether view has to find it all
    // the same, as it reads the physical port and not a port record.
    ASSERT_EQ(tarnfdb_set_ph_shaping(1, 100000000, 8000, &err), 0);
    // The opening of port 2 up to phyno. The list of all ports has the same elements one blank
    // deeper, so it is spelled out again in its own row.
    const std::string head2 = "   <id>2</id>\n   <adminstate>DISABLE</adminstate>\n   <state>\n"
                              "    <linkstate>down</linkstate>\n   </state>\n"
                              "   <type>ether</type>\n   <phyno>2</phyno>\n";
    // Settings the test leaves alone, with the values a newly created port has. They are shared
    // because they must be the same for an ether and a vif port.
    const std::string tail = "   <ignore_fdb>off</ignore_fdb>\n   <aging>300</aging>\n"
                             "   <sldbkr_on>off</sldbkr_on>\n";
    // Port 2 carries all the settings made above and port 101 nearly none, so the second row shows
    // the defaults next to the first. The link configuration of port 101 may appear in its single
    // view only, since view_port_all asks for the heads without it.
    run_rows({
        {{"show", "port", "2"},
         ok("  <port>\n" + head2 +
            "   <pvid>0</pvid>\n   <pvname></pvname>\n"
            "   <port_tagtype>8100</port_tagtype>\n   <port_priority>0</port_priority>\n"
            "   <ingfil>on</ingfil>\n   <aftype>all</aftype>\n   <ignore_tag>off</ignore_tag>\n" +
            tail +
            "   <bandwidth>frame and gap</bandwidth>\n"
            "   <bpdu>discard</bpdu>\n   <lag>forward</lag>\n   <pae>discard</pae>\n"
            "   <cosedit>off</cosedit>\n"
            "   <def_class><stream>2</stream><class>3</class><color>yellow</color></def_class>\n"
            "   <cosmap>\n    <valbit>85</valbit>\n"
            "    <map><class>0</class><cos>7</cos></map>\n"
            "    <map><class>1</class><cos>0</cos></map>\n"
            "    <map><class>2</class><cos>5</cos></map>\n"
            "    <map><class>3</class><cos>0</cos></map>\n"
            "    <map><class>4</class><cos>0</cos></map>\n"
            "    <map><class>5</class><cos>0</cos></map>\n"
            "    <map><class>6</class><cos>0</cos></map>\n"
            "    <map><class>7</class><cos>1</cos></map>\n"
            "   </cosmap>\n   <policies>\n"
            "    <policy><class>3</class><color>discard</color><rate>2000000</rate><burst>16000</burst></policy>\n"
            "   </policies>\n   <vidsets>\n   </vidsets>\n   <vlans>\n   </vlans>\n  </port>\n")},
        /* A vif port: the link table's link configuration follows phyno. */
        {{"show", "port", "101"},
         ok("  <port>\n   <id>101</id>\n   <adminstate>DISABLE</adminstate>\n   <state>\n"
            "    <linkstate>unknown</linkstate>\n   </state>\n"
            "   <type>vif</type>\n   <phyno>-</phyno>\n"
            "   <link_mode>and</link_mode>\n   <link_depend>port</link_depend>\n"
            "   <depend_ports>1,2</depend_ports>\n"
            "   <pvid>0</pvid>\n   <pvname></pvname>\n"
            "   <port_tagtype>8100</port_tagtype>\n   <port_priority>0</port_priority>\n"
            "   <ingfil>on</ingfil>\n   <aftype>all</aftype>\n   <ignore_tag>on</ignore_tag>\n" +
            tail +
            "   <bandwidth>frame only</bandwidth>\n"
            "   <bpdu>discard</bpdu>\n   <lag>discard</lag>\n   <pae>discard</pae>\n"
            "   <cosedit>off</cosedit>\n"
            "   <def_class><stream>1</stream><class>0</class><color>green</color></def_class>\n"
            "   <cosmap>\n    <valbit>0</valbit>\n"
            "    <map><class>0</class><cos>0</cos></map>\n"
            "    <map><class>1</class><cos>0</cos></map>\n"
            "    <map><class>2</class><cos>0</cos></map>\n"
            "    <map><class>3</class><cos>0</cos></map>\n"
            "    <map><class>4</class><cos>0</cos></map>\n"
            "    <map><class>5</class><cos>0</cos></map>\n"
            "    <map><class>6</class><cos>0</cos></map>\n"
            "    <map><class>7</class><cos>0</cos></map>\n"
            "   </cosmap>\n   <policies>\n   </policies>\n   <vidsets>\n   </vidsets>\n"
            "   <vlans>\n   </vlans>\n  </port>\n")},
        {{"show", "port", "all"},
         ok("  <ports>\n"
            "   <port>\n    <id>2</id>\n    <adminstate>DISABLE</adminstate>\n    <state>\n"
            "    <linkstate>down</linkstate>\n    </state>\n"
            "    <type>ether</type>\n    <phyno>2</phyno>\n    <pvid>0</pvid>\n    <pvname></pvname>\n"
            "   </port>\n"
            "   <port>\n    <id>101</id>\n    <adminstate>DISABLE</adminstate>\n    <state>\n"
            "    <linkstate>unknown</linkstate>\n    </state>\n"
            "    <type>vif</type>\n    <phyno>-</phyno>\n    <pvid>0</pvid>\n    <pvname></pvname>\n"
            "   </port>\n"
            "  </ports>\n")},
        {{"show", "ether", "1"},
         ok("  <ether>\n   <number>1</number>\n   <shaping>\n    <mode>on</mode>\n"
            "    <rate>100000000</rate>\n    <burst>8000</burst>\n   </shaping>\n  </ether>\n")},
    });
    /* "1-4" names all four. */
    const std::string all = run_program("tarnshow", {"show", "ether", "all"}).out;
    // Compares two runs with each other instead of with a written text, so it alone would also
    // pass if both printed the usage.
    EXPECT_EQ(run_program("tarnshow", {"show", "ether", "1-4"}).out, all);
    // Proves that the compared text really is the list and that it reaches the last port.
    EXPECT_NE(all.find("<number>4</number>"), std::string::npos);
}

// The reserved-address entries of a port: MAC lines at the left margin,
// everything else indented by depth.
TEST_F(Show, LocalEntriesOfAPort)
{
    // Creating the port is all the setup there is; the entries expected below come with it.
    config({"create", "port", "3", "npport", "3", "portType", "ether"});
    std::string entries;
    // Sixteen addresses, with a last byte from 00 to 0f. They are joined in rising order, and the
    // listing must return them in just that order, each owned by system with the flag discard.
    for (int last = 0; last < 16; ++last) {
        char mac[64];
        // No blanks before the element: mac_line writes it at the left margin however deep the
        // entry is, unlike the owner and flag lines added next.
        snprintf(mac, sizeof mac, "<mac_address>01:80:c2:00:00:%02x</mac_address>\n", last);
        entries += "     <entry>\n" + std::string(mac) +
                   "      <owner>system</owner>\n      <flag>discard</flag>\n     </entry>\n";
    }
    // The local block is indented by four blanks and each entry by five, one for each block that
    // is open around it.
    run_rows({{{"show", "fdb", "port", "3"},
               ok("  <fdb>\n   <port_id>3</port_id>\n   <entries>\n    <local>\n" + entries +
                  "    </local>\n   </entries>\n  </fdb>\n")}});
}

} // namespace

namespace {

// Stream 1/1: weighted, shaped 10-60 Mbit/s, a queue on class 3 with RED on
// yellow; stream 1/2: strict priority, unshaped, a TOS map and a queue on
// class 5.
class Streams : public Show {
protected:
    void SetUp() override
    {
        // The database has to exist before the commands below can fill it, so the base class goes
        // first.
        Show::SetUp();
        config({"create", "port", "1", "npport", "1", "portType", "ether"});
        config({"create", "stream", "1/1", "qostype", "wfq"});
        // The command's numbers are in thousands: the views show 10000-60000 as rates of 10000000
        // and 60000000, and 8-16 as bursts of 8000 and 16000.
        config({"set", "stream", "1/1", "shaping", "on", "rate", "10000-60000", "burst", "8-16"});
        config({"create", "queue", "1/1/3"});
        // The pair 40-90 becomes min_thresh and max_thresh, and 10-50 becomes min_drop and
        // max_drop. Only yellow is changed, so green and red of the same class must still read
        // taildrop.
        config({"set", "queue", "1/1/3", "color", "yellow", "drop_type", "wred", "thresh", "40-90", "drop",
                "10-50"});
        config({"create", "stream", "1/2", "qostype", "pq"});
        // Stream 1/1 is left without such a command and is expected with priority 7, so the two
        // streams show a set and an unset value.
        config({"set", "stream", "1/2", "priority", "1"});
        // Eight places for the classes 0 to 7, of which only the first is filled. The view then
        // has a valbit of 1 and shows b8 with the mask fc on class 0, and 0 with 0 on the rest.
        config({"set", "stream", "1/2", "tosmap", "b8/fc,,,,,,,"});
        // Class 5 and not 3, so that the class and queue numbers expected for the two streams
        // cannot be confused.
        config({"create", "queue", "1/2/5"});
    }
};

// Indents every line of `lines` by `depth` blanks.
std::string at(int depth, const std::string &lines)
{
    std::string out, line;
    std::istringstream in(lines);
    // Reads line by line and puts the newline back, so every line ends in one even when the last
    // came without it. An empty text gives an empty result and not a blank line.
    while (std::getline(in, line))
        out += std::string(size_t(depth), ' ') + line + "\n";
    return out;
}

// The full shaping of stream 1/1 at `depth`.
std::string shaping11(int depth)
{
    // The minimum token equals the minimum rate, 10000000. The maximum token is the headroom above
    // it: 60000000 less 10000000 gives 50000000. The depth is a parameter because the single view
    // holds this block at three blanks and the list of all streams at four.
    return at(depth, "<shaping>\n") +
           at(depth + 1, "<mode>on</mode>\n<min_rate>10000000</min_rate>\n<min_burst>8000</min_burst>\n"
                         "<min_token>10000000</min_token>\n<max_rate>60000000</max_rate>\n"
                         "<max_burst>16000</max_burst>\n<max_token>50000000</max_token>\n") +
           at(depth, "</shaping>\n");
}

// All eight classes appear in the output even without a map, so the caller only supplies the
// values of class 0 and the others are written as 0.
std::string tos_lines(unsigned tos0, unsigned mask0)
{
    std::string s;
    for (unsigned c = 0; c < 8; ++c) {
        char line[96];
        // Hexadecimal without a prefix, as the view prints them: 0xb8 and 0xfc become b8 and fc.
        std::snprintf(line, sizeof line, "<map><class>%u</class><tos>%x</tos><mask>%x</mask></map>\n", c,
                      c == 0 ? tos0 : 0, c == 0 ? mask0 : 0);
        s += line;
    }
    return s;
}

} // namespace

TEST_F(Streams, StreamViews)
{
    // A colour on tail drop has this one element after its name; the thresholds and drop rates
    // must be absent, not printed as 0.
    const std::string taildrop = "<drop_type>taildrop</drop_type>\n";
    // The port's list gives the maximum rate before the minimum and leaves out the tokens, while
    // the single view starts with the minimum and has both tokens. The list of all streams prints
    // the sums over a stream's queues; with one queue each these equal that queue's own 256 units
    // and 16384 bytes. Classes without a queue appear neither under classes nor under queues.
    run_rows({
        {{"show", "port", "1", "stream"},
         ok(at(2, "<streams>\n") +
            at(3, "<stream>\n") +
            at(4, "<id>1</id>\n<qos_type>wfq</qos_type>\n<shaping>\n") +
            at(5, "<mode>on</mode>\n<max_rate>60000000</max_rate>\n<max_burst>16000</max_burst>\n"
                  "<min_rate>10000000</min_rate>\n<min_burst>8000</min_burst>\n") +
            at(4, "</shaping>\n") + at(3, "</stream>\n<stream>\n") +
            at(4, "<id>2</id>\n<qos_type>pq</qos_type>\n<shaping>\n") + at(5, "<mode>off</mode>\n") +
            at(4, "</shaping>\n") + at(3, "</stream>\n") + at(2, "</streams>\n"))},
        {{"show", "stream", "1/1"},
         ok(at(2, "<stream>\n") +
            at(3, "<port_id>1</port_id>\n<stream_id>1</stream_id>\n<qos_type>wfq</qos_type>\n"
                  "<priority>7</priority>\n") +
            shaping11(3) + at(3, "<tosmap>\n") +
            at(4, "<valbit>0</valbit>\n" + tos_lines(0, 0)) +
            at(3, "</tosmap>\n<numof_queue>1</numof_queue>\n<classes>\n") +
            at(4, "<class>\n") + at(5, "<number>3</number>\n<color>\n") +
            at(6, "<name>green</name>\n" + taildrop) + at(5, "</color>\n<color>\n") +
            at(6, "<name>yellow</name>\n<drop_type>wred</drop_type>\n<min_thresh>40</min_thresh>\n"
                  "<max_thresh>90</max_thresh>\n<min_drop>10</min_drop>\n<max_drop>50</max_drop>\n") +
            at(5, "</color>\n<color>\n") + at(6, "<name>red</name>\n" + taildrop) + at(5, "</color>\n") +
            at(4, "</class>\n") + at(3, "</classes>\n<queues>\n") + at(4, "<queue>\n") +
            at(5, "<number>3</number>\n<length>16384</length>\n<qmax>256</qmax>\n"
                  "<queued_size>16384</queued_size>\n<qos_type>wfq</qos_type>\n<priority>3</priority>\n"
                  "<ratio>1</ratio>\n") +
            at(4, "</queue>\n") + at(3, "</queues>\n") + at(2, "</stream>\n"))},
        /* Strict priority: the queue has a priority and no ratio; no
         * maximum rate: shaping off. */
        {{"show", "stream", "1/2"},
         ok(at(2, "<stream>\n") +
            at(3, "<port_id>1</port_id>\n<stream_id>2</stream_id>\n<qos_type>pq</qos_type>\n"
                  "<priority>1</priority>\n<shaping>\n") +
            at(4, "<mode>off</mode>\n") + at(3, "</shaping>\n<tosmap>\n") +
            at(4, "<valbit>1</valbit>\n" + tos_lines(0xb8, 0xfc)) +
            at(3, "</tosmap>\n<numof_queue>1</numof_queue>\n<classes>\n") + at(4, "<class>\n") +
            at(5, "<number>5</number>\n<color>\n") + at(6, "<name>green</name>\n" + taildrop) +
            at(5, "</color>\n<color>\n") + at(6, "<name>yellow</name>\n" + taildrop) +
            at(5, "</color>\n<color>\n") + at(6, "<name>red</name>\n" + taildrop) + at(5, "</color>\n") +
            at(4, "</class>\n") + at(3, "</classes>\n<queues>\n") + at(4, "<queue>\n") +
            at(5, "<number>5</number>\n<length>16384</length>\n<qmax>256</qmax>\n"
                  "<queued_size>16384</queued_size>\n<qos_type>pq</qos_type>\n<priority>5</priority>\n") +
            at(4, "</queue>\n") + at(3, "</queues>\n") + at(2, "</stream>\n"))},
        {{"show", "stream", "1/9"}, ng(106, "Stream is not exist.")},
        {{"show", "stream", "all"},
         ok(at(2, "<streams>\n") + at(3, "<stream>\n") +
            at(4, "<port_id>1</port_id>\n<stream_id>1</stream_id>\n<qos_type>wfq</qos_type>\n"
                  "<numof_queue>1</numof_queue>\n<qmax>256</qmax>\n<qsize>16384</qsize>\n") +
            shaping11(4) +
            at(3, "</stream>\n<stream>\n") +
            at(4, "<port_id>1</port_id>\n<stream_id>2</stream_id>\n<qos_type>pq</qos_type>\n"
                  "<numof_queue>1</numof_queue>\n<qmax>256</qmax>\n<qsize>16384</qsize>\n<shaping>\n") +
            at(5, "<mode>off</mode>\n") + at(4, "</shaping>\n") + at(3, "</stream>\n") +
            at(2, "</streams>\n"))},
    });
}

namespace {

// The busy rows of numbers 1-256 with the given numbers failing; stream 5
// holds one queue of 256 units.
std::string busy_rows(std::initializer_list<int> failing)
{
    // The two heading lines come first even when every row below them is an error.
    std::string s = "streamno   tmCount   BusyMin   BusyMax\n---------------------------------------\n";
    for (int n = 1; n <= 256; ++n) {
        char line[64];
        // A number in the list gets the Error line in place of its row, at the same position, so
        // the output has 256 rows after the heading either way.
        if (std::find(failing.begin(), failing.end(), n) != failing.end())
            std::snprintf(line, sizeof line, "Error: streamno=%d, errCode=106\n", n);
        else
            std::snprintf(line, sizeof line, "%8d   %08x  %08x  %08x\n", n, n == 5 ? 1 : 0, n == 5 ? 256 : 0, 0);
        s += line;
    }
    return s;
}

} // namespace

// Streams 1-256 but 100, stream 5 with a queue. Made in a child, so that
// this process does not attach the database hundreds of times.
TEST_F(Show, BusyCounters)
{
    // The child inherits the database the fixture has just made and fills it; the parent only
    // waits for its exit status.
    const pid_t pid = fork();
    if (pid == 0) {
        uint32_t err;
        // These are the library's own stream indexes, which the busy view passes on unchanged. The
        // name form counts differently: stream_index turns 1/6 into 5, so "busy 5" and "stream
        // 1/6" concern the same stream. Index 100 is left out to give the listing a gap.
        for (int si = 1; si <= 256; ++si)
            if (si != 100 && tarnfdb_create_stream(si, &err) != 0)
                _exit(1);
        // Queue 40 is class 0 of stream 5, by the rule queues() also uses: 5 times 8 plus 0. It
        // has 256 units and 16384 bytes. The child leaves with _exit, so the test framework's exit
        // handlers do not run a second time in it.
        _exit(tarnfdb_create_queue(40, 256, 16384, &err) == 0 &&
                      tarnfdb_add_queue_to_stream(40, 5, 0, 1, 0, 1, &err) == 0
                  ? 0
                  : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit status, so WIFEXITED is asked before the status is
    // read. Any creation that failed in the child shows up here as status 1.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string head = "streamno   tmCount   BusyMin   BusyMax\n---------------------------------------\n";
    // The single numbers show that the heading is printed for one row as well, and that a missing
    // stream is reported inside the listing, not by an NG document.
    run_rows({
        {{"show", "stream", "busy", "all"}, busy_rows({100})},
        /* 0 lists them all as well. */
        {{"show", "stream", "busy", "0"}, busy_rows({100})},
        {{"show", "stream", "busy", "5"}, head + "       5   00000001  00000100  00000000\n"},
        {{"show", "stream", "busy", "100"}, head + "Error: streamno=100, errCode=106\n"},
    });
    /* The NP refuses the first question: that stream gets its Error line
     * and the listing goes on. */
    ASSERT_EQ(npsim_fault("get_stream_busy_info", 1, NPSIM_FAULT_STATUS), 0);
    // Number 1 now fails through the fault and number 100 because the stream does not exist. Both
    // rows carry code 106. The fault is used up by the first question, so number 2 and the rest
    // answer as before.
    run_rows({{{"show", "stream", "busy", "all"}, busy_rows({1, 100})}});
}

namespace {

// Returns the whole file unchanged. A file that cannot be opened gives an empty text, so the
// comparison that follows fails instead of the helper.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file an OK answer of "show fdb vlan" names, "" when it names none.
std::string named_file(const std::string &answer)
{
    // The complete answer has to match, not a part of it, so extra output around the document
    // counts as no file named. The group catches the path, whose two numbers are digits only.
    static const std::regex form("<response>\n <result>OK</result>\n"
                                 " <data file=\"(/tmp/fdb_string[0-9]+_[0-9]+)\"/>\n</response>\n");
    std::smatch m;
    return std::regex_match(answer, m, form) ? m[1].str() : std::string();
}

void set_mtime(const std::string &path, time_t t)
{
    // Access and modification time get the same value, in whole seconds. With AT_SYMLINK_NOFOLLOW
    // a link's own time is changed and its target keeps its time, which the sweep test relies on
    // for its old link.
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void plant_file(const std::string &path, time_t mtime)
{
    // The stream is a temporary, closed at the end of this statement. That has to happen before
    // the time is set, because a later write to the file would stamp it with the present time
    // again.
    std::ofstream(path) << "planted\n";
    set_mtime(path, mtime);
}

bool exists(const std::string &path)
{
    struct stat st;
    // With lstat a link counts as existing even when its target does not, which is what the tests
    // with planted links need to see.
    return lstat(path.c_str(), &st) == 0;
}

// The library's clock while a station is learned: far ahead of the real
// one, so that its age shows as 0 whenever the view runs.
uint32_t ahead() { return 4000000000u; }
void no_pause(unsigned) {}

// VLAN v1 (10) with ports 1 and 2 and the learning vif port 101; static
// entries of every flag word and owner, and one learned station.
class FdbOfAVlan : public Show {
protected:
    void SetUp() override
    {
        // Database first, then the ports, the VLAN and its members. The entries come last, since
        // they name the VLAN and ports made before them.
        Show::SetUp();
        for (const char *port : {"1", "2"})
            config({"create", "port", port, "npport", port, "portType", "ether"});
        config({"create", "port", "101", "npport", "0", "portType", "vif"});
        config({"create", "vlan", "v1", "vid", "10"});
        for (const char *port : {"1", "2", "101"})
            config({"add", "port", port, "to", "vlan", "v1", "tag", "off"});
        // This entry goes through the configuration command and is expected as user and forward.
        // It is created first yet listed last among the static ones.
        config({"create", "sfdbentry", "00:00:5e:00:01:0a", "in", "vlan", "v1", "port", "2"});
        // The last address byte, the port, the flag word and the owner of each entry. The file
        // must show them as discard, "local and flood" owned by system, "local and learning", and
        // unknown for 0x05, a value without a word. The entries with port 0 must print port_id 0.
        const struct {
            uint8_t last;
            int port;
            uint32_t flag, permit;
        } entries[] = {{0x01, 0, 0x84, 0}, {0x02, 1, 2, 1}, {0x03, 2, 0x83, 0}, {0x04, 0, 0x05, 0}};
        uint32_t err = 0;
        for (const auto &e : entries) {
            const uint8_t mac[6] = {0x02, 0, 0, 0, 0, e.last};
            ASSERT_EQ(tarnfdb_create_sfil(10, mac, e.port, e.flag, e.permit, &err), 0) << err;
        }
        tarnfdb_portpart_t part{};
        part.p_flag = TARNFDB_PF_LEARN;
        // Port 101 has to be up and have the learn flag before the indication below is handed in,
        // because that station is to be learned on it.
        ASSERT_EQ(tarnfdb_enable_port(101, &err), 0);
        ASSERT_EQ(tarnfdb_set_param_to_port(101, &part, 0, 0, TARNFDB_SP_MODE, TARNFDB_PF_LEARN, &err), 0);
        tarnfdb_desc_t *d = tarnfdb_open_descriptor();
        ASSERT_NE(d, nullptr);
        // The start of an Ethernet frame: six bytes of broadcast destination, six of source, then
        // the type 0800; the last two bytes are filled with 0. The source, 02:be:00:00:00:07, is
        // the station the file must list as dynamic.
        uint8_t head[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0xBE, 0, 0, 0, 0x07, 0x08, 0x00};
        npc_learn_ind_t ind;
        npc_learn_fill(&ind, 101, tarnfdb_np_port(101), 0, -1);
        // The clock is replaced for the learning call only and put back right after it.
        tarnfdb_test_set_clock(no_pause, ahead);
        // EXPECT and not ASSERT, so that a failure still goes on to restore the clock and close
        // the descriptor.
        EXPECT_EQ(tarnfdb_add_dfil_by_learn_ind(d, head, &ind), 0);
        tarnfdb_test_set_clock(nullptr, nullptr);
        tarnfdb_close_descriptor(d);
    }
};

std::string static_entry(const char *mac, int port, const char *owner, const char *flag)
{
    // The address line stands at the left margin and the other elements at four blanks, as in the
    // port's local list. Port, owner and flag follow in the fixed order the file is compared in.
    return "   <entry>\n<mac_address>" + std::string(mac) + "</mac_address>\n    <port_id>" +
           std::to_string(port) + "</port_id>\n    <owner>" + owner + "</owner>\n    <flag>" + flag +
           "</flag>\n   </entry>\n";
}

} // namespace

// The answer itself only names a file; the entries are in that file. By the byte sum of their
// addresses the entries 02:00:00:00:00:01 to 04 come to 3 to 6 and 00:00:5e:00:01:0a to 105, so
// the one created first stands last.
TEST_F(FdbOfAVlan, TheFileAndItsReference)
{
    const Result r = run_program("tarnshow", {"show", "fdb", "vlan", "v1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string file = named_file(r.out);
    // Stops here when the answer has another form, since without a name there is nothing to read;
    // the message shows what was printed instead.
    ASSERT_NE(file, "") << r.out;
    /* Static entries in bucket order (the byte sum of the address); a
     * discard entry has no port. */
    EXPECT_EQ(read_file(file),
              "<fdb>\n <vlan>\n  <name>v1</name>\n  <id>10</id>\n </vlan>\n <entries>\n  <dynamic>\n"
              "   <entry>\n<mac_address>02:be:00:00:00:07</mac_address>\n    <port_id>101</port_id>\n"
              "    <age>0</age>\n   </entry>\n"
              "  </dynamic>\n  <static>\n" +
                  static_entry("02:00:00:00:00:01", 0, "user", "discard") +
                  static_entry("02:00:00:00:00:02", 1, "system", "local and flood") +
                  static_entry("02:00:00:00:00:03", 2, "user", "local and learning") +
                  static_entry("02:00:00:00:00:04", 0, "user", "unknown") +
                  static_entry("00:00:5e:00:01:0a", 2, "user", "forward") +
                  "  </static>\n </entries>\n</fdb>\n");
    struct stat st;
    // Looks at the name itself and not through it, so a link in the file's place would fail the
    // check for a regular file.
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Anyone may read the file, but only its owner may write it. The mask drops the file type bits
    // from the mode before comparing.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Each run removes this command's own files older than the keeping time;
// fresh ones and anything else stay.
TEST_F(FdbOfAVlan, EarlierFilesAreRemovedWhenOld)
{
    // One second after the epoch, so older than any keeping time. The next file has the right form
    // but is new, and the third is as old as this one but has a suffix that its own names do not
    // have.
    plant_file("/tmp/fdb_string1_1", 1);
    plant_file("/tmp/fdb_string2_2", time(nullptr));
    plant_file("/tmp/fdb_string3_3.keep", 1);
    // A single run both clears away old files and writes its own, so the three planted files and
    // the new one can all be checked afterwards.
    const std::string file = named_file(run_program("tarnshow", {"show", "fdb", "vlan", "v1"}).out);
    ASSERT_NE(file, "");
    EXPECT_FALSE(exists("/tmp/fdb_string1_1"));
    EXPECT_TRUE(exists("/tmp/fdb_string2_2"));
    EXPECT_TRUE(exists("/tmp/fdb_string3_3.keep"));
    EXPECT_TRUE(exists(file));
}

// Where /tmp takes no file, no document is written: NG instead.
TEST_F(FdbOfAVlan, NoFileNoAnswer)
{
    // Making /tmp read-only takes rights the test may not have; it is then skipped, as the case
    // cannot be produced in another way here.
    if (mount(nullptr, "/tmp", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "/tmp cannot be made read-only here: " << strerror(errno);
    const Result r = run_program("tarnshow", {"show", "fdb", "vlan", "v1"});
    // Undone before the result is looked at, so a wrong answer cannot leave /tmp read-only for the
    // tests that write there later.
    ASSERT_EQ(mount(nullptr, "/tmp", nullptr, MS_REMOUNT, nullptr), 0);
    EXPECT_EQ(r.out, ng(4001, "fdb file not written."));
}

// A taken name makes the search move on by one microsecond, whether a file or a link holds it.
TEST(FdbFile, CreationIsExclusiveAndNeverThroughALink)
{
    using tarnshow::create_fdb_file;
    // In the second row _5 is a file and _6 a link, so _7 is the first free name. In the last row
    // 999999 plus 1 becomes second 101 with microsecond 0, since the second number must stay below
    // a million.
    const struct {
        const char *what;
        timeval t;
        std::vector<std::string> files, links; /* planted; links point at /tmp/target */
        const char *want;
    } rows[] = {
        {"free name", {100, 5}, {}, {}, "/tmp/fdb_string100_5"},
        {"a file and then a link", {100, 5}, {"/tmp/fdb_string100_5"}, {"/tmp/fdb_string100_6"},
         "/tmp/fdb_string100_7"},
        {"a dangling link", {100, 5}, {}, {"/tmp/fdb_string100_5"}, "/tmp/fdb_string100_6"},
        {"the last microsecond carries", {100, 999999}, {"/tmp/fdb_string100_999999"}, {},
         "/tmp/fdb_string101_0"},
    };
    for (const auto &r : rows) {
        // What the row needs is planted just before its call and removed after it. The first three
        // rows all start at the same time value, so leftovers of one would change the next.
        for (const std::string &f : r.files)
            plant_file(f, 1);
        for (const std::string &l : r.links)
            ASSERT_EQ(symlink("/tmp/target", l.c_str()), 0);
        std::string name;
        const int fd = create_fdb_file(r.t, name);
        EXPECT_GE(fd, 0) << r.what;
        EXPECT_EQ(name, r.want) << r.what;
        // The links point at a file that does not exist. Opening through one of them would create
        // it, so its absence shows that no link was followed.
        EXPECT_FALSE(exists("/tmp/target")) << r.what;
        close(fd);
        unlink(name.c_str());
        for (const std::string &f : r.files)
            unlink(f.c_str());
        for (const std::string &l : r.links)
            unlink(l.c_str());
    }
    /* Every name of the bounded search taken: no file. */
    std::vector<std::string> taken;
    // Fills the names from microsecond 0 up to one below the limit, which are all the names a
    // search starting at 0 may try. Building them with fdb_file_name keeps them in step with the
    // form the search uses.
    for (int i = 0; i < tarnshow::kFdbFileTries; ++i) {
        taken.push_back(tarnshow::fdb_file_name({200, i}));
        plant_file(taken.back(), 1);
    }
    std::string name;
    // Cleared first, because planting the files may have left a value behind; EEXIST can then only
    // come from the call under test.
    errno = 0;
    EXPECT_EQ(create_fdb_file({200, 0}, name), -1);
    EXPECT_EQ(errno, EEXIST);
    for (const std::string &f : taken)
        unlink(f.c_str());
}

TEST(FdbFile, SweepTakesOnlyOwnOldFiles)
{
    // The time is passed in, so ages are exact and do not depend on when the test runs. It also
    // lies far in the past: files written at the present date are newer than it and stay out of
    // the count checked below.
    const time_t now = 1000000;
    // One second beyond the keeping time, the smallest age that must be removed.
    const time_t old = now - tarnshow::kFdbFileKeepSeconds - 1;
    // Two rows are removed. The row aged exactly the keeping time stays, so the limit itself still
    // counts as fresh. The others are old enough but miss the name form: a suffix, a letter for a
    // number, either number absent, or a different beginning.
    const struct {
        const char *name;
        time_t mtime;
        bool removed;
    } files[] = {
        {"/tmp/fdb_string1_1", old, true},
        {"/tmp/fdb_string12_345678", 1, true},
        {"/tmp/fdb_string1_2", now - tarnshow::kFdbFileKeepSeconds, false},
        {"/tmp/fdb_string1_3.bak", old, false},
        {"/tmp/fdb_stringx_1", old, false},
        {"/tmp/fdb_string1_", old, false},
        {"/tmp/fdb_string_1", old, false},
        {"/tmp/xfdb_string1_1", old, false},
        {"/tmp/target", old, false},
    };
    for (const auto &f : files)
        plant_file(f.name, f.mtime);
    /* A link and a folder of the name form, however old, stay (and the
     * link's target with them). */
    ASSERT_EQ(symlink("/tmp/target", "/tmp/fdb_string1_5"), 0);
    // Ages the link itself. Left with its creation time it would look new and stay for that
    // reason, which would prove nothing about links.
    set_mtime("/tmp/fdb_string1_5", old);
    ASSERT_EQ(mkdir("/tmp/fdb_string1_6", 0755), 0);
    // Set after the folder is made, as making it gives it the present time; again only its kind
    // may be what keeps it.
    set_mtime("/tmp/fdb_string1_6", old);

    /* Another user's run takes none of them. */
    EXPECT_EQ(tarnshow::sweep_fdb_files(now, geteuid() + 1), 0);
    // The count is exactly the two rows marked as removed. The call for the other user has to come
    // before this one, because afterwards no removable file would be left for it to spare.
    EXPECT_EQ(tarnshow::sweep_fdb_files(now, geteuid()), 2);
    for (const auto &f : files) {
        // Checked file by file as well, since the right count alone could come from the wrong two
        // files.
        EXPECT_EQ(exists(f.name), !f.removed) << f.name;
        unlink(f.name);
    }
    // Both have the name form, the age and the owner of a removable file, so only their being a
    // link and a folder can have kept them.
    EXPECT_TRUE(exists("/tmp/fdb_string1_5"));
    EXPECT_TRUE(exists("/tmp/fdb_string1_6"));
    // Removes the link and not its target, which went with the rows above.
    unlink("/tmp/fdb_string1_5");
    rmdir("/tmp/fdb_string1_6");
}
