/*
 * tarnshow end to end: rows of {words, exact standard output} run through
 * the real program against a database that tarninit created and tarnconfig
 * and the library filled. Every run exits 0 with nothing on standard error.
 */
#include "linktab.h"
#include "support/golden.h"
#include "support/program.h"
#include "tarnfdb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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

std::string ok(const std::string &data)
{
    return "<response>\n <result>OK</result>\n <data>\n" + data + " </data>\n</response>\n";
}

std::string ng(int code, const std::string &msg)
{
    return "<response>\n <result>NG</result>\n <error>\n  <errcode>" + std::to_string(code) +
           "</errcode>\n  <errmsg>" + msg + "</errmsg>\n </error>\n</response>\n";
}

void run_rows(const std::vector<tarn::test::AnswerRow> &rows)
{
    tarn::test::run_answers("tarnshow", rows);
}

void config(const std::vector<std::string> &words)
{
    Result r = run_program("tarnconfig", words);
    EXPECT_NE(r.out.find("<result>OK</result>"), std::string::npos) << r.out;
}

class Show : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(run_program("tarninit", {}).status, 0); }
};

TEST_F(Show, UsageAndRefusals)
{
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
    });
}

TEST_F(Show, EmptyDatabaseAndMissingObjects)
{
    run_rows({
        {{"show", "vlan", "all"}, ok("  <vlans>\n  </vlans>\n")},
        {{"show", "vlan", "all", "detail"}, ok("  <vlans>\n  </vlans>\n")},
        {{"show", "port", "all"}, ok("  <ports>\n  </ports>\n")},
        {{"show", "protgroup"}, ok("  <protocol_groups>\n  </protocol_groups>\n")},
        {{"show", "vlan", "nosuch"}, ng(103, "vlan info none.")},
        {{"show", "port", "9"}, ng(102, "Port data not find.")},
        {{"show", "ether", "9"}, ng(102, "Ethernet Port data not find.")},
        /* A port's existence is not checked. */
        {{"show", "fdb", "port", "9"},
         ok("  <fdb>\n   <port_id>9</port_id>\n   <entries>\n    <local>\n    </local>\n"
            "   </entries>\n  </fdb>\n")},
    });
}

TEST_F(Show, VlansAndGroups)
{
    for (const char *port : {"1", "2"})
        config({"create", "port", port, "npport", port, "portType", "ether"});
    config({"create", "port", "101", "npport", "0", "portType", "vif"});
    config({"create", "protgroup", "3"});
    config({"add", "protocol", "0800", "to", "protgroup", "3"});
    config({"add", "protocol", "86dd", "to", "protgroup", "3"});
    config({"create", "vlan", "v1", "vid", "10"});
    config({"create", "vlan", "a<b", "vid", "20"});
    config({"set", "vlan", "v1", "learning", "off"});
    config({"add", "port", "1", "to", "vlan", "v1", "tag", "off"});
    config({"add", "port", "2", "to", "vlan", "v1", "tag", "on", "tagtype", "88a8"});
    config({"add", "port", "2", "to", "vlan", "a<b", "tag", "off", "protgroup", "3"});
    config({"add", "port", "101", "to", "vlan", "a<b", "tag", "on", "tagtype", "8100"});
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
    const uint32_t map[8] = {7, 0, 5, 0, 0, 0, 0, 1};
    config({"create", "port", "2", "npport", "2", "portType", "ether"});
    config({"create", "port", "101", "npport", "0", "portType", "vif"});
    ASSERT_EQ(tarnfdb_set_port_class_policing(2, 3, 2000000, 16000, 255, &err), 0);
    ASSERT_EQ(tarnfdb_set_port_cosmap(2, 0x85, map, &err), 0);
    ASSERT_EQ(tarnfdb_set_default_class(2, 1, 3, 1, &err), 0);
    ASSERT_EQ(tarnfdb_set_port_link_frames(2, 2, 1, &err), 0);
    ASSERT_EQ(tarnfdb_set_port_bandwidth_calc_mode(2, 1, &err), 0);
    /* The link configuration comes from the link table, which the
     * configuration command keeps. */
    ASSERT_EQ(linktab_set_port_linkdepend(101, 2, 0x3), 0);
    ASSERT_EQ(tarnfdb_set_ph_shaping(1, 100000000, 8000, &err), 0);
    const std::string head2 = "   <id>2</id>\n   <adminstate>DISABLE</adminstate>\n   <state>\n"
                              "    <linkstate>down</linkstate>\n   </state>\n"
                              "   <type>ether</type>\n   <phyno>2</phyno>\n";
    const std::string tail = "   <ignore_fdb>off</ignore_fdb>\n   <aging>300</aging>\n"
                             "   <sldbkr_on>off</sldbkr_on>\n";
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
    EXPECT_EQ(run_program("tarnshow", {"show", "ether", "1-4"}).out, all);
    EXPECT_NE(all.find("<number>4</number>"), std::string::npos);
}

// The reserved-address entries of a port: MAC lines at the left margin,
// everything else indented by depth.
TEST_F(Show, LocalEntriesOfAPort)
{
    config({"create", "port", "3", "npport", "3", "portType", "ether"});
    std::string entries;
    for (int last = 0; last < 16; ++last) {
        char mac[64];
        snprintf(mac, sizeof mac, "<mac_address>01:80:c2:00:00:%02x</mac_address>\n", last);
        entries += "     <entry>\n" + std::string(mac) +
                   "      <owner>system</owner>\n      <flag>discard</flag>\n     </entry>\n";
    }
    run_rows({{{"show", "fdb", "port", "3"},
               ok("  <fdb>\n   <port_id>3</port_id>\n   <entries>\n    <local>\n" + entries +
                  "    </local>\n   </entries>\n  </fdb>\n")}});
}

} // namespace
