// sntpadm: golden rows against one record, then the checks that need a
// process standing in for the daemon.
#include "gatelock.h"
#include "sntpstore.h"
#include "support/golden.h"
#include "support/wait.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

int sntpstore_semid = -1;

namespace {

using tarn::test::run_program;

const std::string kOk = "<response>\n  <result>OK</result>\n</response>\n";

std::string ng(int code, const std::string &msg)
{
    return "<response>\n <result>NG</result>\n <error>\n  <errcode>" + std::to_string(code) +
           "</errcode>\n  <errmsg>" + msg + "</errmsg>\n </error>\n</response>\n";
}

std::string show(const std::string &status, const std::string &server, const std::string &name,
                 const std::string &source, int poll)
{
    return "<response>\n  <data>\n   <sntpconf>\n"
           "     <status type=\"string\">" + status + "</status>\n"
           "     <server type=\"ipaddr\">" + server + "</server>\n"
           "     <server_name type=\"string\">" + name + "</server_name>\n" + source +
           "     <last_access_time type=\"string\">-</last_access_time>\n"
           "     <access_result type=\"string\">-</access_result>\n"
           "     <polltime type=\"int\">" + std::to_string(poll) + "</polltime>\n"
           "   </sntpconf>\n  </data>\n  <result>OK</result>\n</response>\n";
}

const std::string kAuto = "     <source_addr type=\"string\">auto</source_addr>\n";

std::string config(const std::vector<std::string> &commands)
{
    std::string s = "<response>\n  <config>\n";
    for (const std::string &c : commands)
        s += "   <command>sntpadm " + c + "</command>\n";
    return s + "  </config>\n  <result>OK</result>\n</response>\n";
}

struct Row {
    std::vector<std::string> args;
    std::string out;
};

class Sntpadm : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        sntpstore_semid = sem_open(SNTPSTORE_SEM_KEY);
    }
    void TearDown() override
    {
        Destroy_sntpStore();
        unlink("/var/run/sntpclockd.pid");
    }
    // Every run ends with status 0 and prints nothing on standard error.
    static void run_rows(const std::vector<Row> &rows)
    {
        std::vector<tarn::test::GoldenRow> golden;
        for (const Row &r : rows)
            golden.push_back({r.args, 0, r.out, ""});
        tarn::test::run_golden("sntpadm", golden);
    }
};

TEST_F(Sntpadm, Commands)
{
    const std::string long_name(128, 'n');
    run_rows({
        {{"show"}, ng(101, "open_sntpStore(No such file or directory)")},
        {{}, ng(100, "The command parameter is wrong.")},
        {{"create", "now"}, ng(100, "The command parameter is wrong.")},
        {{"create"}, kOk},
        {{"create"}, ng(109, "create_sntpStore(File exists)")},
        // Before the daemon's first poll.
        {{"show"}, show("disable", "0.0.0.0", "", kAuto, 600)},
        {{"set", "poll", "59"}, ng(102, "Poll time range 60-1800[sec].")},
        {{"set", "poll", "1801"}, ng(102, "Poll time range 60-1800[sec].")},
        {{"set", "poll", "often"}, ng(100, "The command parameter is wrong.")},
        {{"set", "poll", "60"}, kOk},
        {{"config", "create"}, config({"create", "set poll 60"})},
        {{"set", "poll", "1800"}, kOk},
        {{"show"}, show("disable", "0.0.0.0", "", kAuto, 1800)},
        {{"set", "poll", "600"}, kOk},
        {{"config", "create"}, config({"create"})},
        {{"set", "server", "192.0.2.1"}, kOk},
        {{"show"}, show("disable", "192.0.2.1", "", kAuto, 600)},
        {{"config", "create"}, config({"create", "set server 192.0.2.1"})},
        {{"set", "server", "ntp1"}, kOk},
        {{"show"}, show("disable", "0.0.0.0", "ntp1", kAuto, 600)},
        {{"set", "server", long_name}, ng(113, "Server name too long.")},
        {{"set", "server", long_name.substr(1)}, kOk},
        {{"set", "server", "<b>&amp;"}, kOk},
        {{"show"}, show("disable", "0.0.0.0", "&lt;b&gt;&amp;amp;", kAuto, 600)},
        {{"config", "create"}, config({"create", "set server &lt;b&gt;&amp;amp;"})},
        {{"set", "srcaddr", "specify", "300.1.1.1"}, ng(115, "\"300.1.1.1\" is bad ip address")},
        {{"set", "srcaddr", "specify"}, ng(100, "The command parameter is wrong.")},
        {{"set", "srcaddr", "sometimes"}, ng(100, "The command parameter is wrong.")},
        {{"set", "srcaddr", "specify", "192.0.2.9"}, kOk},
        {{"config", "create"},
         config({"create", "set server &lt;b&gt;&amp;amp;", "set srcaddr specify 192.0.2.9"})},
        {{"show"}, show("disable", "0.0.0.0", "&lt;b&gt;&amp;amp;",
                        "     <source_addr type=\"ipaddr\">192.0.2.9</source_addr>\n", 600)},
        {{"set", "srcaddr", "auto"}, kOk},
        {{"set", "rxtout", "5"}, kOk},
        {{"set", "debug", "2"}, kOk},
        {{"set", "debug"}, ng(100, "The command parameter is wrong.")},
        {{"set", "colour", "1"}, ng(100, "The command parameter is wrong.")},
        {{"unset", "client"}, ng(100, "The command parameter is wrong.")},
        {{"config", "everything"}, ng(100, "The command parameter is wrong.")},
        {{"show", "everything"}, ng(100, "The command parameter is wrong.")},
        {{"frobnicate"}, ng(112, "illegal option: [frobnicate]")},
        {{"unset", "server"}, kOk},
        {{"enable"}, ng(117, "sntp cannot enable because server is not set.")},
        {{"disable"}, ng(120, "sntp already disable.")},
        {{"config", "enable"}, "<response>\n  <result>OK</result>\n</response>\n"},
        {{"gethostbyname"}, kOk},
        {{"set", "server", "localhost"}, kOk},
        {{"gethostbyname"}, kOk},
        {{"show", "detail"},
         "<response>\n  <data>\n   <sntpconf>\n"
         "     <status type=\"string\">disable</status>\n"
         "     <server type=\"ipaddr\">127.0.0.1</server>\n"
         "     <server_name type=\"string\">localhost</server_name>\n" + kAuto +
         "     <last_access_time type=\"string\">-</last_access_time>\n"
         "     <access_result type=\"string\">-</access_result>\n"
         "     <polltime type=\"int\">600</polltime>\n"
         "     <rxtout type=\"int\">5</rxtout>\n"
         "     <debug type=\"int\">2</debug>\n"
         "   </sntpconf>\n  </data>\n  <result>OK</result>\n</response>\n"},
        {{"set", "server", "no.such.host.invalid"}, kOk},
        {{"gethostbyname"}, kOk},
        {{"show"}, show("disable", "0.0.0.0", "no.such.host.invalid", kAuto, 600)},
        {{"destroy"}, kOk},
        {{"destroy"}, ng(101, "open_sntpStore(No such file or directory)")},
    });
}

// A process that stands in for the daemon (or for an unrelated program).
constexpr const char *kPidFile = "/var/run/sntpclockd.pid";

// A process that sleeps; as the daemon, it writes the daemon's pid file and
// holds its lock, as the daemon does.
struct Sleeper {
    pid_t pid;
    explicit Sleeper(bool as_daemon = false)
    {
        pid = fork();
        if (pid == 0) {
            if (as_daemon) {
                int fd = open(kPidFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || flock(fd, LOCK_EX) != 0 || dprintf(fd, "%d\n", static_cast<int>(getpid())) < 0)
                    _exit(126);
            }
            execlp("sleep", "sleep", "30", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    // Alive and not yet reaped.
    bool alive()
    {
        int status;
        return waitpid(pid, &status, WNOHANG) == 0;
    }
    ~Sleeper()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

bool pid_file_written()
{
    FILE *f = std::fopen(kPidFile, "r");
    const bool got = f != nullptr && std::fgetc(f) != EOF;
    if (f != nullptr)
        std::fclose(f);
    return got;
}

// A pid file as a daemon that died left it: no lock held.
void write_pid_file(pid_t pid)
{
    FILE *f = std::fopen(kPidFile, "w");
    std::fprintf(f, "%d\n", static_cast<int>(pid));
    std::fclose(f);
}

// Edits the record directly, as the daemon would.
template <typename F> void edit(F change)
{
    sntp_store_t *rec = open_sntpStore(1);
    ASSERT_NE(rec, nullptr);
    change(rec);
    close_sntpStore(rec);
}

TEST_F(Sntpadm, RunningDaemonGuardsChanges)
{
    Sleeper daemon(true);
    run_rows({{{"create"}, kOk}, {{"set", "server", "192.0.2.1"}, kOk}});
    edit([&](sntp_store_t *r) {
        sntp_put32(&r->status, 1);
        sntp_put32(&r->daemon_pid, static_cast<uint32_t>(daemon.pid));
    });
    ASSERT_TRUE(tarn::test::within_5s(pid_file_written));
    run_rows({
        {{"enable"}, ng(116, "sntp already enable.")},
        {{"unset", "server"}, ng(111, "sntp cannot modify while enabled.")},
        {{"destroy"}, ng(119, "Cannot destroy server, sntp is enable.")},
        {{"config", "enable"}, config({"enable"})},
        {{"show"}, show("enable", "192.0.2.1", "", kAuto, 600)},
    });
    // The daemon is gone: its stale pid file is removed, changes go through.
    kill(daemon.pid, SIGKILL);
    waitpid(daemon.pid, nullptr, 0);
    run_rows({
        {{"show"}, show("disable", "192.0.2.1", "", kAuto, 600)},
        {{"unset", "server"}, kOk},
    });
    EXPECT_NE(access("/var/run/sntpclockd.pid", F_OK), 0);
}

TEST_F(Sntpadm, DisableSignalsOnlyTheRunningDaemon)
{
    enum PidFile { kNone, kLeft, kHeld };
    struct Case {
        const char *name;
        PidFile pid_file;  // the pid file names the recorded pid: left by a dead daemon, or held
        bool signalled;
    } cases[] = {
        {"daemon running", kHeld, true},
        {"recorded pid now another program's, the dead daemon's pid file left", kLeft, false},
        {"recorded pid now another program's, no pid file", kNone, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sleeper other(c.pid_file == kHeld);
        run_rows({{{"create"}, kOk}});
        edit([&](sntp_store_t *r) {
            sntp_put32(&r->status, 1);
            sntp_put32(&r->daemon_pid, static_cast<uint32_t>(other.pid));
        });
        if (c.pid_file == kLeft)
            write_pid_file(other.pid);
        if (c.pid_file == kHeld)
            ASSERT_TRUE(tarn::test::within_5s(pid_file_written));
        run_rows({{{"disable"}, kOk}});
        usleep(100000);
        EXPECT_EQ(other.alive(), !c.signalled);
        edit([&](sntp_store_t *r) {
            EXPECT_EQ(sntp_get32(&r->status), 0u);
            EXPECT_EQ(sntp_get32(&r->daemon_pid), 0u);
        });
        TearDown();
    }
}

// Record times are unsigned 32-bit seconds: past January 2038 they still
// show as the dates they are.
TEST_F(Sntpadm, TimesPast2038)
{
    run_rows({{{"create"}, kOk}, {{"set", "server", "192.0.2.1"}, kOk}});
    const uint32_t t = 0x80000000u;  // 2038-01-19 03:14:08 UTC
    edit([&](sntp_store_t *r) {
        sntp_put32(&r->last_access_time, t + 1);
        sntp_put32(&r->access_result, 3);
        sntp_put32(&r->last_ntp_time.sec, t + 2);
        sntp_put32(&r->last_ntp_time.usec, 250000);
        sntp_put32(&r->last_local_time.sec, t);
        sntp_put32(&r->last_local_time.usec, 500000);
    });
    run_rows({
        {{"show"},
         "<response>\n  <data>\n   <sntpconf>\n"
         "     <status type=\"string\">disable</status>\n"
         "     <server type=\"ipaddr\">192.0.2.1</server>\n"
         "     <server_name type=\"string\"></server_name>\n" + kAuto +
         "     <last_access_time type=\"time\">2038/01/19 03:14:09</last_access_time>\n"
         "     <access_result type=\"string\">recvfrom error</access_result>\n"
         "     <last_ntp_time>\n"
         "        <time type=\"time\">2038/01/19 03:14:10</time>\n"
         "        <usec type=\"integer\">250000</usec>\n"
         "     </last_ntp_time>\n"
         "     <last_local_time>\n"
         "        <time type=\"time\">2038/01/19 03:14:08</time>\n"
         "        <usec type=\"integer\">500000</usec>\n"
         "     </last_local_time>\n"
         "     <last_diff_time type=\"double\">1.750000</last_diff_time>\n"
         "     <polltime type=\"int\">600</polltime>\n"
         "   </sntpconf>\n  </data>\n  <result>OK</result>\n</response>\n"},
        {{"debug"},
         "sntpclockd process   : pid = 0 none\n"
         "status          : disable (0)\n"
         "server ipaddr   : 192.0.2.1 (0xc0000201)\n"
         "server name     : \n"
         "polltime        :  600 [sec]\n"
         "rxtout          :    2 [sec]\n"
         "Last_Access_Time: 2038/01/19 03:14:09 (2147483649)\n"
         "Access_Result   : 3\n"
         "Last_NTP_Time   : 2038/01/19 03:14:10.250000 (2147483650.250000)\n"
         "Last_Local_Time : 2038/01/19 03:14:08.500000 (2147483648.500000)\n"
         "source ipaddr   : 0.0.0.0 (0x00000000)\n"
         "debug level     :    0\n"},
    });
    edit([&](sntp_store_t *r) { sntp_put32(&r->access_result, 77); });
    auto out = run_program("sntpadm", {"show"}).out;
    EXPECT_NE(out.find("<access_result type=\"string\">ng</access_result>"), std::string::npos);
}

TEST_F(Sntpadm, HelpPrintsUsage)
{
    const char *bin = std::getenv("TARN_BIN");
    const std::string p = "sntpadm";
    tarn::test::run_golden(
        "sntpadm",
        {{{"help"},
          0,
          "",
          std::string(bin ? bin : ".") + "/sntpadm version 1.0\nUsage:sntpadm\n" +
              p + " create                                Create SNTP\n" +
              p + " set server ipaddr                     Set Server Name\n" +
              p + " set srcaddr [auto | specify ipaddr]   Set Source addr\n" +
              p + " set poll time                         Set Polling Time Value\n" +
              p + " set rxtout time                       Set Recieve Timeout Value\n" +
              p + " unset server                          Unset Sever Name\n" +
              p + " gethostbyname                         get Server addr from Server name\n" +
              p + " enable                                Enable SNTP\n" +
              p + " enable settime                        Enale SNTP settime mode\n" +
              p + " disable                               Disable SNTP\n" +
              p + " destroy                               Destroy SNTP\n" +
              p + " config create                         Set Config Command Output\n" +
              p + " config enable                         Enable Config Command Output\n" +
              p + " show [detail]                         Show SNTP\n" +
              p + " help                                  Help SNTP\n"}});
}

}  // namespace
