// The daemon probing for real: monitored hosts live in network namespaces
// behind veth pairs named like the appliance's interfaces, and are taken
// down (replies dropped, link down) and brought back. Native runs only: the
// emulator does not carry raw and packet sockets faithfully.
#include "echomonshm.h"
#include "support/daemons.h"
#include "support/program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using tarn::test::run_program;

const char *const kPidFile = "/var/run/echomon.pid";

// Runs the host namespace helper of the sources, without a shell.
void hostns(std::vector<std::string> args)
{
    std::string path = std::string(std::getenv("TARN_SRC")) + "/platform/echomon/hostns";
    args.insert(args.begin(), path);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[1] << " " << args[2];
}

void ctl(const std::vector<std::string> &args)
{
    std::vector<std::string> words = {"-x", "-s"};
    words.insert(words.end(), args.begin(), args.end());
    auto r = run_program("echomonctl", words);
    ASSERT_EQ(r.out, "<response>\n <result>OK</result>\n</response>\n") << args[0];
}

struct Snapshot {
    echomon_group_t group[ECHOMON_MAX_GROUPS + 1];
    echomon_host_t host[ECHOMON_MAX_HOSTS + 1];
};

Snapshot read_store()
{
    Snapshot s{};
    if (echomonshm_whole_open(1) == 0)
        return s;
    echomonshm_read_lock(1);
    for (int no = 1; no <= ECHOMON_MAX_GROUPS; ++no)
        echomonshm_cmd_group_read(no, &s.group[no]);
    for (int no = 1; no <= ECHOMON_MAX_HOSTS; ++no)
        echomonshm_cmd_host_read(no, &s.host[no]);
    echomonshm_read_lock(2);
    echomonshm_close();
    return s;
}

// Waits (at most 20 s) until the store satisfies `cond`.
bool wait_for(const std::function<bool(const Snapshot &)> &cond)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (cond(read_store()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Waits (at most 20 s) until the daemon's pid file is there or gone.
bool wait_for_file(bool present)
{
    return wait_for([&](const Snapshot &) { return tarn::test::exists(kPidFile) == present; });
}

pid_t daemon_pid()
{
    return static_cast<pid_t>(std::atoi(tarn::test::read_file(kPidFile).c_str()));
}

class ProbeTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("TARN_EMULATOR") && *std::getenv("TARN_EMULATOR"))
            GTEST_SKIP() << "real probing runs natively only";
        std::string daemon = std::string(std::getenv("TARN_BIN")) + "/echomon";
        unlink("/usr/kelp/bin/echomon");
        ASSERT_EQ(symlink(daemon.c_str(), "/usr/kelp/bin/echomon"), 0);
        hostns({"add", "vif1", "10.0.1.1/24", "10.0.1.2", "10.9.9.9"});
        hostns({"add", "vif2", "10.0.2.1/24", "10.0.2.2"});
        ASSERT_EQ(run_program("echomonctl", {"-s", "init"}).status, 0);
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        pid_t pid = daemon_pid();
        if (pid > 0)
            tarn::test::stop_daemon(pid, false);
        hostns({"del", "vif1"});
        hostns({"del", "vif2"});
    }
};

bool state_is(const Snapshot &s, std::initializer_list<int> hosts, uint8_t state)
{
    for (int no : hosts)
        if (s.host[no].state != state)
            return false;
    return true;
}

TEST_F(ProbeTest, HostsGoDownAndUpAndTheGroupFollowsItsMode)
{
    ctl({"create_group", "1"});
    ASSERT_TRUE(wait_for_file(true));
    const pid_t pid = daemon_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, 0), 0);
    ctl({"set_group_mode", "1", "1down"});
    ctl({"create_host", "1", "10.0.1.2", "vif1", "in", "1"});
    ctl({"create_host", "2", "10.0.2.2", "vif2", "sa", "10.0.2.1", "in", "1"});
    // Only reachable through the gateway: 10.9.9.9 lives behind 10.0.1.2.
    ctl({"create_host", "3", "10.9.9.9", "vif1", "gw", "10.0.1.2", "in", "1"});
    for (const char *no : {"1", "2", "3"})
        ctl({"set_host_opts", no, "uc", "1", "dc", "2", "ui", "1", "di", "1", "uw", "1", "dw", "1"});
    ctl({"enable_group", "1"});
    ASSERT_TRUE(wait_for([](const Snapshot &s) { return s.group[1].state == ECHOMON_G_STARTWAIT; }));
    ctl({"start_group", "1"});

    ASSERT_TRUE(wait_for([](const Snapshot &s) {
        return s.group[1].state == ECHOMON_G_UP && state_is(s, {1, 2, 3}, ECHOMON_H_UP);
    }));
    Snapshot s = read_store();
    EXPECT_EQ(s.group[1].uphost, 3);
    EXPECT_EQ(s.group[1].upcount, 1u);
    EXPECT_NE(s.group[1].lastuptime.sec, 0u);
    EXPECT_NE(s.host[1].ifindex, 0u);
    EXPECT_GT(s.host[3].recvcount, 0u);
    EXPECT_EQ(s.host[2].recvflag, 1);

    // Replies dropped: one host down makes a "1down" group down.
    hostns({"mute", "vif2"});
    ASSERT_TRUE(wait_for([](const Snapshot &s) {
        return s.host[2].state == ECHOMON_H_DOWN && s.group[1].state == ECHOMON_G_DOWN;
    }));
    s = read_store();
    EXPECT_EQ(s.group[1].downcount, 1u);
    EXPECT_EQ(s.host[2].downcount, 1u);
    EXPECT_GE(s.host[2].curngcount, 2u);
    hostns({"unmute", "vif2"});
    ASSERT_TRUE(wait_for([](const Snapshot &s) {
        return s.group[1].state == ECHOMON_G_UP && s.group[1].upcount == 2;
    }));

    // An "alldown" group stays up while one host answers; the link of two
    // hosts goes down and their probes cannot even be sent.
    ctl({"set_group_mode", "1", "alldown"});
    hostns({"down", "vif1"});
    ASSERT_TRUE(wait_for([](const Snapshot &s) { return state_is(s, {1, 3}, ECHOMON_H_DOWN); }));
    s = read_store();
    EXPECT_EQ(s.group[1].state, ECHOMON_G_UP);
    EXPECT_GT(s.host[1].sendngcount, 0u);
    hostns({"mute", "vif2"});
    ASSERT_TRUE(wait_for([](const Snapshot &s) { return s.group[1].state == ECHOMON_G_DOWN; }));
    hostns({"up", "vif1"});
    hostns({"unmute", "vif2"});
    ASSERT_TRUE(wait_for([](const Snapshot &s) {
        return s.group[1].state == ECHOMON_G_UP && state_is(s, {1, 2, 3}, ECHOMON_H_UP);
    }));

    // Deleting the last group ends the daemon; the next group starts one.
    ctl({"delete_group", "1"});
    ASSERT_TRUE(wait_for_file(false));
    s = read_store();
    EXPECT_EQ(s.host[1].valid, 0);
    EXPECT_EQ(s.group[1].valid, 0);
    ctl({"create_group", "2"});
    ASSERT_TRUE(wait_for_file(true));
    EXPECT_NE(daemon_pid(), pid);
}

}  // namespace
