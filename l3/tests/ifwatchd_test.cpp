// cpe_ifwatchd on real routing netlink: veth pairs named "vifN" in the
// test's network namespace, the vif map of the device simulator, the
// simulated NP's L3 interfaces, the bridge database's static entries and
// the stand-ins' records of the scripts run.
#include "fixture.h"

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/mount.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "npsim.h"
#include "tarnfdb.h"
#include "support/daemons.h"
#include "support/golden.h"
#include "support/program.h"
#include "support/wait.h"

namespace l3test {
namespace {

using tarn::test::within_5s;

// The same text is expected for -help and for wrong words alike; the exit status tells the two
// apart, 0 against 1.
constexpr const char *kUsage = "cpe_ifwatchd [-debug | -daemon | -help]\n";
// This address and the next differ only in the last byte, so a test can move a vif from one to the
// other and check that the old entry goes while the new one is held.
const uint8_t kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kMac2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};

// Compares whole lines, unlike Log::count, which looks for a needle inside a message; a script run
// with one word more or less is not counted.
int count_lines(const std::vector<std::string> &lines, const std::string &line)
{
    int n = 0;
    for (const std::string &l : lines)
        n += l == line ? 1 : 0;
    return n;
}

// Ended: no such process, or one that only waits to be reaped.
bool gone(pid_t pid)
{
    const std::string stat = tarn::test::read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may hold a ')' itself, so the last one is taken.
    // The state letter follows it: "77 (cpe_ifwatchd) Z 1 ..." has ") Z " at that place.
    const size_t close = stat.rfind(')');
    // Without any ')' there was no stat text to read, which is taken as ended.
    return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

// Interfaces are numbered from 1 and the array from 0, so interface 3 is ifs[2]. The simulator's
// own state is read here, not what the daemon says it did.
bool l3if_enabled(int n) { return npsim_state()->l3.ifs[n - 1].enabled != 0; }

// Two modes at once are refused although each is valid alone, and "help" needs its dash.
TEST(Usage, HelpAndWrongWords)
{
    tarn::test::run_golden("cpe_ifwatchd", {
                                               {{"-help"}, 0, kUsage, ""},
                                               {{"-x"}, 1, kUsage, ""},
                                               {{"-debug", "-daemon"}, 1, kUsage, ""},
                                               {{"help"}, 1, kUsage, ""},
                                           });
}

// Follows one vif through its life: address, carrier, changes while running, carrier lost and
// regained, deletion. The daemon is another process and handles the messages some time after `ip`
// has returned, so each step first waits for an effect of its own before anything is counted.
TEST_F(Ifwatchd, AVifsAddressBecomesAStaticEntryOfItsBridgePortAndItsL3InterfaceFollowsItsLink)
{
    start();
    Log &log = syslog_texts();
    add_pair("vif3");
    // The address: a static entry in the VLAN of bridge port 102 (NP port 12).
    ASSERT_EQ(sh({"ip", "link", "set", "vif3", "address", "00:11:22:33:44:55"}), 0);
    ASSERT_TRUE(within_5s([] { return sfil_port(10, kMac) == 102; })) << log.all();
    EXPECT_EQ(count_lines(standin("set_arpentry"), "set_arpentry.tcl vif3 restore"), 1);

    // Up, but no carrier yet: nothing. Then running: enabled once.
    ASSERT_EQ(sh({"ip", "link", "set", "vif3", "up"}), 0);
    // One end of a veth pair has a carrier only while its peer is up too, so raising pvif3 is what
    // makes vif3 run.
    ASSERT_EQ(sh({"ip", "link", "set", "pvif3", "up"}), 0);
    ASSERT_TRUE(log.wait_for("ip interface vif3 UP.")) << log.all();
    // The number in front is the facility times 8 plus the severity: local4 is 20, so 20 * 8 + 4 =
    // 164.
    EXPECT_EQ(log.count("<164>ip interface vif3 UP."), 1) << "priority 4 on local4";
    EXPECT_TRUE(l3if_enabled(3));
    EXPECT_EQ(np_traced("enable_l3if 3 -> ok"), 1);

    // Another change of the running vif (its MTU, its address) leaves it on.
    ASSERT_EQ(sh({"ip", "link", "set", "vif3", "mtu", "1400"}), 0);
    ASSERT_EQ(sh({"ip", "link", "set", "vif3", "address", "00:11:22:33:44:66"}), 0);
    // The MTU change was made first and its message comes first, so once the new address's entry
    // is there both changes have been handled and the counts below are settled.
    ASSERT_TRUE(within_5s([] { return sfil_port(10, kMac2) == 102; })) << log.all();
    EXPECT_EQ(sfil_port(10, kMac), -1) << "the old address's entry goes";
    EXPECT_EQ(np_traced("disable_l3if"), 0);
    // The trace adds up over the test, so 1 is still the enable of the first UP and nothing has
    // been added.
    EXPECT_EQ(np_traced("enable_l3if"), 1);

    // Losing the carrier: disabled once, the ARP entries restored.
    const int restores = count_lines(standin("set_arpentry"), "set_arpentry.tcl vif3 restore");
    ASSERT_EQ(sh({"ip", "link", "set", "pvif3", "down"}), 0);
    ASSERT_TRUE(log.wait_for("ip interface vif3 DOWN.")) << log.all();
    EXPECT_EQ(np_traced("disable_l3if 3 -> ok"), 1);
    EXPECT_FALSE(l3if_enabled(3));
    EXPECT_EQ(count_lines(standin("set_arpentry"), "set_arpentry.tcl vif3 restore"), restores + 1);

    // Running again, then deleted while running: first reported down.
    ASSERT_EQ(sh({"ip", "link", "set", "pvif3", "up"}), 0);
    ASSERT_TRUE(log.wait_for("ip interface vif3 UP.", 2)) << log.all();
    ASSERT_EQ(sh({"ip", "link", "del", "vif3"}), 0);
    // Deleting one end of a veth pair takes the peer with it, so no link of this test is left to
    // remove.
    links_.clear();
    ASSERT_TRUE(within_5s([] { return count_lines(standin("set_arpentry"), "set_arpentry.tcl vif3 delete") == 1; }))
        << log.all();
    // One from the carrier loss and one from the deletion, which came while the vif was running
    // again.
    EXPECT_EQ(np_traced("disable_l3if 3 -> ok"), 2);
    EXPECT_EQ(sfil_port(10, kMac2), -1);
    EXPECT_EQ(log.count("Can't find"), 0) << log.all();
}

// The enable fails once. Since the daemon then does not take the vif as running, a mere MTU change
// brings the enable, while in the test above the same change of a running vif brought none.
TEST_F(Ifwatchd, ARefusedEnableLeavesTheFlagsSoTheNextReportEnables)
{
    start();
    Log &log = syslog_texts();
    add_pair("vif3");
    // Set before the link comes up, so that the first enable meets the fault; the next one goes
    // through.
    ASSERT_EQ(npsim_fault("enable_l3if", 1, NPSIM_FAULT_STATUS), 0);
    ASSERT_EQ(sh({"ip", "link", "set", "pvif3", "up"}), 0);
    ASSERT_EQ(sh({"ip", "link", "set", "vif3", "up"}), 0);
    ASSERT_TRUE(log.wait_for("Can't enable l3if")) << log.all();
    EXPECT_EQ(log.count("l3_enable_l3if: send fail"), 1);
    EXPECT_FALSE(l3if_enabled(3));
    // The MTU itself does not matter: the change makes the kernel report the link once more, with
    // its flags still up and running.
    ASSERT_EQ(sh({"ip", "link", "set", "vif3", "mtu", "1400"}), 0);
    ASSERT_TRUE(log.wait_for("ip interface vif3 UP.")) << log.all();
    EXPECT_TRUE(l3if_enabled(3));
}

TEST_F(Ifwatchd, PrimaryIpv4NetworksOfAVifBecomeLocalClassifyActions)
{
    start();
    Log &log = syslog_texts();
    add_pair("vif2");
    ASSERT_EQ(sh({"ip", "link", "set", "vif2", "up"}), 0);
    const std::string add = "cpe_loccmd.tcl add action loc high 192.168.5.0/24 - - - - - to profile vif2 high";
    const std::string remove = "cpe_loccmd.tcl remove action loc high 192.168.5.0/24 - - - - - from profile vif2";
    ASSERT_EQ(sh({"ip", "addr", "add", "192.168.5.7/24", "dev", "vif2"}), 0);
    ASSERT_TRUE(within_5s([&] { return count_lines(standin("cpe_loccmd"), add) == 1; })) << log.all();
    EXPECT_EQ(count_lines(standin("set_arpentry"), "set_arpentry.tcl vif2 restore"), 1);
    // A secondary address and an IPv6 address do nothing; prefix 0 is 0.0.0.0/0.
    ASSERT_EQ(sh({"ip", "addr", "add", "192.168.5.8/24", "dev", "vif2"}), 0);
    // With nodad the address skips duplicate address detection and is not tentative first, so its
    // message is not held back until after the checks.
    ASSERT_EQ(sh({"ip", "-6", "addr", "add", "2001:db8::1/64", "dev", "vif2", "nodad"}), 0);
    ASSERT_EQ(sh({"ip", "addr", "add", "10.9.8.7/0", "dev", "vif2"}), 0);
    const std::string zero = "cpe_loccmd.tcl add action loc high 0.0.0.0/0 - - - - - to profile vif2 high";
    ASSERT_TRUE(within_5s([&] { return count_lines(standin("cpe_loccmd"), zero) == 1; })) << log.all();
    // The /0 address was added last, so its run shows that the secondary and the IPv6 address have
    // been passed by; the two runs are the two primary networks.
    EXPECT_EQ(standin("cpe_loccmd").size(), 2u);
    ASSERT_EQ(sh({"ip", "addr", "del", "192.168.5.7/24", "dev", "vif2"}), 0);
    ASSERT_TRUE(within_5s([&] { return count_lines(standin("cpe_loccmd"), remove) == 1; })) << log.all();
    // A failing classify script: logged with its command text.
    ASSERT_EQ(sh({"touch", "/var/log/standins/cpe_loccmd.fail"}), 0);
    ASSERT_EQ(sh({"ip", "addr", "add", "172.16.1.1/16", "dev", "vif2"}), 0);
    ASSERT_TRUE(log.wait_for("Can't add local classify to interface vif2 (/usr/kelp/bin/tcl/cpe_loccmd.tcl add "
                             "action loc high 172.16.0.0/16 - - - - - to profile vif2 high)"))
        << log.all();
    // An interface not in the table: a new address is logged, a deleted one not.
    ASSERT_EQ(sh({"ip", "link", "add", "vif9", "type", "veth", "peer", "name", "pvif9"}), 0);
    links_.push_back("vif9");
    ASSERT_EQ(sh({"ip", "link", "set", "vif9", "name", "vif8"}), 0);
    // The entry has to follow the rename, since the kernel no longer knows the link as vif9.
    links_.back() = "vif8";
    ASSERT_EQ(sh({"ip", "addr", "add", "10.1.1.1/24", "dev", "vif8"}), 0);
    // The mode is the rtnetlink message type: 20 is RTM_NEWADDR, and the 21 looked for below is
    // RTM_DELADDR.
    ASSERT_TRUE(log.wait_for("Can't find interface data (mode=20, 10.1.1.1/24")) << log.all();
    ASSERT_EQ(sh({"ip", "addr", "del", "10.1.1.1/24", "dev", "vif8"}), 0);
    // Silence gives nothing to wait for, so the daemon gets 200 ms to handle the deletion before
    // the log is checked.
    usleep(200000);
    EXPECT_EQ(log.count("Can't find interface data (mode=21"), 0);
}

// Sets two cases side by side: vif2 has the right name but no record, eth0 has a record but is no
// vif. Neither may lead to an NP call, a static entry or a script run.
TEST_F(Ifwatchd, OtherInterfacesAreRecordedAndOtherwiseLeftAlone)
{
    add_pair("vif2"); // before the daemon: not in its table
    start();
    Log &log = syslog_texts();
    add_pair("eth0");
    ASSERT_EQ(sh({"ip", "link", "set", "eth0", "address", "00:11:22:33:44:55"}), 0);
    ASSERT_EQ(sh({"ip", "link", "set", "peth0", "up"}), 0);
    ASSERT_EQ(sh({"ip", "link", "set", "eth0", "up"}), 0);
    ASSERT_EQ(sh({"ip", "addr", "add", "10.2.2.2/24", "dev", "eth0"}), 0);
    ASSERT_EQ(sh({"ip", "link", "set", "vif2", "up"}), 0);
    ASSERT_TRUE(log.wait_for("Can't find interface data")) << log.all();
    ASSERT_EQ(sh({"ip", "link", "del", "eth0"}), 0);
    // eth0 was the last pair added, so its entry is the one at the back.
    links_.pop_back();
    usleep(300000);
    EXPECT_EQ(log.count("Can't find interface data"), 1) << log.all();
    EXPECT_EQ(log.count("Can't find Interface data"), 0) << "eth0 was recorded" << log.all();
    EXPECT_EQ(npsim_trace_count(), 0u);
    EXPECT_EQ(sfil_port(10, kMac), -1);
    EXPECT_TRUE(standin("set_arpentry").empty());
    EXPECT_TRUE(standin("cpe_loccmd").empty());
}

TEST_F(Ifwatchd, AVifWithoutABridgePortIsRefused)
{
    start();
    Log &log = syslog_texts();
    // vif300 would be vif44 by its low byte; vif4 is not mapped at all.
    add_pair("vif300");
    // 300 is 256 + 44, so a number cut to one byte would pass as vif44.
    ASSERT_EQ(sh({"ip", "link", "set", "vif300", "address", "00:11:22:33:44:55"}), 0);
    ASSERT_TRUE(log.wait_for("Can't set new ether address")) << log.all();
    EXPECT_EQ(log.count("Can't find bridge port"), 1);
    add_pair("vif4");
    ASSERT_EQ(sh({"ip", "link", "set", "vif4", "address", "00:11:22:33:44:66"}), 0);
    // Both refusals end in this same message, so the second one is awaited; the more exact message
    // checked next belongs to vif4.
    ASSERT_TRUE(log.wait_for("Can't set new ether address", 2)) << log.all();
    EXPECT_EQ(log.count("Can't get information of vif4[4]"), 1) << log.all();
    // -1 means held on no port at all, so neither address came in under another vif's port.
    EXPECT_EQ(sfil_port(10, kMac), -1);
    EXPECT_EQ(sfil_port(10, kMac2), -1);
}

// What a route change leads to depends on which files exist at that moment: with neither, NAT is
// reported as not available; with conntrack_sync_rt, the flush is off; with the flush switch under
// /proc, the script runs.
TEST_F(Ifwatchd, RouteChangesAndTheConnectionTrackingFlush)
{
    start();
    Log &log = syslog_texts();
    add_pair("vif2");
    // The kernel takes a route over a device only while that device is up.
    ASSERT_EQ(sh({"ip", "link", "set", "vif2", "up"}), 0);
    ASSERT_EQ(sh({"ip", "route", "add", "10.7.0.0/16", "dev", "vif2"}), 0);
    // 175 is 21 * 8 + 7, debug severity on local5, whereas the link messages go to local4.
    ASSERT_TRUE(log.wait_for("<175>NAT is not available")) << log.all();
    ASSERT_EQ(sh({"touch", "/var/run/conntrack_sync_rt"}), 0);
    ASSERT_EQ(sh({"ip", "route", "del", "10.7.0.0/16", "dev", "vif2"}), 0);
    ASSERT_TRUE(log.wait_for("<175>conntrack table auto flush off")) << log.all();
    // Taken away so that it does not turn the flush off for the route changes below.
    unlink("/var/run/conntrack_sync_rt");

    // The flush switch: in this sandbox a file system of the test's own
    // over the folder holds it.
    const char *dir = "/proc/sys/net/ipv4";
    // Mounting needs privileges the test may not have. The two cases above have been checked by
    // then, so only the flush part is skipped.
    if (mount("tmpfs", dir, "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot lay the flush switch: " << strerror(errno);
    // The new file system hides what /proc shows here and, unlike /proc, lets folders and files be
    // made.
    mkdir("/proc/sys/net/ipv4/netfilter", 0755);
    sh({"touch", "/proc/sys/net/ipv4/netfilter/ip_conntrack_unreplied_flush"});
    ASSERT_EQ(sh({"sh", "-c", "echo 1 >/var/log/standins/flush_unrplied_conn.sleep"}), 0);
    for (const char *net : {"10.8.0.0/16", "10.9.0.0/16", "10.10.0.0/16"})
        ASSERT_EQ(sh({"ip", "route", "add", net, "dev", "vif2"}), 0);
    // One run, and one more for the changes made while it ran; none left a
    // zombie behind.
    ASSERT_TRUE(within_5s([] { return count_lines(standin("flush_unrplied_conn"), "flush_unrplied_conn.sh end") == 2; }))
        << log.all();
    // Longer than a slowed run is meant to take, so a third run would have left its start line by
    // now.
    usleep(1500000);
    EXPECT_EQ(count_lines(standin("flush_unrplied_conn"), "flush_unrplied_conn.sh start"), 2);
    // Each of the three changes is noted, though they led to only two runs.
    EXPECT_GE(log.count("<175>flush conntrack table entry"), 3);
    // The kernel lists a child here until it has been waited for, so a zombie would still show up.
    const std::string children = tarn::test::read_file("/proc/" + std::to_string(pid_) + "/task/" +
                                                       std::to_string(pid_) + "/children");
    EXPECT_EQ(children, "") << "reaped";
    umount(dir);
}

// Sends the daemon a well-formed link deletion from an ordinary socket. Only the sender gives it
// away: the kernel sends from port 0, a user's socket has a port of its own.
TEST_F(Ifwatchd, AMessageFromAUserProcessIsSkipped)
{
    start();
    Log &log = syslog_texts();
    const int fd = socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE);
    ASSERT_GE(fd, 0);
    // The header takes 16 bytes, a multiple of netlink's 4-byte alignment, so the body follows it
    // without padding, as a reader expects.
    struct {
        nlmsghdr h;
        ifinfomsg i;
    } msg = {};
    msg.h.nlmsg_len = sizeof msg;
    msg.h.nlmsg_type = RTM_DELLINK;
    msg.i.ifi_index = 1;
    sockaddr_nl to = {};
    to.nl_family = AF_NETLINK;
    // The kernel by default gives a process's first netlink socket the process id as its port, so
    // the pid serves as the address.
    to.nl_pid = static_cast<uint32_t>(pid_); // the daemon's socket
    ASSERT_EQ(sendto(fd, &msg, sizeof msg, 0, reinterpret_cast<sockaddr *>(&to), sizeof to),
              static_cast<ssize_t>(sizeof msg))
        << strerror(errno);
    close(fd);
    ASSERT_TRUE(log.wait_for("Ignoring non kernel message from pid")) << log.all();
    // Interface 1, the loopback, was there before the daemon and has no record, so a deletion that
    // was acted on would have left this complaint.
    EXPECT_EQ(log.count("Can't find Interface data"), 0);
}

TEST_F(Ifwatchd, InTheForegroundHupIsNotedAndTermEndsItWithStatusZero)
{
    start();
    Log &log = syslog_texts();
    ASSERT_EQ(kill(pid_, SIGHUP), 0);
    // Waiting for this before sending SIGTERM keeps the two signals apart, and the clean stop
    // after it shows that SIGHUP did not end the daemon.
    ASSERT_TRUE(log.wait_for("<164>Receive signal SIGHUP in child.")) << log.all();
    EXPECT_EQ(tarn::test::stop_program(pid_, SIGTERM), 0);
    // The process has ended, so its pid must not be used again; -1 stands for no daemon.
    pid_ = -1;
    EXPECT_EQ(log.count("<174>Receive signal SIGTERM in child."), 1) << log.all();
    EXPECT_FALSE(tarn::test::exists("/var/run/cpe_ifwatchd.pid")) << "no pid file in the foreground";
}

TEST_F(Ifwatchd, FailingBracketCommandsAreLoggedAndTheMessageStillHandled)
{
    // The installed script is overwritten for this test, so its text is kept and written back at
    // the end.
    const std::string kept = tarn::test::read_file("/usr/kelp/lib/tcl/l3_globalfunc.tcl");
    FILE *f = fopen("/usr/kelp/lib/tcl/l3_globalfunc.tcl", "w");
    ASSERT_NE(f, nullptr);
    // Both procedures are defined properly and fail only when called, so the daemon starts as
    // usual. The file must be in place before start(), since it is sourced at start-up.
    fputs("proc l3_begin_critical {} { error locked }\nproc l3_end_critical {} { error unlocked }\n", f);
    fclose(f);
    start();
    Log &log = syslog_texts();
    add_pair("vif3");
    ASSERT_EQ(sh({"ip", "link", "set", "vif3", "address", "00:11:22:33:44:55"}), 0);
    EXPECT_TRUE(within_5s([] { return sfil_port(10, kMac) == 102; })) << log.all();
    // Lower bounds, because creating the pair and changing the address each bring messages of
    // their own.
    EXPECT_GE(log.count("<163>[cpe_netlink:"), 2);
    EXPECT_GE(log.count("] Lock l3config error"), 1);
    EXPECT_GE(log.count("] UnLock l3config error"), 1);
    f = fopen("/usr/kelp/lib/tcl/l3_globalfunc.tcl", "w");
    fputs(kept.c_str(), f);
    fclose(f);
}

TEST_F(Ifwatchd, StartUpFailsWithStatusOneOnABrokenStartUpScript)
{
    const std::string kept = tarn::test::read_file("/usr/kelp/lib/tcl/l3_globalfunc.tcl");
    FILE *f = fopen("/usr/kelp/lib/tcl/l3_globalfunc.tcl", "w");
    ASSERT_NE(f, nullptr);
    // The brace is never closed, so here the sourcing itself fails, not a later call.
    fputs("proc l3_begin_critical {\n", f);
    fclose(f);
    // Run to its end instead of through start(), as no daemon is expected to stay.
    const auto r = tarn::test::run_program("cpe_ifwatchd", {});
    EXPECT_EQ(r.status, 1);
    Log &log = syslog_texts();
    EXPECT_TRUE(log.wait_for("Tcl Command Error(source /usr/kelp/lib/tcl/l3_globalfunc.tcl)")) << log.all();
    EXPECT_TRUE(log.wait_for("<160>[cpe_ifwatchd:")) << log.all();
    EXPECT_EQ(log.count("] cpe_tclinit error"), 1) << log.all();
    f = fopen("/usr/kelp/lib/tcl/l3_globalfunc.tcl", "w");
    fputs(kept.c_str(), f);
    fclose(f);
}

TEST_F(Ifwatchd, StartUpFailsWithStatusOneWithoutTheBridgeDatabase)
{
    // Without IPC_CREAT this only looks up the segment that exists and fails if there is none.
    const int id = shmget(TARNFDB_CONFIG_KEY, 0, 0);
    ASSERT_GE(id, 0);
    // Once the segment is marked for removal its key finds nothing, even while some process is
    // still attached.
    ASSERT_EQ(shmctl(id, IPC_RMID, nullptr), 0);
    EXPECT_EQ(tarn::test::run_program("cpe_ifwatchd", {}).status, 1);
    Log &log = syslog_texts();
    EXPECT_TRUE(log.wait_for("netlink_init error")) << log.all();
    EXPECT_EQ(log.count("] Can't open tarnfdb descriptor"), 1) << log.all();
    EXPECT_EQ(log.count("] Init if infortation table NG"), 1) << log.all();
    EXPECT_EQ(log.count("cpe_ifwatchd start."), 0);
}

TEST_F(Ifwatchd, DebugModePrintsEachMessageAndLogsOnStandardOutput)
{
    const auto r = tarn::test::run_program("cpe_ifwatchd", {"-nothing"});
    EXPECT_EQ(r.status, 1);
    // The printout itself: a vif created and changed, read from a file.
    const std::string out = "/tmp/ifwatchd.out";
    // Started by hand because the daemon's standard output has to go to a file that the test can
    // read.
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
        freopen(out.c_str(), "w", stdout);
        const std::string bin = std::string(getenv("TARN_BIN")) + "/cpe_ifwatchd";
        execl(bin.c_str(), bin.c_str(), "-debug", static_cast<char *>(nullptr));
        // Reached only when the exec fails. _exit ends the child without running the test
        // program's exit handlers a second time.
        _exit(127);
    }
    // The pair may come only after this line: a link made before the daemon has started would not
    // be in its table.
    ASSERT_TRUE(tarn::test::wait_for_text(out, "cpe_ifwatchd start.\n"));
    add_pair("vif3");
    ASSERT_EQ(sh({"ip", "link", "set", "vif3", "address", "00:11:22:33:44:55"}), 0);
    ASSERT_EQ(sh({"ip", "addr", "add", "192.168.5.7/24", "dev", "vif3"}), 0);
    EXPECT_TRUE(tarn::test::wait_for_text(out, "Created "));
    EXPECT_TRUE(tarn::test::wait_for_text(out, ": vif3@pvif3: <BROADCAST,MULTICAST> mtu 1500 \n    link/ether "));
    EXPECT_TRUE(tarn::test::wait_for_text(out, "Other Changed "));
    // In the brackets stand the bridge port and the VLAN, the same 102 and 10 under which the
    // static entry is found elsewhere.
    EXPECT_TRUE(tarn::test::wait_for_text(out, "[[[Call libtarnfdb vif3[102:10]: MacAddress "));
    EXPECT_TRUE(tarn::test::wait_for_text(out, " -> 00:11:22:33:44:55]]]\n"));
    EXPECT_TRUE(tarn::test::wait_for_text(out, ": vif3    inet 192.168.5.7/24 scope global primary vif3\n       valid_lft forever preferred_lft forever\n"));
    EXPECT_EQ(syslog_texts().count("ifwatchd"), 0) << "nothing to the system log";
    // True once any check above has failed; it then puts the whole printout into the test's
    // report.
    EXPECT_FALSE(HasFailure()) << tarn::test::read_file(out);
}

// Round 0 stops the watchdog with SIGTERM, round 1 kills the worker. Neither process outlives its
// round, so each round starts a daemon of its own.
TEST_F(Ifwatchd, DaemonModeWatchdogPassesTermOnAndReportsTheWorkersDeath)
{
    const bool reaper = tarn::test::adopt_daemons();
    Log &log = syslog_texts();
    for (int round = 0; round < 2; ++round) {
        // Otherwise the messages of round 0 would satisfy the waits of round 1.
        log.clear();
        const auto r = tarn::test::run_program("cpe_ifwatchd", {"-daemon"});
        ASSERT_EQ(r.status, 0);
        ASSERT_TRUE(log.wait_for("cpe_ifwatchd start.")) << log.all();
        const std::string pidtext = tarn::test::read_file("/var/run/cpe_ifwatchd.pid");
        const pid_t watchdog = atoi(pidtext.c_str());
        ASSERT_GT(watchdog, 1);
        EXPECT_EQ(pidtext, std::to_string(watchdog) + "\n");
        const std::string kids = tarn::test::read_file("/proc/" + std::to_string(watchdog) + "/task/" +
                                                       std::to_string(watchdog) + "/children");
        const pid_t worker = atoi(kids.c_str());
        // atoi gives 0 for an empty list, and a kill with pid 0 would hit the test's own process
        // group, so this has to hold before the pid is used.
        ASSERT_GT(worker, 1) << "the worker is the watchdog's child";
        if (round == 0) {
            const int status = tarn::test::stop_daemon(watchdog, reaper);
            // An exit status reaches only the parent, so it is checked only where the test has
            // adopted the daemon.
            if (reaper) {
                EXPECT_EQ(status, 0);
            }
            ASSERT_TRUE(log.wait_for("<174>Receive signal SIGTERM in parent.")) << log.all();
            ASSERT_TRUE(log.wait_for("<174>Receive signal SIGTERM in child.")) << log.all();
            EXPECT_TRUE(within_5s([&] { return gone(worker); }));
        } else {
            // SIGKILL cannot be caught, so the message awaited next must come from the watchdog.
            ASSERT_EQ(kill(worker, SIGKILL), 0);
            ASSERT_TRUE(log.wait_for("<160>cpe_ifwatchd died ! ! !")) << log.all();
            EXPECT_TRUE(within_5s([&] { return gone(watchdog); }));
        }
    }
}

} // namespace
} // namespace l3test

namespace l3test {
namespace {

// The worker stopped while address changes of another interface flood its
// socket until the kernel drops messages; meanwhile the vifs change. Once
// it goes on, the database, the NP and the script runs agree with the
// kernel again.
TEST_F(Ifwatchd, AfterAnOverrunEverythingAgreesWithTheKernelAgain)
{
    start();
    Log &log = syslog_texts();
    add_pair("vif3");
    add_pair("vif2");
    add_pair("vif4");
    // Not a vif, so its addresses fill the socket without causing any script runs.
    add_pair("flood");
    ASSERT_EQ(sh({"ip", "link", "set", "vif3", "address", "00:11:22:33:44:55"}), 0);
    ASSERT_EQ(sh({"ip", "link", "set", "pvif3", "up"}), 0);
    ASSERT_EQ(sh({"ip", "link", "set", "vif3", "up"}), 0);
    ASSERT_EQ(sh({"ip", "link", "set", "vif2", "up"}), 0);
    ASSERT_EQ(sh({"ip", "addr", "add", "192.168.5.7/24", "dev", "vif2"}), 0);
    ASSERT_TRUE(log.wait_for("ip interface vif3 UP.")) << log.all();
    ASSERT_TRUE(within_5s([] { return standin("cpe_loccmd").size() == 1; })) << log.all();
    ASSERT_TRUE(l3if_enabled(3));

    // A stopped process keeps its socket open but does not read it, so messages pile up until the
    // buffer is full.
    ASSERT_EQ(kill(pid_, SIGSTOP), 0);
    {
        FILE *batch = fopen("/tmp/flood.batch", "w");
        ASSERT_NE(batch, nullptr);
        for (int i = 0; i < 4000; ++i)
            fprintf(batch, "addr add 10.100.%d.%d/32 dev flood\n", i / 250, i % 250 + 1);
        fclose(batch);
    }
    ASSERT_EQ(sh({"ip", "-batch", "/tmp/flood.batch"}), 0);
    // This and the next changes come after the flood, when the buffer should be full, so the
    // daemon has to find them by comparing its records with the kernel's state.
    ASSERT_EQ(sh({"ip", "link", "set", "vif3", "address", "00:11:22:33:44:66"}), 0);
    ASSERT_EQ(sh({"ip", "link", "set", "pvif3", "down"}), 0);
    ASSERT_EQ(sh({"ip", "addr", "del", "192.168.5.7/24", "dev", "vif2"}), 0);
    ASSERT_EQ(sh({"ip", "addr", "add", "10.20.1.1/16", "dev", "vif2"}), 0);
    ASSERT_EQ(sh({"ip", "link", "del", "vif4"}), 0);
    // vif4 was the third pair added, hence index 2.
    links_.erase(links_.begin() + 2);
    ASSERT_EQ(kill(pid_, SIGCONT), 0);

    ASSERT_TRUE(log.wait_for("recvmsg overrun")) << log.all();
    const std::string removed = "cpe_loccmd.tcl remove action loc high 192.168.5.0/24 - - - - - from profile vif2";
    const std::string added = "cpe_loccmd.tcl add action loc high 10.20.0.0/16 - - - - - to profile vif2 high";
    EXPECT_TRUE(within_5s([&] {
        const auto runs = standin("cpe_loccmd");
        return count_lines(runs, removed) == 1 && count_lines(runs, added) == 1;
    })) << log.all();
    EXPECT_TRUE(within_5s([] { return sfil_port(10, kMac2) == 102; })) << log.all();
    EXPECT_EQ(sfil_port(10, kMac), -1);
    EXPECT_TRUE(within_5s([] { return !l3if_enabled(3); }));
    EXPECT_EQ(np_traced("disable_l3if 3 -> ok"), 1);
    EXPECT_TRUE(log.wait_for("ip interface vif3 DOWN.")) << log.all();
    // vif4 is handled as deleted: its bridge port was never resolved, so
    // its record goes with the database's complaint.
    EXPECT_TRUE(log.wait_for("tarnfdb_get_port_vid2() error, errcode =")) << log.all();
    EXPECT_EQ(count_lines(standin("set_arpentry"), "set_arpentry.tcl vif2 restore"), 2) << "the new network";
    // The first add, the remove and the new add; the 4000 addresses of the other interface brought
    // none.
    EXPECT_EQ(standin("cpe_loccmd").size(), 3u);

    // And it goes on following the kernel.
    ASSERT_EQ(sh({"ip", "link", "set", "pvif3", "up"}), 0);
    // The first UP was logged before the overrun, so a second one must come from a fresh message.
    EXPECT_TRUE(log.wait_for("ip interface vif3 UP.", 2)) << log.all();
}

} // namespace
} // namespace l3test
