// portwarden itself, in the sandbox: its usage, its start-up failures, and
// a run against the device simulator, the simulated NP, the bridge
// database, the link table and the stand-in link-monitor script.
#include "devsim.h"
#include "linktab.h"
#include "npsim.h"
#include "support/daemons.h"
#include "support/device_sim.h"
#include "support/golden.h"
#include "support/learning.h"
#include "support/program.h"
#include "roomy_sink.h"
#include "support/wait.h"
#include "tarnfdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/shm.h>
#include <sys/stat.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tarn::test::read_file;
using tarn::test::run_program;
using tarn::test::within_5s;
using Lines = std::vector<std::string>;

// Runs portwarden as a separate process and judges it from outside: by exit status and output for
// bad options, and by log lines, NP trace, port state, pid file and script record for a running
// daemon. The fixture prepares the simulators, bridge database, link table and script before each
// of its tests. Those tests change a simulated PHY word or start the daemon, then wait up to five
// seconds for the effect, since the daemon polls in its own time.
const std::string kUsage = "Usage: portwarden [options] \n"
                           " Option:\n"
                           "   -i [1-20]      poll time (x100msec)\n"
                           "   -d [0-3]       debug level\n"
                           "   -b             background (daemon)\n"
                           "   -s             init use shared memory when startup\n"
                           "   -u [0-100]     link up hold (polls)\n";

constexpr const char *kPidFile = "/var/run/portwarden.pid";
constexpr const char *kRecord = "/var/run/linkmonitor.record";
// A syslog message starts with its priority number in angle brackets, facility and level combined:
// local4.warning is 160 + 4, so "<164>", and local5.emerg is 168 + 0, so "<168>".
const std::string kLink = "<" + std::to_string(LOG_LOCAL4 | LOG_WARNING) + ">";
const std::string kDebug = "<" + std::to_string(LOG_LOCAL5 | LOG_EMERG) + ">";

// Link, speed and duplex bits of one PHY status word. The tests write 0 for a port without a link.
constexpr uint16_t kUp1000Full = DEVSIM_PHY_LINK_UP | DEVSIM_PHY_1000M | DEVSIM_PHY_FULL;
constexpr uint16_t kUp100Full = DEVSIM_PHY_LINK_UP | DEVSIM_PHY_100M | DEVSIM_PHY_FULL;

TEST(Usage, EveryMistakePrintsTheUsageAndEndsWithOne)
{
    // The directory is 251 characters long; with "/portwarden.pid" added the path comes to 266,
    // which is expected not to fit the pid path buffer.
    const std::string long_dir = "/" + std::string(250, 'd');
    tarn::test::run_golden("portwarden", {
                                             {{"-i", "0"}, 1, kUsage, ""},
                                             {{"-i", "21"}, 1, kUsage, ""},
                                             {{"-i"}, 1, kUsage, ""},
                                             {{"-f"}, 1, kUsage, ""},
                                             {{"-f", "-d"}, 1, kUsage, ""},
                                             {{"-f", long_dir}, 1, kUsage, ""},
                                             {{"-u", "101"}, 1, kUsage, ""},
                                             {{"-x"}, 1, kUsage, ""},
                                         });
}

// Gives each test four Ethernet ports, 1 to 4, and two virtual ports, 101 and 102, that depend on
// ports 1 and 2. The members are built anew for each test, so log texts gathered in one do not
// reach the next.
class Portwarden : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT that fails here ends SetUp and the test body is not run, so each later step
        // can rely on the earlier ones.
        ASSERT_TRUE(sink.ok()) << sink.error();
        ASSERT_TRUE(sim.ok()) << sim.error();
        ASSERT_EQ(npsim_reset(), 0);
        ASSERT_EQ(devsim_reset(), 0);
        ASSERT_EQ(run_program("tarninit", {}).status, 0);
        // The configuration as tarnconfig leaves it: the database first,
        // then the link table.
        uint32_t err = 0;
        for (int p = 1; p <= 4; ++p) {
            ASSERT_EQ(tarnfdb_create_port(p, p, TARNFDB_PT_ETHER, &err), 0) << err;
            ASSERT_EQ(linktab_create_port(p, 1, p), 0);
            ASSERT_EQ(tarnfdb_enable_port(p, &err), 0) << err;
            ASSERT_EQ(linktab_enable_port(p, 1), 0);
        }
        // learned reads VLAN 10, so the id must stay the same in both places. Only ports 1 and 2
        // join it, the two for which stations are learned.
        int vid = 10;
        ASSERT_EQ(tarnfdb_create_vlan("office", &vid, &err), 0) << err;
        for (int p = 1; p <= 2; ++p)
            ASSERT_EQ(tarnfdb_add_port_to_vlan(10, p, 0, 0x8100, 0, 0, &err), 0) << err;
        // 101 "and" over ports 1 and 2, 102 "or".
        for (int p = 101; p <= 102; ++p) {
            ASSERT_EQ(tarnfdb_create_port(p, 0, TARNFDB_PT_VIF, &err), 0) << err;
            ASSERT_EQ(linktab_create_port(p, 2, 0), 0);
            ASSERT_EQ(tarnfdb_enable_port(p, &err), 0) << err;
            ASSERT_EQ(linktab_enable_port(p, 2), 0);
            ASSERT_EQ(linktab_set_port_linkmode(p, p == 101 ? 1 : 2), 0);
            // The mask 0x3 has its two lowest bits set, one for port 1 and one for port 2.
            ASSERT_EQ(linktab_set_port_linkdepend(p, 2, 0x3), 0);
        }
        // The table is a System V shared memory segment, which outlives this process's use of it,
        // so the daemon finds it filled.
        linktab_close();
        // The stand-in link-monitor script where the daemon runs it.
        ASSERT_EQ(system("mkdir -p /usr/kelp/bin/tcl"), 0);
        const std::string src = std::string(getenv("TARN_SRC")) + "/platform/linkmonitor/linkmonitor.tcl";
        // symlink fails when the name exists, so a link left by an earlier test has to go first.
        // The old record goes too, or its lines would satisfy recorded before the daemon had done
        // anything.
        unlink("/usr/kelp/bin/tcl/linkmonitor.tcl");
        unlink(kRecord);
        ASSERT_EQ(symlink(src.c_str(), "/usr/kelp/bin/tcl/linkmonitor.tcl"), 0);
    }

    // The texts logged at `pri` since the last look, the others kept.
    Lines texts(const std::string &pri)
    {
        // Taking the texts empties the sink, so all of them are stored in seen whatever their
        // priority; a later search at another priority still finds them. seen is not cleared
        // during a test, so texts returned before are returned again.
        for (std::string &t : sink.take_texts())
            seen.push_back(t);
        Lines r;
        for (const std::string &t : seen)
            if (t.rfind(pri, 0) == 0)
                r.push_back(t.substr(pri.size()));
        return r;
    }
    bool logged(const std::string &pri, const std::string &text)
    {
        // The whole text must be equal, trailing spaces included. Each retry collects what has
        // arrived since the last one.
        return within_5s([&] {
            const Lines l = texts(pri);
            return std::find(l.begin(), l.end(), text) != l.end();
        });
    }
    static bool recorded(const std::string &line)
    {
        // The added newline makes the match wait for a line written to its end.
        return within_5s([&] { return read_file(kRecord).find(line + "\n") != std::string::npos; });
    }
    static Lines np_trace()
    {
        Lines r;
        char buf[NPSIM_TRACE_TEXT];
        for (uint32_t i = 0; i < npsim_trace_count(); ++i)
            if (npsim_trace_get(i, buf, sizeof buf) == 0)
                r.push_back(buf);
        return r;
    }
    // Looks once and does not wait, so call it only after a wait has shown that the daemon got
    // that far.
    static bool traced(const std::string &line)
    {
        const Lines t = np_trace();
        return std::find(t.begin(), t.end(), line) != t.end();
    }
    // Indexed by NP port, not by bridge port: ports 1 to 4 keep their numbers, while the tests
    // read 101 at 11 and 102 at 12.
    static uint32_t hif(int npport) { return devsim_state()->bpstate[npport]; }
    static uint32_t learned(int port)
    {
        tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(16, sizeof(tarnfdb_filinfo_t));
        tarnfdb_filcursor_t cur{};
        uint32_t n = 0;
        if (tarnfdb_get_all_dfil(10, &cur, rb) >= 0) {
            const auto *info = static_cast<const tarnfdb_filinfo_t *>(rb->first);
            // The comparison adds 1 for each entry on the wanted port. A failed read skips the
            // loop and gives 0.
            for (uint32_t i = 0; i < rb->filled; ++i)
                n += info[i].port == static_cast<uint32_t>(port);
        }
        tarnfdb_free_ropebuf(rb);
        return n;
    }

    portwarden::test::Sink sink;
    tarn::test::DeviceSimulator sim;
    Lines seen;
};

TEST_F(Portwarden, FollowsTheLinksAndRaisesThePortsWhenStopped)
{
    // A link planted where the pid file goes is not written through.
    ASSERT_EQ(system("echo kept > /tmp/target"), 0);
    ASSERT_EQ(symlink("/tmp/target", kPidFile), 0);
    tarnfdb_desc_t *d = tarnfdb_open_descriptor();
    ASSERT_NE(d, nullptr);
    // Two stations on port 1 and one on port 2. last is static, so it keeps counting across the
    // rounds and the addresses differ: they end in 01:01, 01:02 and 02:03.
    for (int port : {1, 1, 2}) {
        static uint8_t last = 0;
        const uint8_t station[6] = {0x00, 0x11, 0x22, 0x33, uint8_t(port), ++last};
        ASSERT_EQ(tarn::test::learn_station(d, port, station), 0);
    }
    tarnfdb_close_descriptor(d);
    ASSERT_EQ(learned(1), 2u);
    ASSERT_EQ(devsim_set_phy(1, kUp1000Full), 0);
    ASSERT_EQ(devsim_set_phy(2, kUp100Full), 0);

    // Level 3 is needed for the "STATUS fail" note looked for below, since debug notes appear only
    // above 2. Polling every 100 ms keeps the waits short.
    const int pid = tarn::test::start_program("portwarden", {"-d", "3", "-i", "1"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(logged(kLink, "port 1 LINK UP 1000M FULL."));
    // The second space belongs to the speed, which is padded to the width of "1000M".
    EXPECT_TRUE(logged(kLink, "port 2 LINK UP  100M FULL."));
    EXPECT_TRUE(recorded("[link][1][up]"));
    EXPECT_TRUE(recorded("[link][2][up]"));
    // Many of the checks after this one look only once and rely on the waits up to here.
    EXPECT_TRUE(within_5s([] { return hif(11) & DEVSIM_BP_LINK_UP; })) << "101: and, both up";
    EXPECT_EQ(read_file(kPidFile), std::to_string(pid) + "\n");
    struct stat st;
    ASSERT_EQ(lstat(kPidFile, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_file("/tmp/target"), "kept\n");
    // 0xfffffffb is every bit except 4, the flag that is written as 0x0 for down and 0x4 for up.
    // Port 1 at 1000M is expected in MAC mode 3, port 2 at 100M in mode 2.
    EXPECT_TRUE(traced("set_port_flags 1 0x0 0xfffffffb -> ok"));
    EXPECT_TRUE(traced("set_mac_if 1 3 -> ok"));
    EXPECT_TRUE(traced("set_mac_if 2 2 -> ok"));
    EXPECT_TRUE(traced("set_port_flags 1 0x4 0xfffffffb -> ok"));
    EXPECT_TRUE(hif(1) & DEVSIM_BP_LINK_UP);
    EXPECT_FALSE(hif(3) & DEVSIM_BP_LINK_UP) << "no link on port 3";
    // The PHY request: 11 with {first port 1, count 4, four status words}.
    bool phy_seen = false;
    // Entries of other devices are passed over, and the loop stops at the first PHY request.
    for (uint32_t i = 0; i < devsim_trace_count() && !phy_seen; ++i) {
        devsim_trace_entry_t e;
        if (devsim_trace_get(i, &e) != 0 || e.device != DEVSIM_DEV_EPHY)
            continue;
        phy_seen = true;
        EXPECT_EQ(e.code, 11u);
        // Two 32-bit words and four 16-bit status words: 4 + 4 + 8 = 16 bytes.
        EXPECT_EQ(e.size, 16);
        EXPECT_EQ(devsim_trace_word(&e, 0), 1u);
        EXPECT_EQ(devsim_trace_word(&e, 1), 4u);
    }
    EXPECT_TRUE(phy_seen);

    // Port 1 goes down: its learned entries go, port 2's stay; "and"
    // follows it down, "or" stays up.
    ASSERT_EQ(devsim_set_phy(1, 0), 0);
    EXPECT_TRUE(logged(kLink, "port 1 LINK DOWN.  "));
    EXPECT_TRUE(recorded("[link][1][down]"));
    // The daemon leaves the database notification to a child process, so the entries may go later
    // than the log line appears.
    EXPECT_TRUE(within_5s([] { return learned(1) == 0; }));
    EXPECT_EQ(learned(2), 1u);
    EXPECT_TRUE(within_5s([] { return !(hif(11) & DEVSIM_BP_LINK_UP); }));
    EXPECT_TRUE(hif(12) & DEVSIM_BP_LINK_UP);
    EXPECT_FALSE(hif(1) & DEVSIM_BP_LINK_UP);
    ASSERT_EQ(devsim_set_phy(2, 0), 0);
    EXPECT_TRUE(within_5s([] { return !(hif(12) & DEVSIM_BP_LINK_UP); })) << "102: or, both down";

    // A failed PHY request changes nothing.
    ASSERT_EQ(devsim_fault(11, 1, EIO), 0);
    EXPECT_TRUE(logged(kDebug, "STATUS fail(-1)"));

    // Stopping must raise all four ports, even though the test has just taken 1 and 2 down and
    // never gave 3 and 4 a link.
    EXPECT_EQ(tarn::test::stop_program(pid, SIGTERM), 0);
    EXPECT_FALSE(tarn::test::exists(kPidFile));
    for (int np = 1; np <= 4; ++np) {
        EXPECT_TRUE(hif(np) & DEVSIM_BP_LINK_UP) << np;
        EXPECT_TRUE(npsim_state()->ports[np].p_flag & 4) << np;
    }
    // Scripts ran one at a time, in the order of the changes.
    const std::string record = read_file(kRecord);
    EXPECT_LT(record.find("[link][1][up]"), record.find("[link][1][down]"));
    EXPECT_LT(record.find("[link][1][down]"), record.find("[link][2][down]"));
}

// (The test process does not adopt the daemon: the device simulators of
// later tests would be left to it as well.)
TEST_F(Portwarden, DetachesWithB)
{
    const auto r = run_program("portwarden", {"-b", "-f", "/tmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    // The program started above has already ended, and the daemon may write its pid file after
    // that, so wait until the file has contents. The file is also the only source of the daemon's
    // pid here.
    EXPECT_TRUE(within_5s([] { return !read_file("/tmp/portwarden.pid").empty(); }));
    const pid_t pid = std::atoi(read_file("/tmp/portwarden.pid").c_str());
    // atoi gives 0 for text that is not a number, and a signal sent to pid 0 would reach the
    // test's own process group.
    ASSERT_GT(pid, 1);
    EXPECT_EQ(tarn::test::stop_daemon(pid, false), -2);
    EXPECT_FALSE(tarn::test::exists("/tmp/portwarden.pid"));
}

// -i 3 polls every 300 ms: three intervals between four PHY requests.
TEST_F(Portwarden, PollsAtTheIntervalGiven)
{
    const int pid = tarn::test::start_program("portwarden", {"-i", "3"});
    ASSERT_GT(pid, 0);
    auto phy_requests = [] {
        uint32_t n = 0;
        const uint32_t total = devsim_trace_count();
        // The count goes on growing while only the last DEVSIM_TRACE_SLOTS entries are kept, so
        // counting starts at the oldest one still held: five entries past the limit, it starts at
        // index 5.
        const uint32_t first = total > DEVSIM_TRACE_SLOTS ? total - DEVSIM_TRACE_SLOTS : 0;
        for (uint32_t i = first; i < total; ++i) {
            devsim_trace_entry_t e;
            if (devsim_trace_get(i, &e) == 0 && e.device == DEVSIM_DEV_EPHY)
                ++n;
        }
        return n;
    };
    // Waiting for the first request keeps the daemon's start-up time out of the measurement.
    ASSERT_TRUE(within_5s([&] { return phy_requests() >= 1; }));
    const uint32_t start = phy_requests();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(within_5s([&] { return phy_requests() >= start + 3; }));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // Three intervals of 300 ms make 900 ms. The lower bound allows 120 ms less, because a request
    // is noticed only when the waiting loop looks and the clock may start late. The upper bound,
    // 1450 ms, stays under the 1500 ms that three default intervals take.
    EXPECT_GE(ms, 3 * 300 - 120);
    EXPECT_LT(ms, 3 * 500 - 50) << "not the default interval";
    EXPECT_EQ(tarn::test::stop_program(pid, SIGTERM), 0);
}

TEST(StartFailures, EndWithOneAndSayWhy)
{
    // This test does not use the fixture and starts no device simulator, which is why opening the
    // PHY device is expected to fail in the second run.
    tarn::test::SyslogSink sink;
    ASSERT_TRUE(sink.ok()) << sink.error();
    // No link table (one an earlier test made goes first).
    const int shmid = shmget(LINKTAB_KEY, 0, 0);
    if (shmid >= 0) {
        ASSERT_EQ(shmctl(shmid, IPC_RMID, nullptr), 0);
    }
    EXPECT_EQ(run_program("portwarden", {}).status, 1);
    // A link table but no PHY device, and the pid file of a live daemon
    // (this test): a warning, and the start goes on.
    ASSERT_NE(linktab_whole_initopen(), nullptr);
    linktab_close();
    FILE *f = std::fopen(kPidFile, "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%d\n", static_cast<int>(getpid()));
    std::fclose(f);
    EXPECT_EQ(run_program("portwarden", {}).status, 1);
    // The run is expected to take over the pid file despite the live pid in it, and to remove it
    // when the start fails.
    EXPECT_FALSE(tarn::test::exists(kPidFile));
    Lines texts;
    for (const std::string &t : sink.take_texts())
        texts.push_back(t);
    const std::string fatal = "<" + std::to_string(LOG_LOCAL4 | LOG_ERR) + ">";
    const std::string warning = "<" + std::to_string(LOG_LOCAL4 | LOG_WARNING) + ">";
    // The whole list is compared, so both the order and the absence of other texts count. The
    // first text comes from the run without a link table, the other two from the second run. No -d
    // is given, so failures arrive at local4.err, "<163>", and the warning at local4.warning,
    // "<164>".
    EXPECT_EQ(texts, (Lines{fatal + "no_init\n\r", warning + "warning:check_pidfile (duplicate daemon?)\n\r",
                            fatal + "ephy module open fail(/dev/ephy/0)"}));
}

}  // namespace
