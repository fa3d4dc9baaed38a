// sntpclockd against a scripted server, with the simulated clock frozen so
// that every reckoning is exact. Runs in a user namespace: the host's clock
// stays out of reach whatever happens.
#include "fixture.h"

#include "gatelock.h"
#include "sntpstore.h"
#include "support/program.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

int sntpstore_semid = -1;

namespace sntp::test {
namespace {

using tarn::test::run_program;
using tarn::test::start_program;

constexpr int64_t kNow = 1797545906;        // 2026-12-17
constexpr int64_t kEraRollover = 2085978496;  // NTP seconds roll over to 0
constexpr int64_t kYear2040 = 2208988800;

class SntpClockd : public ::testing::Test {
protected:
    void SetUp() override
    {
        add_loopback("127.0.0.2");
        install_programs();
        freeze_clock(kNow);
        setenv("TZ", "UTC", 1);
    }
    SyslogCollector log_;
};

constexpr const char *kPidFile = "/var/run/sntpclockd.pid";

bool file_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

std::string wrong_frame(int64_t sec, int usec_sent, int usec_seen)
{
    char s[96];
    std::snprintf(s, sizeof s, "Receive wrong frame(%lld.%d -> %lld.%d).",
                  static_cast<long long>(sec), usec_sent, static_cast<long long>(sec), usec_seen);
    return s;
}

TEST_F(SntpClockd, SetModeAnswers)
{
    using A = Answer;
    struct Case {
        const char *name;
        int64_t now;
        std::vector<Answer> answers;
        int status;
        int64_t clock_after_us;  // 0: unchanged
        int level;
        std::string line;
    } cases[] = {
        {"good", kNow, {{A::kReply, 0, 6, 0, 10500000}}, 0, kNow * 1000000 + 10500000, LOG_WARNING,
         "A clock was set at time of the NTP server.\n"},
        {"across the era rollover", kEraRollover - 5, {{A::kReply, 0, 6, 0, 10000000}}, 0,
         (kEraRollover + 5) * 1000000, LOG_WARNING, "A clock was set at time of the NTP server.\n"},
        {"after 2038", kYear2040, {{A::kReply, 0, 6, 0, -3000000}}, 0, (kYear2040 - 3) * 1000000,
         LOG_WARNING, "A clock was set at time of the NTP server.\n"},
        {"not ready", kNow, {{A::kReply, 3, 6, 0, 10000000}}, 4 * 16 + 1, 0, LOG_INFO,
         " Ntp server not ready.\n"},
        {"originate one microsecond off", kNow, {{A::kReply, 0, 6, 1, 10000000}}, 5 * 16 + 1, 0,
         LOG_INFO, wrong_frame(kNow, 0, 1)},
        {"short datagram", kNow, {{A::kShort, 0, 6, 0, 10000000}}, 3 * 16 + 1, 0, LOG_INFO,
         "Receive error(47)\n"},
        {"no reply", kNow, {{A::kSilent}}, 2 * 16 + 1, 0, LOG_INFO, "Ntp server no response.\n"},
        {"reply from another address", kNow, {{A::kWrongAddress, 0, 6, 0, 10000000}}, 2 * 16 + 1,
         0, LOG_INFO, "Receive from wrong server[127.0.0.3]\n"},
        {"another address, then the server", kNow,
         {{A::kWrongAddressThenReply, 0, 6, 0, 7000000}}, 0, (kNow + 7) * 1000000, LOG_INFO,
         "Receive from wrong server[127.0.0.3]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freeze_clock(c.now);
        log_.clear();
        ScriptedServer server(c.answers);
        auto r = run_program("sntpclockd", {"-s", "-S", "127.0.0.2", "127.0.0.1"});
        EXPECT_EQ(r.status, c.status);
        clock::SimState s = clock_state();
        int64_t now_us = s.frozen_sec * 1000000 + s.frozen_usec;
        EXPECT_EQ(now_us, c.clock_after_us ? c.clock_after_us : c.now * 1000000);
        EXPECT_EQ(s.sets, c.clock_after_us ? 1 : 0);
        EXPECT_EQ(s.slews, 0);
        EXPECT_EQ(log_.count(c.line), 1) << c.line;
        bool at_level = false;
        for (const std::string &t : log_.texts(c.level))
            at_level |= t == c.line;
        EXPECT_TRUE(at_level);

        // The request: 48 bytes from the NTP port of the source address,
        // client mode, our send time.
        std::vector<uint8_t> q = server.last_request();
        ASSERT_EQ(q.size(), kPacketSize);
        Packet p = parse_packet(q.data());
        EXPECT_EQ(p.w[kControl], kRequestControl);
        EXPECT_EQ(p.stamp(kTransmitSec), to_ntp({c.now, 0}));
        EXPECT_EQ(server.last_sender(), "127.0.0.2:123");
    }
}

TEST_F(SntpClockd, BadArgumentsPrintUsage)
{
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {}, {"-x", "127.0.0.1"}, {"-d"}, {"-w", "x", "127.0.0.1"}, {"-S", "300.1.1.1", "h"}}) {
        auto r = run_program("sntpclockd", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("Usage: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("   -S [src_addr IP]\tNTP src_addr \n   -b           back ground mode\n"),
                  std::string::npos);
    }
    EXPECT_EQ(run_program("sntpclockd", {"-s", "no.such.host.invalid"}).status, 1);
    EXPECT_EQ(log_.count("no.such.host.invalid/tcp: host unknown.\n"), 1);
}

// The foreground loop, stopped once it has polled and gone to sleep.
TEST_F(SntpClockd, SlewAndPollInterval)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int64_t offset_us;
        int poll;
        int64_t slew_us;  // handed to the kernel; 0 none
        const char *adjust_line;
        int64_t sleep;
    } cases[] = {
        {"ahead", {"-d", "2"}, 2000250000, 11, 1800250000, "Adjust(usec): 1800250000\n", 2048},
        {"behind", {"-d", "2"}, -2000250000, 9, -1800250000, "Adjust(usec): -1800250000\n", 600},
        {"interval given", {"-w", "60"}, 1500000, 17, 1500000, nullptr, 131072},
        {"poll field past NTP's range", {}, 1500000, 40, 1500000, nullptr, 131072},
        {"compare", {"-c", "-d", "1"}, 5000000, 6, 0, nullptr, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freeze_clock(kNow, 0, 60000);  // one poll, then a long sleep
        ScriptedServer server(std::vector<Answer>{{Answer::kReply, 0, c.poll, 0, c.offset_us}});
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-S", "127.0.0.2", "127.0.0.1"});
        int pid = start_program("sntpclockd", args);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_until([] { return clock_state().sleeps >= 1; }));
        clock::SimState s = clock_state();
        EXPECT_EQ(s.sleep_last, c.sleep);
        EXPECT_EQ(s.slews, c.slew_us ? 1 : 0);
        EXPECT_EQ(s.slew_us, c.slew_us);
        EXPECT_EQ(s.sets, 0);
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        // Clean-up stops what remains of a slew.
        s = clock_state();
        EXPECT_EQ(s.slew_us, 0);
        EXPECT_EQ(s.slews, c.slew_us ? 2 : 0);
        if (c.adjust_line)
            EXPECT_EQ(log_.count(c.adjust_line), 1);
    }
    // One long-adjustment note for each run that slewed more than half an
    // hour's worth, at warning level.
    int notes = 0;
    for (const std::string &t : log_.texts(LOG_WARNING))
        notes += t == "To adjust clock, it is required for about 500 hours.\n";
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(log_.count("To adjust clock, it is required for about 1 hours.\n"), 0);
    int compares = 0;
    for (const std::string &t : log_.texts(LOG_DEBUG))
        compares += t == "Compare server time\n";
    EXPECT_EQ(compares, 1);
    EXPECT_EQ(log_.count("d_t:  05.000000\n"), 1);
    EXPECT_EQ(log_.count("Local: 2026/12/17 22:18:26.000000\n"), 3);
    EXPECT_EQ(log_.count("Poll: 11\n"), 1);
    EXPECT_EQ(log_.count("Control_Word                 [24020be9]\n"), 1);
}

// The service, configured through sntpadm, polling the scripted server.
class SntpService : public SntpClockd {
protected:
    void SetUp() override
    {
        SntpClockd::SetUp();
        sntpstore_semid = sem_open(SNTPSTORE_SEM_KEY);
        adm({"create"});
        adm({"set", "rxtout", "1"});
    }
    void TearDown() override
    {
        if (FILE *f = std::fopen(kPidFile, "r")) {
            int pid = 0;
            if (std::fscanf(f, "%d", &pid) == 1 && pid > 0)
                kill(pid, SIGTERM);
            std::fclose(f);
            wait_until([] { return !file_exists(kPidFile); });
        }
        Destroy_sntpStore();
    }
    void adm(const std::vector<std::string> &args)
    {
        auto r = run_program("sntpadm", args);
        EXPECT_EQ(r.out, "<response>\n  <result>OK</result>\n</response>\n") << args[0];
    }
    uint32_t field(sntp_be32_t sntp_store_t::*f)
    {
        sntp_store_t *rec = open_sntpStore(0);
        uint32_t v = rec ? sntp_get32(&(rec->*f)) : 0xdeadbeef;
        if (rec)
            close_sntpStore(rec);
        return v;
    }
    std::vector<std::string> warnings() { return log_.texts(LOG_WARNING); }
};

TEST_F(SntpService, NoServerRecordsTenWithoutSending)
{
    ScriptedServer server(std::vector<Answer>{Answer{}});
    int pid = start_program("sntpclockd", {"-b"});
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(wait_until([] { return clock_state().sleeps >= 3; }));
    EXPECT_EQ(field(&sntp_store_t::access_result), 10u);
    EXPECT_EQ(field(&sntp_store_t::last_access_time), static_cast<uint32_t>(kNow));
    EXPECT_NE(field(&sntp_store_t::daemon_pid), 0u);
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(warnings(), std::vector<std::string>{
                              "Can't synchronize with the clock of the server (sntp setver is not set)\n"});
}

TEST_F(SntpService, StateChangesAndDisable)
{
    using A = Answer;
    // The set run of `enable settime`, then the service's polls.
    ScriptedServer server({{A::kReply, 0, 6, 0, 4000000},
                           {A::kReply, 0, 6, 0, 0},
                           {A::kReply, 3},
                           {A::kSilent},
                           {A::kShort},
                           {A::kReply, 0, 6, 0, 250000}});
    adm({"set", "server", "localhost"});
    adm({"set", "srcaddr", "specify", "127.0.0.2"});
    adm({"set", "debug", "1"});
    adm({"enable", "settime"});
    ASSERT_TRUE(wait_until([&] { return server.requests() >= 6 && clock_state().sleeps >= 5; }));
    EXPECT_EQ(warnings(), (std::vector<std::string>{
                              "A clock was set at time of the NTP server.\n",
                              "Can't synchronize with the clock of the server (ntp server not ready)\n",
                              "It begins to synchronize with the clock of the server\n",
                          }));
    EXPECT_EQ(field(&sntp_store_t::access_result), 0u);
    // The name was resolved for the daemon, and the address it used kept.
    EXPECT_EQ(field(&sntp_store_t::server), 0x7f000001u);
    uint32_t local = static_cast<uint32_t>(kNow + 4);
    EXPECT_EQ(field(&sntp_store_t::last_access_time), local);
    sntp_store_t *rec = open_sntpStore(0);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(sntp_get32(&rec->last_ntp_time.sec), local);
    EXPECT_EQ(sntp_get32(&rec->last_ntp_time.usec), 250000u);
    EXPECT_EQ(sntp_get32(&rec->last_local_time.sec), local);
    EXPECT_EQ(sntp_get32(&rec->last_local_time.usec), 0u);
    close_sntpStore(rec);
    EXPECT_EQ(clock_state().slew_us, 250000);

    auto show = run_program("sntpadm", {"show"});
    EXPECT_EQ(show.out, "<response>\n"
                        "  <data>\n"
                        "   <sntpconf>\n"
                        "     <status type=\"string\">enable</status>\n"
                        "     <server type=\"ipaddr\">127.0.0.1</server>\n"
                        "     <server_name type=\"string\">localhost</server_name>\n"
                        "     <source_addr type=\"ipaddr\">127.0.0.2</source_addr>\n"
                        "     <last_access_time type=\"time\">2026/12/17 22:18:30</last_access_time>\n"
                        "     <access_result type=\"string\">ok</access_result>\n"
                        "     <last_ntp_time>\n"
                        "        <time type=\"time\">2026/12/17 22:18:30</time>\n"
                        "        <usec type=\"integer\">250000</usec>\n"
                        "     </last_ntp_time>\n"
                        "     <last_local_time>\n"
                        "        <time type=\"time\">2026/12/17 22:18:30</time>\n"
                        "        <usec type=\"integer\">0</usec>\n"
                        "     </last_local_time>\n"
                        "     <last_diff_time type=\"double\">0.250000</last_diff_time>\n"
                        "     <polltime type=\"int\">600</polltime>\n"
                        "   </sntpconf>\n"
                        "  </data>\n"
                        "  <result>OK</result>\n"
                        "</response>\n");

    adm({"disable"});
    ASSERT_TRUE(wait_until([] { return !file_exists(kPidFile); }));
    EXPECT_EQ(field(&sntp_store_t::status), 0u);
    EXPECT_EQ(field(&sntp_store_t::daemon_pid), 0u);
    // The daemon stopped its slew on the way out.
    EXPECT_EQ(clock_state().slew_us, 0);
}

TEST_F(SntpService, BindErrorEndsTheService)
{
    adm({"set", "server", "127.0.0.1"});
    adm({"set", "srcaddr", "specify", "192.0.2.1"});
    adm({"enable"});
    ASSERT_TRUE(wait_until(
        [&] { return field(&sntp_store_t::access_result) == 8 && !file_exists(kPidFile); }));
    EXPECT_EQ(warnings(), std::vector<std::string>{"Disable SNTP service (bind error)\n"});
    EXPECT_EQ(log_.count("Cannot bind(99)\n"), 1);
}

}  // namespace
}  // namespace sntp::test
