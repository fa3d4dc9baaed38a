// The service against a real NTP server: chronyd serving its local clock on
// 127.0.0.1 (never touching any clock itself), the daemon on 127.0.0.2, the
// simulated clock running 3 s behind the host's.
#include "fixture.h"

#include "gatelock.h"
#include "sntpstore.h"
#include "support/program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

int sntpstore_semid = -1;

namespace sntp::test {
namespace {

using tarn::test::run_program;

constexpr const char *kChronyConf = "/run/sntp-chrony.conf";
constexpr const char *kChronyPid = "/run/sntp-chronyd.pid";
constexpr const char *kPidFile = "/var/run/sntpclockd.pid";

int read_pid(const char *path)
{
    int pid = 0;
    if (FILE *f = std::fopen(path, "r")) {
        if (std::fscanf(f, "%d", &pid) != 1)
            pid = 0;
        std::fclose(f);
    }
    return pid;
}

TEST(RealServer, ServicePollsChrony)
{
    add_loopback("127.0.0.2");
    install_programs();
    setenv("TZ", "UTC", 1);
    clock::SimState sim;
    sim.offset_us = -3000000;
    sim.sleep_ms = 60000;  // one poll is enough
    ASSERT_TRUE(clock::sim_write(clock::kSimClockPath, sim));
    SyslogCollector log;

    FILE *conf = std::fopen(kChronyConf, "w");
    ASSERT_NE(conf, nullptr);
    std::fprintf(conf, "bindaddress 127.0.0.1\nallow 127.0.0.0/8\nlocal stratum 8\n"
                       "cmdport 0\npidfile %s\n", kChronyPid);
    std::fclose(conf);
    std::string cmd = std::string("chronyd -x -u root -f ") + kChronyConf;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(wait_until([] { return read_pid(kChronyPid) > 0; }));

    sntpstore_semid = sem_open(SNTPSTORE_SEM_KEY);
    const std::string ok = "<response>\n  <result>OK</result>\n</response>\n";
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"create"}, {"set", "server", "127.0.0.1"}, {"set", "srcaddr", "specify", "127.0.0.2"},
             {"enable"}})
        EXPECT_EQ(run_program("sntpadm", args).out, ok) << args[0];

    auto polled = [] {
        sntp_store_t *rec = open_sntpStore(0);
        bool done = rec && sntp_get32(&rec->last_access_time) != 0;
        if (rec)
            close_sntpStore(rec);
        return done;
    };
    ASSERT_TRUE(wait_until(polled));
    std::string show = run_program("sntpadm", {"show"}).out;
    EXPECT_NE(show.find("<status type=\"string\">enable</status>"), std::string::npos) << show;
    EXPECT_NE(show.find("<access_result type=\"string\">ok</access_result>"), std::string::npos)
        << show;
    // The clock is 3 s behind the server's: a slew of about +3 s.
    clock::SimState after = clock_state();
    EXPECT_EQ(after.slews, 1);
    EXPECT_NEAR(static_cast<double>(after.slew_us), 3000000.0, 50000.0);
    EXPECT_EQ(after.sets, 0);
    // The first slew's note; a first good poll is no change of state.
    EXPECT_EQ(log.texts(LOG_WARNING),
              std::vector<std::string>{"To adjust clock, it is required for about 1 hours.\n"});

    EXPECT_EQ(run_program("sntpadm", {"disable"}).out, ok);
    EXPECT_TRUE(wait_until([] { return access(kPidFile, F_OK) != 0; }));
    kill(read_pid(kChronyPid), SIGTERM);
    Destroy_sntpStore();
}

}  // namespace
}  // namespace sntp::test
