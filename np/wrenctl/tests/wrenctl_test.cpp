// wrenctl end to end against the device simulator: every row runs the
// command and checks its exact output, error output and status, and what
// reached the simulated driver.
#include "devsim.h"
#include "support/device_sim.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using tarn::test::GoldenRow;
using tarn::test::run_golden;
using tarn::test::run_program;

const char *const kProg = "wrenctl";

// The whole XML answer to a successful request, since the golden rows compare output exactly.
std::string ok() { return "<response>\n <result>OK</result>\n</response>\n"; }

// The XML answer to a refused or failed request. The message goes in as given, so one with XML
// special characters would have to be passed already escaped.
std::string ng(int code, const std::string &msg)
{
    return "<response>\n <result>NG</result>\n <error>\n  <errcode>" + std::to_string(code) +
           "</errcode>\n  <errmsg>" + msg + "</errmsg>\n </error>\n</response>\n";
}

// The line that main prints on standard error for a non-zero result when neither -s nor -t is
// given.
std::string fail(const std::string &cmd, int result)
{
    return "wrenctl: " + cmd + " fail(" + std::to_string(result) + ")\n";
}

// What wrenctl calls itself in the lines it generates.
std::string prog_path() { return std::string(getenv("TARN_BIN")) + "/wrenctl"; }

// The last request the simulator served.
devsim_trace_entry_t last_request()
{
    // The newest entry has the index count - 1, so at least one request must have been served
    // before this is called.
    devsim_trace_entry_t t{};
    devsim_trace_get(devsim_trace_count() - 1, &t);
    return t;
}

// ASSERT_EQ leaves just this helper: the test is marked as failed, but its caller goes on with the
// next statement.
void tarnconfig(const std::vector<std::string> &words)
{
    const auto r = run_program("tarnconfig", words);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// The tests share one configuration database, built once, while each gets its own simulator object
// and a reset driver. A test that changes the database has to put it back, as VifsAndTheirMap does
// with port 102.
class Wrenctl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One database for the suite: bridge port 102, a VLAN member, can be
        // marked as an uplink; 103 is no member, so marking it fails.
        ASSERT_EQ(run_program("tarninit", {}).status, 0);
        // Later rows expect bridge port 102 at NP port 12 and 103 at NP port 13.
        tarnconfig({"create", "port", "102", "npport", "0", "portType", "vif"});
        tarnconfig({"create", "port", "103", "npport", "0", "portType", "vif"});
        tarnconfig({"create", "vlan", "office", "vid", "10"});
        tarnconfig({"add", "port", "102", "to", "vlan", "office", "tag", "off"});
    }

    void SetUp() override
    {
        // A simulator that did not start ends the test here with its own message, before any
        // command is run against it.
        ASSERT_TRUE(sim.ok()) << sim.error();
        // The reset is what lets the tests compare counters, traces and stored values with exact
        // numbers.
        ASSERT_EQ(devsim_reset(), 0);
    }

    tarn::test::DeviceSimulator sim;
};

TEST_F(Wrenctl, UsageOptionsAndUnknownCommands)
{
    const auto r = run_program(kProg, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 matches at the very start or not at all, so this is a prefix check.
    EXPECT_EQ(r.err.rfind("usage: wrenctl [-s][-r][-d DEV] CMD OPT1 OPT2..\n\t--- OPTION ---\n", 0), 0u);
    EXPECT_NE(r.err.find("\t\tmapqos_cmd <pri> <stream>/<class>/<color> [<interface>]\n"
                         "\t\t\tstream:1-32 class:0-7 color:{red|yellow|green}\n"),
              std::string::npos);
    const std::string tail = "\t\tgrmapdev [all]\n\t\tghash <port> [<blade>]\n\t\tgbddump \n";
    // Keeps the subtraction below from wrapping if the text were shorter than the expected tail.
    ASSERT_GT(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    // The text just checked becomes the expected error output of the rows below, so the different
    // ways to reach the usage must print the same.
    const std::string usage = r.err;
    // A missing command or a bad option prints the usage, and a lone -d counts as a bad option
    // because no word follows it. An unknown command or a wrong argument count gives result 22
    // instead. With -t the status is 0 in both cases.
    run_golden(kProg, {
        {{"-t"}, 0, "", usage},
        {{"-x", "stat"}, 1, "", usage},
        {{"-s", "-x", "stat"}, 1, "", ""},
        {{"-d"}, 1, "", usage},
        {{"nosuch"}, 1, "", fail("nosuch", 22)},
        {{"-s", "nosuch"}, 1, "", ""},
        {{"-t", "nosuch"}, 0, "", ""},
        {{"setdev"}, 1, "", fail("setdev", 22)},
        {{"setdev", "x"}, 1, "", fail("setdev", 22)},
        {{"gmapdev-s", "1", "2"}, 1, "", fail("gmapdev-s", 22)},
        {{"-d", "/dev/wren/9", "stat"}, 1, " /dev/wren/9:open error \n", fail("stat", 19)},
    });
}

TEST_F(Wrenctl, VifsAndTheirMap)
{
    // The rows build on each other: vif 5 is created, refused a second time with 17 (EEXIST),
    // mapped to port 102 and then looked up by vif, by port and by hash. Bridge port 50 has no NP
    // port, hence the 19.
    run_golden(kProg, {
        {{"setdev", "5"}, 0, " vifno(5)\n", ""},
        {{"setdev", "5"}, 1, " vifno(5)\n /dev/wren/0:error rv(17)\n", fail("setdev", 17)},
        {{"getdev", "5"}, 0, " /dev/wren/0:vif(5) is exist.\n", ""},
        {{"getdev", "7"}, 0, " /dev/wren/0:vif(7) is not exist.\n", ""},
        {{"mapdev", "5", "102", "0"}, 0, " vifno(5):blade(0):port(102)\n real_port(12)\n", ""},
        {{"gmapdev-s", "5"}, 0, "5 0 102\n", ""},
        {{"-r", "gmapdev-s", "5"}, 0, "5 0 12\n", ""},
        {{"gmapdev-s", "7"}, 1, " /dev/wren/0:error rv(2)\n", fail("gmapdev-s", 2)},
        {{"ghash", "102"}, 0, " port(102) real_port(12) blade(0) ... hash(84)\n", ""},
        {{"ghash", "50"}, 1, "", fail("ghash", 19)},
        {{"grmapdev"}, 0, "[84:0] vifno(  5):blade(  0):rport(   12):port(  102)\n", ""},
        // The vif number is one byte of the request: 300 is refused.
        {{"mapdev", "300", "102"}, 1, "", fail("mapdev", 22)},
        {{"mapdev", "6", "50"}, 1, " vifno(6):blade(0):port(50)\n", fail("mapdev", 19)},
        // Real-port mode marks the bridge port of the NP port; NP port 80
        // has none.
        {{"-r", "mapdev", "6", "80"}, 1, " vifno(6):blade(0):port(80)\n", fail("mapdev", 19)},
    });
    EXPECT_TRUE(devsim_state()->vifs[5].mapped);
    // Port 102 was typed, but the driver stores the NP port it stands for.
    EXPECT_EQ(devsim_state()->vifs[5].npport, 12);

    // gmapdev lists the vifs that answer: 5 mapped, 6 created only.
    ASSERT_EQ(run_program(kProg, {"setdev", "6"}).status, 0);
    // Vif 6 exists without a map and still answers, with NP port 0. No bridge port belongs to
    // that, so gmapdev shows -1 and gmapdev-s 255.
    std::string listing = " real_port(12)\nvifno(  5):blade(  0):port(  102)\n"
                          " real_port(0)\nvifno(  6):blade(  0):port(   -1)\n";
    run_golden(kProg, {
        {{"gmapdev"}, 0, listing, ""},
        {{"gmapdev-s"}, 0, "5 0 102\n6 0 255\n", ""},
        {{"-s", "gmapdev"}, 0, "", ""},
    });

    // Marking bridge port 103 fails (no VLAN member): the map is undone.
    const auto r = run_program(kProg, {"mapdev", "6", "103"});
    EXPECT_EQ(r.status, 1);
    // The code after this text comes from the database, so the comparison stops just before it.
    EXPECT_NE(r.out.find(" real_port(13)\n Set used flag to bridge port error, errcode = "),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(devsim_state()->vifs[6].mapped);
    // This is the unmap request, the same code that is made to fail below; it has to be the last
    // thing the driver saw.
    EXPECT_EQ(last_request().code, 0x80034b05u);

    // Unmapping clears the mark; a failing unmap request marks it again.
    ASSERT_EQ(devsim_fault(0x80034b05, 1, EIO), 0);
    run_golden(kProg, {
        {{"dmapdev", "5"}, 1,
         " real_port(12)\n vifno(5):blade(0):port(102)\n /dev/wren/0:error rv(5)\n",
         fail("dmapdev", 5)},
    });
    // The driver refused the unmap, so the map is still there and the mark, cleared beforehand,
    // must have been set again.
    EXPECT_TRUE(devsim_state()->vifs[5].mapped);
    // Still marked: the port cannot be deleted once it leaves its VLAN.
    tarnconfig({"remove", "port", "102", "from", "vlan", "office"});
    // Run directly and not through the helper, which would demand status 0: here the deletion has
    // to be refused.
    auto del = run_program("tarnconfig", {"delete", "port", "102"});
    EXPECT_NE(del.out.find("NG"), std::string::npos) << del.out;
    // Restores the membership in the shared database before the last rows unmap vif 5.
    tarnconfig({"add", "port", "102", "to", "vlan", "office", "tag", "off"});
    // The second run finds vif 5 without a port, so it asks the database to unmark bridge port -1.
    // The 102 it ends with is the database's error code, not the port, and it returns before
    // sending an unmap request.
    run_golden(kProg, {
        {{"dmapdev", "5"}, 0, " real_port(12)\n vifno(5):blade(0):port(102)\n", ""},
        {{"dmapdev", "5"}, 1, " real_port(0)\n vifno(5):blade(0):port(-1)\n"
                              " Set no used flag to bridge port error, errcode = 102\n",
         fail("dmapdev", 102)},
    });
}

TEST_F(Wrenctl, ScriptQosMaps)
{
    // The first row runs without -s and so has the interface line ahead of its XML; with -s the
    // answer stands alone. The refusals cover each part of the argument in turn, and the message
    // shows which check stopped it.
    run_golden(kProg, {
        {{"-t", "mapqos_cmd", "3", "1/2/red", "vif5"}, 0, " interface vif5 \n" + ok(), ""},
        {{"-t", "-s", "mapqos_cmd", "4", "256/7/green"}, 0, ok(), ""},
        {{"-t", "-s", "mapqos_cmd", "x", "1/2/red"}, 0, ng(114, "A specified label is unknown."), ""},
        {{"-t", "-s", "mapqos_cmd", "3", "1/9/red"}, 0, ng(113, "A specified class is out of range."), ""},
        {{"-t", "-s", "mapqos_cmd", "3", "0/2/red"}, 0, ng(113, "A specified stream is out of range."), ""},
        {{"-t", "-s", "mapqos_cmd", "3", "1/2/blue"}, 0, ng(112, "A specified color is invalid."), ""},
        {{"-t", "-s", "mapqos_cmd", "3", "1/2"}, 0, ng(112, "A specified 1/2 is invalid."), ""},
        {{"-t", "-s", "mapqos_cmd", "3", "1/2/red", "eth0"}, 0, ng(112, "A specified eth0 is invalid."), ""},
        {{"-t", "-s", "mapqos_cmd", "3", "1/2/red", "vif300"}, 0, ng(113, "A specified vif is out of range."), ""},
        {{"-t", "-s", "mapqos_cmd", "3", "1/2/<b>"}, 0, ng(112, "A specified color is invalid."), ""},
        {{"-t", "-s", "mapqos_cmd", "3"}, 0, ng(112, "A specified argument is invalid."), ""},
        {{"-s", "mapqos_cmd", "3", "1/9/red"}, 1, "", ""},
        {{"mapqos_cmd", "3", "1/9/red"}, 1, "", fail("mapqos_cmd", 22)},
        // The driver keeps maps of vifs 0-64 only: a device failure.
        {{"-t", "-s", "mapqos_cmd", "3", "1/2/red", "vif70"}, 0, ng(101, "Inner error."), ""},
        {{"-t", "-s", "-d", "/dev/none", "mapqos_cmd", "3", "1/2/red"}, 0, ng(101, "Inner error."), ""},
    });
    // 3 1/2/red vif5: priority 3, 2 x 32 + 3 x 8 = 88, stream 0, vif 5.
    EXPECT_EQ(devsim_state()->qos[5][3].clscol, 88);
    EXPECT_EQ(devsim_state()->qos[5][3].stream, 0);
    // Stream 256 was typed for priority 4 without an interface, so 255 is stored under vif 0.
    EXPECT_EQ(devsim_state()->qos[0][4].stream, 255);

    run_golden(kProg, {
        {{"-t", "-s", "dmapqos_cmd", "3", "vif5"}, 0, ok(), ""},
        {{"-t", "-s", "dmapqos_cmd", "y"}, 0, ng(114, "A specified label is unknown."), ""},
        {{"-t", "-s", "dmapqos_cmd", "3", "vifx"}, 0, ng(112, "A specified vifx is invalid."), ""},
    });
    // The deletion has reset the entry that held 88; the two refused rows stop at their arguments.
    EXPECT_EQ(devsim_state()->qos[5][3].clscol, 0);
}

TEST_F(Wrenctl, RawQosMapsAndTheirListing)
{
    // Four rows are valid and three are refused for their class, colour or vif. The last one goes
    // to vif 0, with stream 0 and colour 1, green.
    run_golden(kProg, {
        {{"mapqos", "2", "1", "2", "9", "7"}, 0, "", ""},
        {{"mapqos", "2", "8", "2", "9", "7"}, 1, "", fail("mapqos", 22)},  // class above 7
        {{"mapqos", "2", "1", "4", "9", "7"}, 1, "", fail("mapqos", 22)},  // colour above 3
        {{"mapqos", "2", "1", "2", "9", "300"}, 1, "", fail("mapqos", 22)},
        {{"mapqos", "5", "0", "3", "300", "7"}, 0, "", ""}, // stream 301 in the listing: skipped
        {{"mapqos", "6", "3", "0", "4", "7"}, 0, "", ""},   // colour 0: skipped
        {{"-r", "mapqos", "1", "0", "1", "0"}, 0, "", ""},
    });
    EXPECT_EQ(devsim_state()->trace_total, 4u); // nothing sent for the refused ones
    std::string maps = "----moss qos map ifno(7)----\n";
    // Builds the expected listing of vif 7: priorities 2, 5 and 6 carry values and the others are
    // zero. Priority 6 has stream 4 and class 3 but still reads "def", because its colour is 0.
    for (int p = 0; p <= 16; ++p) {
        char line[80];
        const char *colour = p == 2 ? "yellow" : p == 5 ? "red   " : "def   ";
        std::snprintf(line, sizeof line, "priority[%2d]:spno[%5d]:class[%d]:color[%s]\n", p,
                      p == 2 ? 9 : p == 5 ? 300 : p == 6 ? 4 : 0, p == 2 ? 1 : p == 6 ? 3 : 0,
                      colour);
        maps += line;
    }
    const std::string prog = prog_path();
    // The listing goes by vif and then by priority, so the map of vif 0 comes first. Stored
    // streams 0 and 9 are listed as 1 and 10, or unchanged with -r. The line for vif 0 ends in a
    // blank because its interface word is empty.
    run_golden(kProg, {
        {{"gmapqos", "7"}, 0, maps, ""},
        {{"dmapqos", "6", "7"}, 0, "", ""},
        {{"rconv_mapqos_cmd"}, 0,
         prog + " -t -s mapqos_cmd 1 1/0/green \n" + prog + " -t -s mapqos_cmd 2 10/1/yellow vif7\n", ""},
        {{"-r", "-t", "rconv_mapqos_cmd"}, 0,
         "<response>\n <config>\n"
         "       <command type=\"string\">" + prog + " -t -s mapqos_cmd 1 0/0/green </command>\n"
         "       <command type=\"string\">" + prog + " -t -s mapqos_cmd 2 9/1/yellow vif7</command>\n"
         " </config>\n <result>OK</result>\n</response>\n",
         ""},
        {{"-t", "-s", "-d", "/dev/none", "rconv_mapqos_cmd"}, 0, ng(101, "Inner error."), ""},
    });
}

// The program name goes into the generated lines whole, at any length, and
// escaped in XML.
TEST_F(Wrenctl, ProgramNameOfAnyLength)
{
    // Two directory levels of over 200 characters make a path beyond 400, while each name stays
    // below the common limit of 255. The second holds the characters that XML has to escape.
    std::string dir = "/tmp/" + std::string(200, 'n');
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    dir += "/a<b&c>" + std::string(200, 'm');
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string link = dir + "/wrenctl";
    // A link gives the program its long name without copying it; the name it is called by is what
    // the listing repeats.
    ASSERT_EQ(symlink(prog_path().c_str(), link.c_str()), 0);
    // Sets one map, so that the listing has a command line in which the program name appears.
    ASSERT_EQ(run_program(kProg, {"-t", "-s", "mapqos_cmd", "1", "3/4/red", "vif2"}).status, 0);
    // Run through the link: TARN_BIN/../../.. climbs to the root.
    std::string up;
    // One "../" is added for each slash in TARN_BIN: /a/b gives ../../. The link's own leading
    // slash is dropped below, because it is joined to this relative path.
    for (const char *p = getenv("TARN_BIN"); *p; ++p)
        if (*p == '/')
            up += "../";
    const auto r = run_program(up + link.substr(1), {"-t", "rconv_mapqos_cmd"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("a&lt;b&amp;c&gt;" + std::string(200, 'm') +
                         "/wrenctl -t -s mapqos_cmd 1 3/4/red vif2</command>\n"),
              std::string::npos)
        << r.out;
    // The unescaped name must not turn up anywhere else in the answer.
    EXPECT_EQ(r.out.find("a<b"), std::string::npos);
}

TEST_F(Wrenctl, BridgePorts)
{
    // Bridge port 102 and, with -r, NP port 12 lead to the same argument 0xc. The state is 0x3
    // once link and admin are both up. A blade the driver refuses fails sbplink with 6, while
    // gbpstate prints the error and still ends with 0.
    run_golden(kProg, {
        {{"sbplink", "1", "102"}, 0, "IOCSBPLINK bpstate(0xc)\n", ""},
        {{"-r", "sbplink", "1", "12"}, 0, "IOCSBPLINK bpstate(0xc)\n", ""},
        {{"sbplink", "1", "50"}, 1, "", fail("sbplink", 19)},
        {{"sbpadmin", "1", "102"}, 0, "IOCSBPADMIN bpstate(0xc)\n", ""},
        {{"gbpstate", "102"}, 0, "no(102):state(0x3)\n", ""},
        {{"sbplink", "0", "102"}, 0, "IOCDBPLINK bpstate(0xc)\n", ""},
        {{"sbpadmin", "0", "102"}, 0, "IOCDBPADMIN bpstate(0xc)\n", ""},
        // The blade goes in bits 16-23.
        {{"sbplink", "1", "102", "200"}, 1, "IOCSBPLINK bpstate(0xc8000c)\n /dev/wren/0:error rv(6)\n",
         fail("sbplink", 6)},
        {{"gbpstate", "102", "1"}, 0, " /dev/wren/0:error rv(6)\n", ""},
        {{"-s", "sbplink", "1", "102"}, 0, "", ""},
    });
    // The last row ran with -s: its output is silenced, but the request must have arrived all the
    // same, with word 12 for NP port 12 on blade 0.
    const devsim_trace_entry_t last = last_request();
    EXPECT_EQ(last.code, 0x80044b0fu);
    EXPECT_EQ(devsim_trace_word(&last, 0), 12u);
    // Both states were taken down and then just the link was raised, which leaves bit 0x2; the
    // admin bit 0x1 stays clear.
    EXPECT_EQ(devsim_state()->bpstate[12], 0x2u);
}

TEST_F(Wrenctl, DriverCountersAndParameters)
{
    // The rows share one driver state: the 99 given to setcdev is what getcdev must show next.
    // Type 9 is refused with 19, and clearstat takes a known word, a number or nothing but refuses
    // "x" with 22.
    run_golden(kProg, {
        {{"stat"}, 0,
         " -----------wren_devices_busy stats------------ \n"
         " fbq_over_busy       :0x       0 \n"
         " ib_tx_over_busy     :0x       0 \n"
         " ib_rx_over_busy     :0x       0 \n"
         " oob_tx_over_busy    :0x       0 \n"
         " oob0-2_rx_over_busy :0x       0 \n"
         " -----------wren_devices_disc stats------------ \n"
         " ib rx dicards       :0x       0 \n"
         " ib tx dicards       :0x       0 \n"
         " -----------wren_devices_ok stats------------ \n"
         " fbq_count           :0x       0 \n"
         " ib tx count         :0x       1 \n"
         " ib rx count         :0x       1 \n"
         " oob tx count        :0x       0 \n"
         " oob0 rx count       :0x       0 \n"
         " oob1 rx count       :0x       0 \n"
         " oob2 rx count       :0x       0 \n"
         " -----------rx control stats------------ \n"
         " lastdown jiffies    :0x       0 \n"
         " down count          :0x       0 \n"
         " down peek           :         0 \n",
         ""},
        {{"debug", "3"}, 0, " level(3)\n", ""},
        {{"srlimit", "2000", "700"}, 0, " max(2000) ave(700)\n", ""},
        {{"rxctl", "20", "5", "4", "2"}, 0, "", ""},
        {{"ka"}, 0, "", ""},
        {{"setcdev", "1", "2", "99"}, 0, "", ""},
        {{"getcdev", "1", "2"}, 0,
         "--- wren chr dev ---\n\r type          :         1 \n num           :         2 \n"
         " rqcntmax      :        99 \n rqdisccnt     :0x       0 \n rqokcnt       :0x       0 \n"
         " rqcnt         :0x       0 \n",
         ""},
        {{"getcdev", "9", "2"}, 1, " /dev/wren/0:error rv(19)\n", fail("getcdev", 19)},
        {{"clearstat", "inner"}, 0, "", ""},
        {{"c", "7"}, 0, "", ""},
        {{"clearstat"}, 0, "", ""},
        {{"clearstat", "x"}, 1, "", fail("clearstat", 22)},
    });
    // The output above merely echoes the arguments or is empty, so the values are checked in the
    // driver: 3 from debug, 2000 from srlimit, 20 and 2 from the first and last word of rxctl.
    const devsim_state_t *st = devsim_state();
    EXPECT_EQ(st->params[DEVSIM_PA_DEBUG], 3u);
    EXPECT_EQ(st->params[DEVSIM_PA_RXCNTMAX], 2000u);
    EXPECT_EQ(st->params[DEVSIM_PA_KAINTERVAL], 20u);
    EXPECT_EQ(st->params[DEVSIM_PA_UP_VAL], 2u);
    // The ka command prints nothing; this stamp is what shows that it reached the driver.
    EXPECT_EQ(st->params[DEVSIM_PA_KASTAMP], 1u);
    // Read before gparam runs, since a further command would put its own request at the end of the
    // trace.
    const devsim_trace_entry_t last = last_request();
    EXPECT_EQ(last.code, 0x80084b12u);
    EXPECT_EQ(devsim_trace_word(&last, 0), 0xf0033u);

    // Selected parts of the output are compared, among them the values set by the rows above:
    // debug 3, the four rxctl numbers and the two srlimit numbers.
    const auto p = run_program(kProg, {"gparam"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out.rfind(" -----------wren_gparam------------ \n"
                          "wren_f(0x1)check_phy_stamp(0x0)timer_cnt(0x0)rx_align(0x2)rx_offset(0x10)\n\r"
                          "up_chardev(0x4)eth(0x1)timeout(0x64)trans(0x1)debug(0x3)frmhdrtrans(0x1)\n\r",
                          0),
              0u)
        << p.out;
    EXPECT_NE(p.out.find("\n\rkainterval(20)up_wait(5)down_val(4)up val(2)kastamp(0x1)\n\r"
                         "rxcntmax(2000)rxcntave(700)rxcnt_delta(0)rxcnt_next(0)\n\r"),
              std::string::npos);
    EXPECT_NE(p.out.find("\n\rwrencr(0x0)wrener(0x0)wrenmr(0x0)wrenecr(0x0)\n\r"), std::string::npos);

    const auto g = run_program(kProg, {"gdev", "0"});
    EXPECT_EQ(g.status, 0);
    // The device number goes to standard error, which leaves the dump alone on standard output.
    EXPECT_EQ(g.err, "usrdevno : 0\n");
    // 32 lines of 16 bytes make 512 bytes, so the last line starts at 512 - 16 = 0x1f0.
    EXPECT_EQ(std::count(g.out.begin(), g.out.end(), '\n'), 32);
    EXPECT_EQ(g.out.rfind("0000: ", 0), 0u);
    EXPECT_NE(g.out.find("\n0010: "), std::string::npos);
    EXPECT_NE(g.out.find("\n01f0: "), std::string::npos);
    run_golden(kProg, {{{"gdev", "5"}, 1, " /dev/wren/0:IOCGDEV error rv(19)\n", "usrdevno : 5\n" + fail("gdev", 19)}});
    // Makes the request behind stat fail with EBUSY; the error line must name that request and the
    // result must be 16.
    ASSERT_EQ(devsim_fault(0x40604b07, 1, EBUSY), 0);
    run_golden(kProg, {{{"stat"}, 1, " /dev/wren/0:IOCGDEVSTAT error rv(16)\n", fail("stat", 16)}});
}

TEST_F(Wrenctl, BufferDescriptorDump)
{
    const auto r = run_program(kProg, {"gbddump"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The buffer's address changes from run to run.
    const std::string out = std::regex_replace(r.out, std::regex("-----\\([^)]*\\)\\("), "-----(P)(");
    // Kind 1 comes in two fragments, 1920 and then 1080 bytes. The second starts at offset 1920 =
    // 0x780, so its address goes from f0610000 to f0610780. Kind 2 shows that a fragment of size 0
    // still gets a header.
    const char *headers[] = {
        "\n----- BDKIND (1) , flagment (0) , size (1920) -----(P)(f0610000)\n",
        "\n----- BDKIND (1) , flagment (1920) , size (1080) -----(P)(f0610780)\n",
        "\n----- BDKIND (2) , flagment (3840) , size (0) -----(P)(f0620f00)\n",
        "\n----- BDKIND (4) , flagment (0) , size (0) -----(P)(f0640000)\n",
        "\n----- BDKIND (7) , flagment (0) , size (100) -----(P)(f0670000)\n",
    };
    for (const char *h : headers)
        EXPECT_NE(out.find(h), std::string::npos) << h;
    EXPECT_NE(out.find("(f0610000)\n\nf0610000: "), std::string::npos) << out.substr(0, 400);
    // The last line of a full fragment starts 16 bytes before its end: 0x780 - 0x10 = 0x770.
    EXPECT_NE(out.find("\nf0610770: "), std::string::npos);
    EXPECT_NE(out.find("(f0610780)\n\nf0610780: "), std::string::npos);
    // With the request failing, the dump prints its error line and no header, and ends with 5
    // (EIO).
    ASSERT_EQ(devsim_fault(0xc7904b1c, 1, EIO), 0);
    run_golden(kProg, {{{"gbddump"}, 1, " /dev/wren/0:error rv(5)\n", fail("gbddump", 5)}});
}

// A driver that answers a buffer-descriptor fragment larger than the data
// block: at most 1920 bytes are shown, and the kind ends there. Served by a
// fake device of this test at its own path.
TEST_F(Wrenctl, OversizedFragmentEndsItsKind)
{
    const char *path = "/tmp/fakewren";
    // A local stream socket plays the device. It is bound and listening before the command starts,
    // so the connection can queue even if the thread has not reached accept yet.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::thread fake([listener] {
        // One connection is served, which is enough for a single run of the command.
        const int fd = accept(listener, nullptr, nullptr);
        for (;;) {
            uint32_t h[3];
            // MSG_WAITALL gathers a head that the stream delivers in pieces. A short read means
            // that the client has closed, and this ends the loop.
            if (recv(fd, h, sizeof h, MSG_WAITALL) != sizeof h)
                break;
            // The third word of the head gives the length of the block that follows, and the
            // answer returns a block of the same length.
            std::vector<uint8_t> block(h[2]);
            recv(fd, block.data(), block.size(), MSG_WAITALL);
            // The kind is taken from the first word of the block before the data is overwritten.
            // The claimed size of 2000 is more than the 1920 bytes shown for a fragment.
            uint32_t kind, size = 2000, address = 0x1000;
            std::memcpy(&kind, block.data(), 4);
            std::memcpy(block.data() + 8, &size, 4);
            std::memcpy(block.data() + 12, &address, 4);
            // Fills the data with the number of the kind, so that a dumped line tells which kind
            // it came from.
            std::memset(block.data() + 16, static_cast<int>(kind), block.size() - 16);
            // The answer head repeats the first word of the request and ends with the length of
            // the block sent after it.
            const int32_t ans[4] = {static_cast<int32_t>(h[0]), 0, 0, static_cast<int32_t>(h[2])};
            // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
            // would end the whole test program.
            send(fd, ans, sizeof ans, MSG_NOSIGNAL);
            send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        }
        close(fd);
    });
    const auto r = run_program(kProg, {"-d", path, "gbddump"});
    // The command has exited, which closes its connection and lets the loop end. The listener is
    // closed after the join because the thread still uses it.
    fake.join();
    close(listener);
    EXPECT_EQ(r.status, 0);
    // The header repeats the size the driver claimed, although fewer bytes are dumped, and an
    // oversized fragment of one kind must not keep the next from being asked.
    for (int kind = 1; kind <= 7; ++kind) {
        const std::string h = "----- BDKIND (" + std::to_string(kind) + ") , flagment (0) , size (2000)";
        EXPECT_NE(r.out.find(h), std::string::npos) << kind;
    }
    // A further fragment of a kind would start at 1920; its absence shows that each kind ended
    // after the first.
    EXPECT_EQ(r.out.find("flagment (1920)"), std::string::npos);
    // 1920 bytes at 16 a line are 120 lines, with 2 more line breaks for each kind and one over: 7
    // x 122 + 1 = 855.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7 * (2 + 120) + 1);
    // The last line of kind 1 starts at 0x1000 + 0x770 = 0x1770 and holds the fill value 01.
    EXPECT_NE(r.out.find("\n00001770: 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 \n"), std::string::npos);
}

} // namespace
