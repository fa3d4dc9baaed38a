// echomonctl end to end: every row runs the command against the store in
// this test's sandbox and checks its exact output, error output and status.
#include "echomonshm.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tarn::test::GoldenRow;
using tarn::test::run_golden;
using tarn::test::run_program;

const char *const kProg = "echomonctl";
// SetUp writes this same path literally into the two scripts it creates, so a change here has to
// be made there as well or slurp(kCalls) reads a log that nobody fills.
const char *const kCalls = "/tmp/calls.log";

// The whole standard output of a command that succeeds under -x with nothing to show. Adding -s
// leaves it in place for the commands setup() runs, which is why that helper can compare against
// it.
std::string ok()
{
    return "<response>\n <result>OK</result>\n</response>\n";
}

// The reply to a refusal under -x. `msg` goes in unescaped, so text holding < or & would have to
// be passed already escaped. Where a row pairs this with fail(), `code` is the result plus 100:
// ng(102, ...) goes with fail("create_group", 2).
std::string ng(int code, const std::string &msg)
{
    return "<response>\n <result>NG</result>\n <error>\n  <errcode>" + std::to_string(code) +
           "</errcode>\n  <errmsg>" + msg + "</errmsg>\n </error>\n</response>\n";
}

// The closing line on standard error, the same in XML and text mode and silenced by -s. The result
// shows up here and not in the exit status, which the rows expect to be 0 even for refusals.
std::string fail(const std::string &cmd, int result)
{
    return "echomonctl: " + cmd + " fail(" + std::to_string(result) + ")\n";
}

// A file that can't be opened gives an empty string, so a call log that was never written shows up
// as a plain mismatch in the comparison.
std::string slurp(const char *path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_script(const char *path, const std::string &body)
{
    // The temporary stream is closed at the end of this statement, so the text is on disk and no
    // writer is left before the script can be run. Opening it this way also truncates what an
    // earlier test wrote.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path, 0755);
}

// A fresh store, and stand-ins for the daemon and the profile script that
// note how they were called (the profile script shows a line of its own).
class EchomonctlTest : public testing::Test {
protected:
    void SetUp() override
    {
        // DaemonLeftWithoutGroupsIsAnInnerError leaves this file behind, and with it in place
        // create_group on an empty store is refused. The result is ignored because the file is
        // usually absent.
        unlink("/var/run/echomon.pid");
        // The scripts append to the log, so without this the calls of earlier tests would be
        // counted in the exact comparisons.
        unlink(kCalls);
        // Nothing but a log line comes of starting the daemon, so no process changes group states
        // behind a test's back; tests that need a state write it with daemon_sets_state().
        write_script("/usr/kelp/bin/echomon", "echo \"echomon $*\" >>/tmp/calls.log\n");
        // $3 is the group number, so showing group 5 yields the <profile>5</profile> line expected
        // in ShowsInEachMode. The final exit 0 is needed because the test before it leaves status
        // 1 for -create and -delete.
        write_script("/usr/kelp/bin/tcl/scr-profile.tcl",
                     "echo \"profile $*\" >>/tmp/calls.log\n"
                     "[ \"$1\" = -show ] && echo \"   <profile>$3</profile>\"\n"
                     "exit 0\n");
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a store
        // left over from another one.
        ASSERT_EQ(run_program(kProg, {"-s", "init"}).status, 0);
    }

    // Runs quiet XML commands that must succeed.
    void setup(const std::vector<std::vector<std::string>> &commands)
    {
        // Taken by value because the options are inserted into the vector below.
        for (auto args : commands) {
            args.insert(args.begin(), {"-x", "-s"});
            auto r = run_program(kProg, args);
            // The output is compared, not the status, since a refused command also exits with 0.
            // An ASSERT here returns from setup() alone: the failure is recorded, but the calling
            // test carries on with its next statement.
            ASSERT_EQ(r.out, ok()) << tarn::test::command_line(kProg, args);
        }
    }

    // Writes a group's state as the daemon would.
    void daemon_sets_state(int no, uint8_t state)
    {
        // The record is read, altered in one field and written back whole, so the group's flags
        // and host list survive. The group should already exist, as its other fields are kept as
        // they are.
        ASSERT_EQ(echomonshm_whole_open(1), 1);
        echomon_group_t g;
        ASSERT_EQ(echomonshm_cmd_group_read(no, &g), 0);
        g.state = state;
        ASSERT_EQ(echomonshm_cmd_group_write(no, &g), 0);
        echomonshm_close();
    }
};

// Runs first: no test has made the store yet.
TEST(Echomonctl, UsageUnknownCommandsAndAMissingStore)
{
    // This is a plain TEST, so the fixture's init doesn't run before it. An unknown option prints
    // the usage text; rfind with position 0 succeeds only if the output starts with the given
    // text.
    auto usage = run_program(kProg, {"-q", "init"});
    EXPECT_EQ(usage.out.rfind("usage: echomonctl <OPTIONS> <COMMAND> <ARG1> <ARG2>..\n"
                              "    --- OPTIONS ---\n        -s : silent\n        -x : xmlmode\n",
                              0),
              0u)
        << usage.out;
    EXPECT_NE(usage.out.find("            <di> : down_interval time(s) (1-65535,def=20)\n"),
              std::string::npos);
    EXPECT_NE(usage.out.find("        show_group(sg) {<n> [all]|all|validall} : show group <for debug>\n"
                             "        show_host(sh) {<n>|all|validall} : show host <for debug>\n"),
              std::string::npos);
    // No arguments at all gives the same text as an unknown option.
    EXPECT_EQ(run_program(kProg, {}).out, usage.out);
    // The rows depend on their order: the ones before init need the store to be absent. An unknown
    // command gets no XML reply even under -x, just the line on standard error, and the text-mode
    // create_group fails with -1 and no message.
    run_golden(kProg, {
        {{"-s", "-q"}, 0, "", ""},
        {{"-x", "frobnicate"}, 0, "", fail("frobnicate", 8)},
        // No store yet: a failed call into the store.
        {{"-x", "sg", "1"}, 0, ng(101, "Inner error."), fail("sg", 1)},
        {{"create_group", "1"}, 0, "create_group 1\n", fail("create_group", -1)},
        {{"-x", "-s", "init"}, 0, "", ""},
    });
}

TEST_F(EchomonctlTest, CreateGroupTwiceInEachMode)
{
    // The second to fifth rows rely on the first having made group 5. "05" is read as the number
    // 5, so it collides with that group, yet the message repeats the argument as typed. With -s
    // the XML reply remains, while text mode prints nothing at all.
    run_golden(kProg, {
        {{"-x", "create_group", "5"}, 0, ok(), ""},
        {{"-x", "create_group", "5"}, 0, ng(102, "keepalive icmp 5 already exists."),
         fail("create_group", 2)},
        {{"-x", "-s", "create_group", "05"}, 0, ng(102, "keepalive icmp 05 already exists."), ""},
        // Text mode: the refusal is named, its message goes to standard error.
        {{"create_group", "5"}, 0, "create_group 5\n",
         "keepalive icmp 5 already exists.\n" + fail("create_group", 2)},
        {{"-s", "create_group", "5"}, 0, "", ""},
    });
    // The daemon was started for the first group only, and the profile
    // script told of it once.
    EXPECT_EQ(slurp(kCalls), "echomon -b\nprofile -create keepalive 5\n");
}

TEST_F(EchomonctlTest, ArgumentErrorsInBothModes)
{
    // Group 5 and host 3 let the rows get past the existence checks to the error they are after.
    // Group 6 and host 4 must stay absent, because other rows expect them not to exist.
    setup({{"create_group", "5"}, {"create_host", "3", "10.0.0.1", "vif1", "in", "5"}});
    // Neighbouring limits differ: group numbers stop at 64, uc at 255 and dw at 65535. ui refuses
    // 0, though uc 0 is accepted in SetHostOptsResetsOptionsNotGiven. show_host 65 counts as wrong
    // (116), whereas create_group 65 is out of range (118).
    const struct {
        std::vector<std::string> args;
        // The XML errcode. Text mode shows the message without it, and the failure line carries
        // the code less 100.
        int code;
        std::string msg;
    } rows[] = {
        {{"create_group"}, 115, "There are few arguments."},
        {{"create_group", "x"}, 116, "A specified x is wrong."},
        {{"create_group", "0"}, 118, "A specified 0 is out of range."},
        {{"create_group", "65"}, 118, "A specified 65 is out of range."},
        {{"delete_group", "6"}, 103, "keepalive icmp 6 does not exist."},
        {{"enable_group", "7"}, 103, "keepalive icmp 7 does not exist."},
        {{"set_group_mode", "5", "2down"}, 116, "A specified 2down is wrong."},
        {{"set_group_mode", "5"}, 115, "There are few arguments."},
        {{"create_host", "4", "10.0.0.1", "vif1", "in"}, 115, "There are few arguments."},
        {{"create_host", "4", "10.0.0.1", "eth0", "in", "5"}, 116, "A specified eth0 is wrong."},
        {{"create_host", "4", "10.0.0.256", "vif1", "in", "5"}, 117,
         "A specified 10.0.0.256 is invalid."},
        {{"create_host", "4", "0.0.0.0", "vif1", "in", "5"}, 117, "A specified 0.0.0.0 is invalid."},
        {{"create_host", "4", "10.0.0.1", "vif1", "gw", "255.255.255.255", "in", "5"}, 117,
         "A specified 255.255.255.255 is invalid."},
        {{"create_host", "4", "10.0.0.1", "vif1", "via", "1.2.3.4", "in", "5"}, 117,
         "A specified via is invalid."},
        {{"create_host", "4", "10.0.0.1", "vif1", "sa", "1.2.3.4", "gw", "1.2.3.5"}, 124,
         "It is necessary the specification of in for this oparation."},
        {{"create_host", "4", "10.0.0.1", "vif1", "in", "five"}, 116, "A specified five is wrong."},
        {{"create_host", "4", "10.0.0.1", "vif1", "in", "6"}, 103, "keepalive icmp 6 does not exist."},
        {{"create_host", "3", "10.0.0.1", "ppp0", "in", "5"}, 102, "keepalive host 3 already exists."},
        {{"delete_host", "4"}, 103, "keepalive host 4 does not exist."},
        {{"set_host_opts", "3", "uc", "256"}, 118, "A specified 256 is out of range."},
        {{"set_host_opts", "3", "ui", "0"}, 118, "A specified 0 is out of range."},
        {{"set_host_opts", "3", "dw", "65536"}, 118, "A specified 65536 is out of range."},
        {{"set_host_opts", "3", "dc", "many"}, 116, "A specified many is wrong."},
        {{"set_host_opts", "3", "xx", "1"}, 117, "A specified xx is invalid."},
        {{"set_host_opts", "4", "uc", "1"}, 103, "keepalive host 4 does not exist."},
        {{"show_host", "65"}, 116, "A specified 65 is wrong."},
        {{"set_debug", "4"}, 118, "A specified 4 is out of range."},
        {{"start_group", "5"}, 128, "keepalive icmp 5 is not enabled."},
    };
    std::vector<GoldenRow> golden;
    for (const auto &r : rows) {
        const std::string &cmd = r.args[0];
        // For create_group x the code is 116, so n is 16 and the last line reads "echomonctl:
        // create_group fail(16)".
        const int n = r.code - 100;
        std::vector<std::string> xml = r.args;
        xml.insert(xml.begin(), "-x");
        golden.push_back({xml, 0, ng(r.code, r.msg), fail(cmd, n)});
        // Text mode echoes the command and its first argument, no more: set_host_opts 3 uc 256 is
        // traced as "set_host_opts 3", and create_group without arguments as "create_group".
        std::string trace = cmd + (r.args.size() > 1 ? " " + r.args[1] : "") + "\n";
        golden.push_back({r.args, 0, trace, r.msg + "\n" + fail(cmd, n)});
    }
    // Both forms of a row run against one store, so a refusal that still changed something would
    // upset later rows: delete_host 4 expects host 4 to be missing after several refused attempts
    // to create it.
    run_golden(kProg, golden);
    // Nothing was changed by the refusals.
    run_golden(kProg, {{{"rconv_config_cmd"}, 0,
                        "rconv_config_cmd\n"
                        "echomonctl -x -s create_group 5\n"
                        "echomonctl -x -s create_host 3 10.0.0.1 vif1 in 5\n",
                        ""}});
}

TEST_F(EchomonctlTest, EleventhHostOfAGroupIsRefused)
{
    setup({{"create_group", "1"}});
    // Ten hosts fill the group, with host n at 10.0.0.n. The eleventh below has valid arguments
    // and an unused number, so the full group is the one reason left to refuse it.
    for (int no = 1; no <= 10; ++no)
        setup({{"create_host", std::to_string(no), "10.0.0." + std::to_string(no), "vif1", "in", "1"}});
    run_golden(kProg, {
        {{"-x", "create_host", "11", "10.0.0.11", "vif1", "in", "1"}, 0,
         ng(127, "Number of keepalive host in keepalive icmp is exceeded it."),
         fail("create_host", 27)},
    });
}

TEST_F(EchomonctlTest, HostListIsSortedAfterAdditionsOnly)
{
    // The hosts are added out of order as 7, 3, 5, which the additions sort to 3, 5, 7. Deleting 3
    // then empties the first slot.
    setup({{"create_group", "2"},
           {"create_host", "7", "10.0.0.7", "vif1", "in", "2"},
           {"create_host", "3", "10.0.0.3", "vif2", "in", "2"},
           {"create_host", "5", "10.0.0.5", "ipsec0", "in", "2"},
           {"delete_host", "3"}});
    // The XML form lists the numbers without their slots, so the gap left by host 3 can't be seen
    // here.
    auto r = run_program(kProg, {"-x", "sg", "2"});
    EXPECT_NE(r.out.find("   <hostcount>2</hostcount>\n   <hostnumber>5</hostnumber>\n"
                         "   <hostnumber>7</hostnumber>\n"),
              std::string::npos)
        << r.out;
    // Text mode prints the slot index, which shows that deletion doesn't close the gap: 5 and 7
    // stay in slots 1 and 2, and slot 0 is skipped.
    r = run_program(kProg, {"sg", "2"});
    EXPECT_NE(r.out.find("host_cnt: 2\nhost[1]: 5\nhost[2]: 7\n"), std::string::npos) << r.out;
    // Adding host 9 sorts the list again and closes the gap, so 5, 7 and 9 take slots 0, 1 and 2.
    setup({{"create_host", "9", "10.0.0.9", "vif1", "in", "2"}});
    r = run_program(kProg, {"sg", "2"});
    EXPECT_NE(r.out.find("host_cnt: 3\nhost[0]: 5\nhost[1]: 7\nhost[2]: 9\n"), std::string::npos)
        << r.out;
}

TEST_F(EchomonctlTest, SetHostOptsResetsOptionsNotGiven)
{
    // The options are given as dc then uc, and the listing below prints uc first, so its order is
    // fixed and not that of the command line. uc 0 is a real setting and has to be printed.
    setup({{"create_group", "5"},
           {"set_group_mode", "5", "1down"},
           {"create_host", "3", "10.0.0.1", "vif1", "gw", "10.0.0.254", "sa", "10.0.0.2", "in", "5"},
           {"create_host", "4", "10.0.0.4", "vif2", "in", "5"},
           {"set_host_opts", "3", "dc", "9", "uc", "0"}});
    // The lines that stay the same through all three listings. Host 3's options, when it has any,
    // come right after its create_host line, so the expected text is split at that point.
    const std::string head = "<response>\n <config>\n"
                             "  <command type=\"string\">echomonctl -x -s create_group 5</command>\n"
                             "  <command type=\"string\">echomonctl -x -s set_group_mode 5 1down</command>\n"
                             "  <command type=\"string\">echomonctl -x -s create_host 3 10.0.0.1 vif1"
                             " gw 10.0.0.254 sa 10.0.0.2 in 5</command>\n";
    // Host 4 keeps its default options and therefore gets no set_host_opts line.
    const std::string tail = "  <command type=\"string\">echomonctl -x -s create_host 4 10.0.0.4 vif2"
                             " in 5</command>\n </config>\n <result>OK</result>\n</response>\n";
    // The rows build on one another. Setting ui 30 drops the earlier uc 0 and dc 9, and a
    // set_host_opts with no options puts everything back to the defaults, so the line disappears.
    run_golden(kProg, {
        {{"-x", "rconv_config_cmd"}, 0,
         head + "  <command type=\"string\">echomonctl -x -s set_host_opts 3 uc 0 dc 9</command>\n" +
             tail,
         ""},
        {{"-x", "-s", "set_host_opts", "3", "ui", "30"}, 0, ok(), ""},
        {{"-x", "rconv_config_cmd"}, 0,
         head + "  <command type=\"string\">echomonctl -x -s set_host_opts 3 ui 30</command>\n" + tail,
         ""},
        {{"-x", "-s", "set_host_opts", "3"}, 0, ok(), ""},
        {{"-x", "rconv_config_cmd"}, 0, head + tail, ""},
    });
}

TEST_F(EchomonctlTest, EnableDisableAndStart)
{
    // Four different cases: group 1 enabled, group 2 left disabled, group 3 enabled and soon up,
    // group 4 enabled with the start word.
    setup({{"create_group", "1"}, {"create_group", "2"}, {"create_group", "3"},
           {"create_group", "4"}, {"enable_group", "1"}, {"enable_group", "3"},
           {"enable_group", "4", "start"}});
    // The states have to be in the store before the rows run, since start_group answers by them:
    // group 3 is refused as already started because it is up.
    daemon_sets_state(1, ECHOMON_G_STARTWAIT);
    daemon_sets_state(3, ECHOMON_G_UP);
    // disable_group with 0 or 65 reports result 22 with no message or XML reply, unlike
    // create_group's 118. In the final listing group 3 is printed with "start" although its start
    // flag is 0, as the check below shows.
    run_golden(kProg, {
        {{"-x", "enable_group", "1"}, 0, ng(104, "keepalive icmp 1 already enable."),
         fail("enable_group", 4)},
        {{"-x", "disable_group", "2"}, 0, ng(105, "keepalive icmp 2 already disable."),
         fail("disable_group", 5)},
        {{"-x", "disable_group", "65"}, 0, "", fail("disable_group", 22)},
        {{"disable_group", "0"}, 0, "disable_group 0\n", fail("disable_group", 22)},
        {{"-x", "start_group", "3"}, 0, ng(129, "keepalive icmp 3 is already started."),
         fail("start_group", 29)},
        {{"-x", "start_group", "2"}, 0, ng(128, "keepalive icmp 2 is not enabled."),
         fail("start_group", 28)},
        {{"-x", "start_group", "9"}, 0, ng(103, "keepalive icmp 9 does not exist."),
         fail("start_group", 3)},
        {{"-x", "start_group", "all"}, 0, ok(), ""},
        {{"-x", "rconv_enable_cmd"}, 0,
         "<response>\n <config>\n"
         "  <command type=\"string\">echomonctl -x -s enable_group 1 start</command>\n"
         "  <command type=\"string\">echomonctl -x -s enable_group 3 start</command>\n"
         "  <command type=\"string\">echomonctl -x -s enable_group 4 start</command>\n"
         " </config>\n <result>OK</result>\n</response>\n",
         ""},
    });
    // Only group 1 was waiting to start; the others kept their flags.
    ASSERT_EQ(echomonshm_whole_open(1), 1);
    // Group 1 got its flag from start_group all, and group 4 from its own enable_group.
    const struct {
        int no;
        uint8_t start;
    } rows[] = {{1, 1}, {2, 0}, {3, 0}, {4, 1}};
    for (const auto &r : rows) {
        echomon_group_t g;
        ASSERT_EQ(echomonshm_cmd_group_read(r.no, &g), 0);
        EXPECT_EQ(g.startflag, r.start) << r.no;
    }
    echomonshm_close();
    // Disabling a group takes it out of the enable listing, start flag or not.
    setup({{"disable_group", "4"}});
    run_golden(kProg, {{{"-x", "-s", "rconv_enable_cmd"}, 0,
                        "<response>\n <config>\n"
                        "  <command type=\"string\">echomonctl -x -s enable_group 1 start</command>\n"
                        "  <command type=\"string\">echomonctl -x -s enable_group 3 start</command>\n"
                        " </config>\n <result>OK</result>\n</response>\n",
                        ""}});
}

TEST_F(EchomonctlTest, DeleteGroupFlagsItsHostsAndTellsTheProfileScript)
{
    // Each group has one host, so the effect of deleting group 1 on its own host can be told from
    // group 2's, which must stay listed.
    setup({{"create_group", "1"}, {"create_group", "2"},
           {"create_host", "1", "10.0.0.1", "vif1", "in", "1"},
           {"create_host", "2", "10.0.0.2", "vif1", "in", "2"}, {"delete_group", "1"}});
    // A deleted group is in between: a second delete finds no group, but its number can't be
    // reused yet, so create_group says it exists. delete_group all then touches group 2 alone, as
    // the call log at the end confirms with a single -delete for each group.
    run_golden(kProg, {
        {{"-x", "delete_group", "1"}, 0, ng(103, "keepalive icmp 1 does not exist."),
         fail("delete_group", 3)},
        {{"-x", "create_group", "1"}, 0, ng(102, "keepalive icmp 1 already exists."),
         fail("create_group", 2)},
        {{"-x", "-s", "rconv_config_cmd"}, 0,
         "<response>\n <config>\n"
         "  <command type=\"string\">echomonctl -x -s create_group 2</command>\n"
         "  <command type=\"string\">echomonctl -x -s create_host 2 10.0.0.2 vif1 in 2</command>\n"
         " </config>\n <result>OK</result>\n</response>\n",
         ""},
        {{"-x", "delete_group", "all"}, 0, ok(), ""},
        {{"-x", "sg", "validall"}, 0,
         "<response>\n <data>\n  <mode>validall</mode>\n </data>\n <result>OK</result>\n</response>\n",
         ""},
    });
    // The host record of the deleted group can still be read: it is marked with the two change
    // bits, not erased. The group count, in contrast, has already dropped to 0.
    ASSERT_EQ(echomonshm_whole_open(1), 1);
    echomon_host_t h;
    ASSERT_EQ(echomonshm_cmd_host_read(1, &h), 0);
    EXPECT_EQ(h.change, ECHOMON_CHANGED | ECHOMON_DELETE);
    echomon_master_t m;
    ASSERT_EQ(echomonshm_cmd_master_read(0, &m), 0);
    EXPECT_EQ(m.groupcount, 0u);
    echomonshm_close();
    EXPECT_EQ(slurp(kCalls), "echomon -b\nprofile -create keepalive 1\nprofile -create keepalive 2\n"
                             "profile -delete keepalive 1\nprofile -delete keepalive 2\n");
}

TEST_F(EchomonctlTest, DaemonLeftWithoutGroupsIsAnInnerError)
{
    // Process 1 exists on any running system, so the file names a live process while the store
    // from SetUp holds no groups. The file has to be written after SetUp, which removes it.
    std::ofstream("/var/run/echomon.pid") << "1\n";
    run_golden(kProg, {
        {{"-x", "create_group", "1"}, 0, ng(101, "Inner error."), fail("create_group", 1)},
        {{"create_group", "1"}, 0, "create_group 1\n", "Inner error.\n" + fail("create_group", 1)},
    });
}

TEST_F(EchomonctlTest, ShowsInEachMode)
{
    // The interface name holds the three characters that XML needs escaped. It must come out
    // escaped in the XML forms, including the command listing, and unchanged in the text form.
    setup({{"create_group", "5"}, {"create_host", "3", "10.0.0.1", "vif<&>", "in", "5"}});
    // The profile line is the output of the profile script's -show branch, so this text also
    // checks that it lands between the command's own lines in the right place.
    const std::string group_xml =
        "  <icmpkeepalive>\n   <number>5</number>\n   <hostcount>1</hostcount>\n"
        "   <hostnumber>3</hostnumber>\n   <downcondition>AND</downcondition>\n"
        "   <profile>5</profile>\n"
        "   <adminstate>DISABLE</adminstate>\n   <state>STOP</state>\n   <uphost>0</uphost>\n"
        "   <downhost>0</downhost>\n   <inithost>0</inithost>\n   <upcount>0</upcount>\n"
        "   <downcount>0</downcount>\n   <lastuptime>0</lastuptime>\n"
        "   <lastdowntime>0</lastdowntime>\n  </icmpkeepalive>\n";
    // The timing and count values are the defaults of a host created without options, and
    // addresses that were not given appear as empty elements.
    const std::string host_xml =
        "  <icmpkeepalivehost>\n   <number>3</number>\n   <groupnumber>5</groupnumber>\n"
        "   <dstaddr>10.0.0.1</dstaddr>\n   <srcaddr></srcaddr>\n   <gwaddr></gwaddr>\n"
        "   <interface>vif&lt;&amp;&gt;</interface>\n   <uint>10</uint>\n   <dint>20</dint>\n"
        "   <uwint>3</uwint>\n   <dwint>3</dwint>\n   <ucnt>5</ucnt>\n   <dcnt>5</dcnt>\n"
        "   <state>INIT</state>\n   <nexttxtime>0</nexttxtime>\n   <lastseqno>0</lastseqno>\n"
        "   <upcount>0</upcount>\n   <downcount>0</downcount>\n   <upwaitcount>0</upwaitcount>\n"
        "   <downwaitcount>0</downwaitcount>\n   <sendcount>0</sendcount>\n"
        "   <sendngcount>0</sendngcount>\n   <recvcount>0</recvcount>\n"
        "   <curokcount>0</curokcount>\n   <curngcount>0</curngcount>\n"
        "   <lastuptime>0</lastuptime>\n   <lastdowntime>0</lastdowntime>\n"
        "   <adminstate>ENABLE</adminstate>\n  </icmpkeepalivehost>\n";
    // Text mode adds fields that the XML leaves out, such as ifindex, recvflag, valid and change.
    // The blanks before the line ends are part of the output and must match too.
    const std::string host_text =
        "--------------------\nhostnumber: 3\ngroupnumber: 5\ndstaddr: 10.0.0.1 \nsrcaddr:  \n"
        "gwaddr:  \ninterface : vif<&> \nifindex : 0 \nuint : 10 \ndint : 20 \nuwint : 3 \n"
        "dwint : 3 \nucnt : 5 \ndcnt : 5 \nstate     : INIT \nrecvflag  : RECVNG \n"
        "nexttx    : 0 \nlastseqno : 0 \nupcount   : 0 \ndowncount : 0 \nupwait    : 0 \n"
        "downwait  : 0 \nsendcount : 0 \nsendngcnt : 0 \nrecvcount : 0 \ncurokcount: 0 \n"
        "curngcount: 0 \nlastuptime: 0 \nlastdownti: 0 \nadminstate: ENABLE \n"
        "valid     : CREATE \nchange    : 2 \n";
    // `blocks` may be empty: asking for the missing group 6 still succeeds in XML with just the
    // mode inside the data element.
    auto envelope = [](const std::string &mode, const std::string &blocks) {
        return "<response>\n <data>\n  <mode>" + mode + "</mode>\n" + blocks +
               " </data>\n <result>OK</result>\n</response>\n";
    };
    // The same request differs by mode: for the missing group 6, XML gives no block, while text
    // prints the unused record with its zero values. "5 all" turns the mode into family and puts
    // the hosts after the group.
    run_golden(kProg, {
        {{"-x", "sg", "5"}, 0, envelope("single", group_xml), ""},
        {{"-x", "show_group", "5", "all"}, 0, envelope("family", group_xml + host_xml), ""},
        {{"-x", "sg", "all"}, 0, envelope("all", group_xml), ""},
        {{"-x", "sg", "6"}, 0, envelope("single", ""), ""},
        {{"-x", "sh", "validall"}, 0, envelope("validall", host_xml), ""},
        {{"sh", "3"}, 0, "sh 3\nmode: single\n" + host_text, ""},
        {{"-s", "sh", "3"}, 0, "", ""},
        {{"sh", "validall"}, 0, "sh validall\nmode: validall\n" + host_text, ""},
        {{"sg", "6"}, 0,
         "sg 6\nmode: single\n--------------------\ngroupnumber: 6\nhost_cnt: 0\n"
         "downcondition: AND\nadminstate : DISABLE\nstate : STOP\nuphost : 0 \ndownhost : 0 \n"
         "inithost : 0 \nupcount : 0 \ndowncount : 0 \nlastuptime : 0 \nlastdowntime : 0 \n"
         "change : 0 \nvalid : 0 \nstart_flag : 0 \n",
         ""},
        {{"-x", "rconv_config_cmd"}, 0,
         "<response>\n <config>\n"
         "  <command type=\"string\">echomonctl -x -s create_group 5</command>\n"
         "  <command type=\"string\">echomonctl -x -s create_host 3 10.0.0.1 vif&lt;&amp;&gt; in 5"
         "</command>\n </config>\n <result>OK</result>\n</response>\n",
         ""},
    });
    // In text mode "all" runs through unused records up to group 64, whereas the XML row above
    // lists group 5 alone.
    auto all = run_program(kProg, {"sg", "all"});
    EXPECT_NE(all.out.find("groupnumber: 64\n"), std::string::npos);
    // The newline in the search text keeps a number such as 64 from matching 6.
    auto valid = run_program(kProg, {"sg", "validall"});
    EXPECT_EQ(valid.out.find("groupnumber: 6\n"), std::string::npos);
}

TEST_F(EchomonctlTest, DebugLevelAndClearStats)
{
    setup({{"create_group", "5"}, {"create_host", "3", "10.0.0.1", "vif1", "in", "5"}});
    // The store stays open here while the commands run as separate programs, so the reads after
    // them must see what those programs wrote.
    ASSERT_EQ(echomonshm_whole_open(1), 1);
    echomon_group_t g;
    echomonshm_cmd_group_read(5, &g);
    g.upcount = 4;
    // Both halves of the time are non-zero, so that clearing just one can be noticed: the group
    // check looks at usec, the host check at sec.
    g.lastdowntime = {7, 8};
    echomonshm_cmd_group_write(5, &g);
    echomon_host_t h;
    echomonshm_cmd_host_read(3, &h);
    h.sendcount = 9;
    h.lastdowntime = {7, 8};
    h.state = ECHOMON_H_UP;
    echomonshm_cmd_host_write(3, &h);
    // "d" is the short form of set_debug. Text mode reports the old and new level, here 0 -> 2,
    // and the second row moves it on to 3.
    run_golden(kProg, {
        {{"set_debug", "2"}, 0, "set_debug 2\ndebug level 0 -> 2\n", ""},
        {{"-x", "d", "3"}, 0, ok(), ""},
        {{"-x", "clear_stats"}, 0, ok(), ""},
    });
    echomon_master_t m;
    echomonshm_cmd_master_read(0, &m);
    // The level comes from the last debug command, and clear_stats, which ran after it, must have
    // left it alone.
    EXPECT_EQ(m.debuglevel, 3);
    // g and h are local copies, so they are read again to pick up the cleared values.
    echomonshm_cmd_group_read(5, &g);
    EXPECT_EQ(g.upcount, 0u);
    EXPECT_EQ(g.lastdowntime.usec, 0u);
    // Guards against clearing by wiping the whole record, which would make the group vanish along
    // with its counters.
    EXPECT_EQ(g.valid, 1);
    echomonshm_cmd_host_read(3, &h);
    EXPECT_EQ(h.sendcount, 0u);
    EXPECT_EQ(h.lastdowntime.sec, 0u);
    EXPECT_EQ(h.state, ECHOMON_H_UP) << "states are not statistics";
    echomonshm_close();
}

}  // namespace
