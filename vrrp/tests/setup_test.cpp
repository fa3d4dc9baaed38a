// vrrpsetup: option checks, the configuration table, and the daemon it
// starts and stops, on interfaces the test creates in its sandbox.
#include "gatelock.h"
#include "support/daemons.h"
#include "support/golden.h"
#include "support/squat.h"
#include "support/wait.h"
#include "vigil.h"
#include "vrrptab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs vrrpsetup with tables of arguments and compares its answers, then checks what the answers
// alone cannot show: the daemon's command line, its pid file, its runtime entry, the shared memory
// and the vigil entries. The helpers build the expected XML, so a row holds only the parts that
// differ. Rows run in order against state kept outside the test process, so most depend on what
// the rows before them did. This semaphore id has external linkage, unlike the rest of the file,
// and the tests that open runtime entries themselves set it with sem_open first.
int32_t vrrp_semid = -1;

namespace {

using tarn::test::GoldenRow;

// The message goes into the XML as it stands, so one with markup characters must be passed already
// escaped.
std::string ng(int code, const std::string &message)
{
    return "<response>\n <result>NG</result>\n <error>\n  <errcode>" + std::to_string(code) +
           "</errcode>\n  <errmsg>" + message + "</errmsg>\n </error>\n</response>\n";
}

// The whole answer of a command that succeeds and has no data to give.
const std::string kOk = "<response>\n <result>OK</result>\n</response>\n";

// ASSERT_EQ returns from this helper only, which is why it is void; the calling test records the
// failure but runs on. Commands joined with && stop at the first one that fails, and that status
// is the one checked.
void sh(const std::string &command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The daemon's words, as /proc shows its command line.
std::string daemon_words(const std::string &pid_file)
{
    // The pid becomes part of a path below, so the newline that ends the file has to go first.
    std::string pid = tarn::test::read_file(pid_file);
    while (!pid.empty() && pid.back() == '\n')
        pid.pop_back();
    std::string cmdline = tarn::test::read_file("/proc/" + pid + "/cmdline");
    // The kernel ends each argument with a zero byte, the last one too, so the result ends in a
    // space and the expected strings must do the same.
    for (char &c : cmdline)
        if (c == '\0')
            c = ' ';
    return cmdline;
}

bool gone(const std::string &path)
{
    return !tarn::test::exists(path);
}

// Takes C strings only. A row with a std::string among its arguments, such as a computed interface
// name, has to spell out its vector instead.
std::vector<std::string> words(std::initializer_list<const char *> w)
{
    return std::vector<std::string>(w.begin(), w.end());
}

// Options are judged as they are read: with -m create before -c 1 the answer is 116, although the
// number follows. The rows before the last three are all refused, so none creates a configuration
// and the last three still find no table.
TEST(VrrpSetup, RefusesOptionsInCommandLineOrder)
{
    // Nine well-formed addresses, so their number is the only thing to refuse. Error 130 comes
    // even though configuration 1 was never created.
    const std::vector<std::string> nine = {"-c", "1", "-m", "set", "-l", "10.0.0.1", "10.0.0.2",
                                           "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6",
                                           "10.0.0.7", "10.0.0.8", "10.0.0.9"};
    // A row holds the arguments, the exit status, the standard output and the standard error; a
    // refusal also exits with 0, and only the answer tells it apart. Several values sit just past
    // a limit: router ids 0 and 256, priority 255, a password of nine characters, an interface
    // name of sixteen. Text that is not a number, such as 7x or an empty priority, gets a
    // different error from a number out of range.
    tarn::test::run_golden("vrrpsetup", {
        {words({"-m", "create", "-c", "1"}), 0, ng(116, "The config number is not specified."), ""},
        {words({"-c", "5", "-m", "create"}), 0, ng(115, "The config number is outside the range."), ""},
        {words({"-c", "1x", "-m", "create"}), 0, ng(132, "The value of config number is wrong."), ""},
        {words({"-c", "1", "-m", "make"}), 0, ng(117, "The specified processing mode is wrong."), ""},
        {words({"-c", "1", "-m", "set", "-v", "256"}), 0, ng(121, "Virtual router id is outside the range."), ""},
        {words({"-c", "1", "-m", "set", "-v", "0"}), 0, ng(121, "Virtual router id is outside the range."), ""},
        {words({"-c", "1", "-m", "set", "-v", "7x"}), 0, ng(133, "The value of Virtual router id is wrong."), ""},
        {words({"-c", "1", "-m", "set", "-p", "255"}), 0, ng(122, "Priority is outside the range."), ""},
        {words({"-c", "1", "-m", "set", "-p", ""}), 0, ng(134, "The value of priority is wrong."), ""},
        {words({"-c", "1", "-m", "set", "-d", "0"}), 0, ng(124, "Advertisements interval is outside the range."), ""},
        {words({"-c", "1", "-m", "set", "-d", "x"}), 0, ng(135, "The value of advertisements interval is wrong."), ""},
        {words({"-c", "1", "-m", "set", "-a", "123456789"}), 0,
         ng(123, "The number of characters of authentification password exceeds it."), ""},
        {words({"-c", "1", "-m", "set", "-s", "on"}), 0, ng(125, "The specified preempt mode is wrong."), ""},
        {words({"-c", "1", "-m", "set", "-n", "on"}), 0, ng(126, "The specified mac address mode is wrong."), ""},
        {words({"-c", "1", "-m", "create", "-v", "3"}), 0,
         ng(119, "The virtual router id cannot be specified in the processing mode."), ""},
        {words({"-c", "1", "-m", "enable", "-i", "eth0"}), 0,
         ng(119, "The interface name cannot be specified in the processing mode."), ""},
        {words({"-c", "1", "-m", "set", "-i", "abcdefghijklmnop"}), 0,
         ng(118, "The number of characters of interface names exceeds it."), ""},
        {words({"-c", "1", "-m", "set", "-i", "nosuch0"}), 0,
         ng(120, "vrrp 1 cannot oparate because nosuch0 isn't created or has no address."), ""},
        {nine, 0, ng(130, "The number of definitions of IP addresses exceeds it."), ""},
        {words({"-c", "1", "-m", "set", "-l", "10.0.0"}), 0, ng(131, "The format of IP address is wrong."), ""},
        {words({"-c", "1", "-m", "set", "-l"}), 0, ng(128, "The ip address is not specified."), ""},
        {words({"-c", "1"}), 0, ng(127, "The command parameter is wrong."), ""},
        {words({"-c", "1", "-m", "create", "extra"}), 0, ng(127, "The command parameter is wrong."), ""},
        {words({"-c", "1", "-x"}), 0, ng(127, "The command parameter is wrong."), ""},
        // Without a table.
        {words({"-c", "1", "-m", "show"}), 0, ng(110, "vrrp 1 does not exist."), ""},
        {words({"-m", "show"}), 0, kOk, ""},
        {words({"-m", "checkaddr", "-i", "eth0"}), 0, kOk, ""},
    });
    // The help is checked by hand because only parts of it are compared. It goes to standard error
    // and leaves standard output empty.
    tarn::test::Result help = tarn::test::run_program("vrrpsetup", {"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, "");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(help.err.rfind("Usage: vrrpsetup -c config-no -m create\n", 0), 0u);
    EXPECT_NE(help.err.find("Usage: vrrpsetup -h\n"), std::string::npos);
}

// Builds the block that show prints for configuration 1. The number, the interval of 1, preempt
// enable, vmac_addr disable and the true flags for interface and router id are fixed here, so it
// fits only a configuration whose other items were set to match.
std::string block(const std::string &mode, const std::string &ifname, const std::string &vrid,
                  const std::string &owner, const std::vector<std::string> &addrs,
                  const std::string &priority, bool auth)
{
    std::string s = "     <vrrp_conf_info>\n"
                    "       <config_no type=\"int\">1</config_no>\n"
                    "       <mode type=\"string\">" + mode + "</mode>\n"
                    "       <ifnameset type=\"string\">true</ifnameset>\n"
                    "       <v_ipaddrset type=\"string\">" + std::string(addrs.empty() ? "false" : "true") +
                    "</v_ipaddrset>\n"
                    "       <vridset type=\"string\">true</vridset>\n"
                    "       <ifname type=\"string\">" + ifname + "</ifname>\n"
                    "       <vrid type=\"int\">" + vrid + "</vrid>\n"
                    "       <ipaddr_owner type=\"string\">" + owner + "</ipaddr_owner>\n";
    for (const std::string &a : addrs)
        s += "       <v_ipaddr type=\"ipaddr\">" + a + "</v_ipaddr>\n";
    // Without addresses the block still has one empty address line, while the count below says 0.
    if (addrs.empty())
        s += "       <v_ipaddr type=\"ipaddr\"></v_ipaddr>\n";
    // With auth set, the expected text is the eight-star mask, whatever the password is.
    s += "       <v_ipaddrnum type=\"int\">" + std::to_string(addrs.size()) + "</v_ipaddrnum>\n"
         "       <priority type=\"int\">" + priority + "</priority>\n"
         "       <auth_type type=\"string\">" + std::string(auth ? "auth_pass" : "auth_none") + "</auth_type>\n"
         "       <auth_data type=\"string\">" + std::string(auth ? "********" : "") + "</auth_data>\n"
         "       <adver_int type=\"int\">1</adver_int>\n"
         "       <preempt type=\"string\">enable</preempt>\n"
         "       <vmac_addr type=\"string\">disable</vmac_addr>\n"
         "     </vrrp_conf_info>\n";
    return s;
}

// The parameter hides the function block in this body; callers pass that function's result.
std::string shown(const std::string &block)
{
    return "<response>\n <data>\n <showmode>disp</showmode>\n   <vrrp_conf_infos>\n" + block +
           "   </vrrp_conf_infos>\n </data>\n <result>OK</result>\n</response>\n";
}

// Commands are not escaped here, so the caller writes the password s<cr>t as s&lt;cr&gt;t.
std::string conf_lines(const std::vector<std::string> &commands)
{
    std::string s = "<response>\n <config>\n";
    for (const std::string &c : commands)
        s += "       <command type=\"string\">" + c + "</command>\n";
    return s + " </config>\n <result>OK</result>\n</response>\n";
}

// One configuration through its life: created, set item by item, enabled
// with its daemon, changed while running, disabled, deleted.
TEST(VrrpSetup, ConfigurationLifecycleWithItsDaemon)
{
    sh("ip link add vr0 type veth peer name vr0p && ip addr add 10.0.0.1/24 dev vr0 && "
       "ip link set vr0 up && ip link set vr0p up");
    sh("ip link add vrx type veth peer name vrxp");
    // The name joins the interface and the router id set below, vr0 and 7.
    const std::string pid_file = "/var/run/vrrpd_vr0_7.pid";

    tarn::test::run_golden("vrrpsetup", {
        {words({"-c", "1", "-m", "create"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "create"}), 0, ng(109, "vrrp 1 already exists."), ""},
        {words({"-c", "1", "-m", "enable"}), 0,
         ng(112, "vrrp 1 cannot enable because interface or address or vrid is not set."), ""},
        {words({"-c", "1", "-m", "set", "-i", "vr0"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "set", "-v", "7"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "enable"}), 0,
         ng(112, "vrrp 1 cannot enable because interface or address or vrid is not set."), ""},
        {words({"-c", "1", "-m", "set", "-l", "10.5.0.1"}), 0,
         ng(143, "The primary address for the specified address no exists."), ""},
        {words({"-c", "1", "-m", "set", "-l", "10.0.0.1", "10.0.0.100"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "set", "-p", "120"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "set", "-a", "s<cr>t"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "set", "-d", "1"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "set", "-n", "disable"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "show"}), 0,
         shown(block("disable", "vr0", "7", "true", {"10.0.0.1", "10.0.0.100"}, "120", true)), ""},
        {words({"-c", "1", "-m", "showconf"}), 0,
         conf_lines({"vrrpsetup -c 1 -m create", "vrrpsetup -c 1 -m set -i vr0",
                     "vrrpsetup -c 1 -m set -l 10.0.0.1 10.0.0.100", "vrrpsetup -c 1 -m set -v 7",
                     "vrrpsetup -c 1 -m set -p 120", "vrrpsetup -c 1 -m set -a s&lt;cr&gt;t",
                     "vrrpsetup -c 1 -m set -n disable"}),
         ""},
        // A second configuration cannot take the same interface.
        {words({"-c", "2", "-m", "create"}), 0, kOk, ""},
        {words({"-c", "2", "-m", "set", "-i", "vr0"}), 0,
         ng(138, "vrrp 2 cannot set because vr0 already exists."), ""},
        {words({"-c", "2", "-m", "delete"}), 0, kOk, ""},
    });
    // Starts at 0 so that the -1 expected below can only come from the lookup.
    int value = 0;
    EXPECT_EQ(vigil_lookup("vrrp", "1", &value), 0);
    EXPECT_EQ(value, -1);
    // Configuration 2 was created and deleted above, so its entry must have gone with it.
    EXPECT_NE(vigil_lookup("vrrp", "2", &value), 0);
    struct shmid_ds ds;
    // Size 0 without a create flag finds an existing segment only. If there is none, shmget gives
    // -1, shmctl fails on it and the test stops here.
    ASSERT_EQ(shmctl(shmget(0x56525002, 0, 0), IPC_STAT, &ds), 0);
    // The mask drops the status bits that the kernel keeps in the same field, leaving the
    // permissions: read and write for the owner alone.
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);

    // Enabled: the owner of 10.0.0.1 runs with priority 255, whatever is set.
    tarn::test::run_golden("vrrpsetup", {
        {words({"-c", "1", "-m", "enable"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "enable"}), 0, ng(142, "vrrp 1 already enable."), ""},
        {words({"-c", "1", "-m", "set", "-v", "9"}), 0, ng(111, "vrrp 1 cannot modify while enabled."), ""},
        {words({"-c", "1", "-m", "delete"}), 0, ng(111, "vrrp 1 cannot modify while enabled."), ""},
    });
    EXPECT_EQ(daemon_words(pid_file),
              "/usr/sbin/vrrpd -c 1 -i vr0 -v 7 -p 255 -a pw/s<cr>t -d 1 -n 10.0.0.1/24 10.0.0.100/24 ");

    // A priority change reaches the running daemon through its entry.
    vrrp_semid = sem_open(VRRP_SEM_KEY);
    // Priority may change while enabled, unlike the router id, which was refused with 111 above.
    tarn::test::run_golden("vrrpsetup", {{words({"-c", "1", "-m", "set", "-p", "90"}), 0, kOk, ""}});
    int priority = 0;
    // Up to 50 tries with 0.1 seconds between them give the daemon about five seconds to take the
    // new value.
    for (int i = 0; i < 50 && priority != 90; ++i) {
        vrrp_shm_entry_t *e = vrrp_shm_open(1, nullptr, 0, 0x10);
        vrrp_shm_entry_t copy;
        // The entry is copied before it is closed, and only the copy is used. A failed open or
        // read leaves the last value in place and the loop tries again.
        if (!VRRP_SHM_FAILED(e) && vrrp_shm_read(e, &copy, 1) == 0)
            priority = copy.state.priority;
        vrrp_shm_close();
        usleep(100000);
    }
    // The loop also ends when time runs out, so the value needs its own check.
    EXPECT_EQ(priority, 90);

    // A second disable is an error, but disableforce succeeds on a configuration that is already
    // disabled.
    tarn::test::run_golden("vrrpsetup", {
        {words({"-c", "1", "-m", "disable"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "disable"}), 0, ng(114, "vrrp 1 already disable."), ""},
        {words({"-c", "1", "-m", "disableforce"}), 0, kOk, ""},
    });
    EXPECT_TRUE(gone(pid_file));

    // The interface loses its address: checkaddr stops the daemon.
    tarn::test::run_golden("vrrpsetup", {
        {words({"-c", "1", "-m", "enable"}), 0, kOk, ""},
    });
    // The pid file must exist now, or finding it gone later would prove nothing about checkaddr.
    ASSERT_FALSE(gone(pid_file));
    sh("ip addr flush dev vr0");
    // The refused disable shows that checkaddr also changed the stored mode, besides stopping the
    // daemon. Once the items are cleared, showconf is down to the interface and the router id.
    // After the delete, show answers as it does with no table at all.
    tarn::test::run_golden("vrrpsetup", {
        {words({"-m", "checkaddr", "-i", "vr0"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "disable"}), 0, ng(114, "vrrp 1 already disable."), ""},
        {words({"-c", "1", "-m", "set", "-p", "100"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "set", "-l", "clear"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "set", "-a", "clear"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "set", "-n", "clear"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "showconf"}), 0,
         conf_lines({"vrrpsetup -c 1 -m create", "vrrpsetup -c 1 -m set -i vr0",
                     "vrrpsetup -c 1 -m set -v 7"}),
         ""},
        {words({"-c", "1", "-m", "delete"}), 0, kOk, ""},
        {words({"-m", "show"}), 0, kOk, ""},
    });
    EXPECT_TRUE(gone(pid_file));
    EXPECT_NE(vigil_lookup("vrrp", "1", &value), 0);
}

// A daemon that died leaves its pid in its runtime entry and its pid file.
// A process that has that pid since (here: a sleeper whose pid the test
// writes in both) is never signalled by disable; nor is one whose pid a
// user wrote into the entry while the daemon runs.
TEST(VrrpSetup, DisableSignalsOnlyTheRunningDaemon)
{
    sh("ip link add vr1 type veth peer name vr1p && ip addr add 10.1.0.1/24 dev vr1 && "
       "ip link set vr1 up && ip link set vr1p up");
    const std::string pid_file = "/var/run/vrrpd_vr1_9.pid";
    // Kept apart because both rounds of the loop enable the configuration again.
    const std::vector<GoldenRow> enable = {
        {words({"-c", "1", "-m", "enable"}), 0, kOk, ""},
    };
    // Interface, router id and address are the three items that enable insists on.
    tarn::test::run_golden("vrrpsetup", {
        {words({"-c", "1", "-m", "create"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "set", "-i", "vr1"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "set", "-v", "9"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "set", "-l", "10.1.0.1"}), 0, kOk, ""},
    });
    vrrp_semid = sem_open(VRRP_SEM_KEY);
    // Writes straight into the shared entry, then closes it. The last argument of the open is 0
    // here, where the lifecycle test, which only reads, passes 0x10. A failed assertion leaves
    // only the lambda.
    auto set_entry_pid = [](pid_t pid) {
        vrrp_shm_entry_t *e = vrrp_shm_open(1, nullptr, 0, 0);
        ASSERT_FALSE(VRRP_SHM_FAILED(e));
        e->vrrpd_pid = pid;
        vrrp_shm_close();
    };
    // In the first round the daemon is dead and both the entry and the pid file name the sleeper.
    // In the second the daemon lives, its pid file is left alone and only the entry is wrong.
    for (bool daemon_dies : {true, false}) {
        SCOPED_TRACE(daemon_dies ? "the daemon died" : "the entry's pid rewritten");
        tarn::test::run_golden("vrrpsetup", enable);
        const pid_t daemon = std::atoi(tarn::test::read_file(pid_file).c_str());
        // An empty file gives 0, and kill with 0 would signal the test's own process group.
        ASSERT_GT(daemon, 1);
        if (daemon_dies) {
            ASSERT_EQ(kill(daemon, SIGKILL), 0);
            // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still
            // counts, so the wait lasts until the daemon has been reaped.
            ASSERT_TRUE(tarn::test::within_5s([&] { return kill(daemon, 0) != 0; }));
        }
        const pid_t other = fork();
        if (other == 0) {
            // If exec fails, _exit ends the child at once, so it never goes on to run the rest of
            // the tests.
            execlp("sleep", "sleep", "30", static_cast<char *>(nullptr));
            _exit(127);
        }
        set_entry_pid(other);
        if (daemon_dies) {
            FILE *f = std::fopen(pid_file.c_str(), "w");
            std::fprintf(f, "%d\n", static_cast<int>(other));
            std::fclose(f);
        }
        tarn::test::run_golden("vrrpsetup", {{words({"-c", "1", "-m", "disable"}), 0, kOk, ""}});
        // Gives a wrongly sent signal time to take effect before the sleeper is looked at.
        usleep(100000);
        int status;
        // WNOHANG returns 0 while the child runs; a killed sleeper would give its pid instead.
        EXPECT_EQ(waitpid(other, &status, WNOHANG), 0); // still running
        // The sleeper is killed and reaped in each round, so no child is left over.
        kill(other, SIGKILL);
        waitpid(other, nullptr, 0);
        // The test ends the daemon of this round itself. The result of kill is not checked, so a
        // daemon that is already gone passes too.
        if (!daemon_dies) {
            kill(daemon, SIGTERM);
            ASSERT_TRUE(tarn::test::within_5s([&] { return kill(daemon, 0) != 0; }));
        }
    }
    // Delete is refused while enabled, so this also relies on disable having worked in the last
    // round.
    tarn::test::run_golden("vrrpsetup", {{words({"-c", "1", "-m", "delete"}), 0, kOk, ""}});
}

// A configuration table that another user made first, writable by all, is
// never read or written: every mode answers that the table cannot be had,
// and create makes the system's own afresh.
TEST(VrrpSetup, SquattedTableIsRefusedAndCreateReplacesIt)
{
    // Clears what earlier tests left under the key, so that the squatted segment can take it.
    tarn::test::remove_key(0x56525002);
    ASSERT_TRUE(tarn::test::squat_segment(0x56525002, 480, 0666, 0xff));
    const std::string refused = ng(100, "Can't get shared memory id (Permission denied).");
    // The refusals come first because create replaces the segment. The delete then shows that the
    // new table can be used.
    tarn::test::run_golden("vrrpsetup", {
        {words({"-m", "show"}), 0, refused, ""},
        {words({"-c", "1", "-m", "show"}), 0, refused, ""},
        {words({"-c", "1", "-m", "set", "-p", "90"}), 0, refused, ""},
        {words({"-c", "1", "-m", "create"}), 0, kOk, ""},
        {words({"-c", "1", "-m", "delete"}), 0, kOk, ""},
    });
    // This runs after the delete, so the table has to outlast its last configuration.
    EXPECT_TRUE(tarn::test::segment_is_own(0x56525002));
}

// The interface name reaches the prefix-length script as one literal word.
TEST(VrrpSetup, InterfaceNameIsNeverSubstituted)
{
    // The single quotes keep the shell from touching the name. To Tcl, [x] would be a command to
    // run and $y a variable, so a name that was substituted would no longer match this interface.
    sh("ip link add 'v[x]$y' type veth peer name vq && ip addr add 10.1.2.3/24 dev 'v[x]$y' && "
       "ip link set 'v[x]$y' up && ip link set vq up");
    const std::string name = "v[x]$y";
    // The -i row spells out its vector because the name is a std::string.
    tarn::test::run_golden("vrrpsetup", {
        {words({"-c", "3", "-m", "create"}), 0, kOk, ""},
        {{"-c", "3", "-m", "set", "-i", name}, 0, kOk, ""},
        {words({"-c", "3", "-m", "set", "-v", "5"}), 0, kOk, ""},
        {words({"-c", "3", "-m", "set", "-l", "10.1.2.100"}), 0, kOk, ""},
        {words({"-c", "3", "-m", "enable"}), 0, kOk, ""},
    });
    EXPECT_EQ(daemon_words("/var/run/vrrpd_" + name + "_5.pid"),
              "/usr/sbin/vrrpd -c 3 -i " + name + " -v 5 10.1.2.100/24 ");
    tarn::test::run_golden("vrrpsetup", {{words({"-c", "3", "-m", "disable"}), 0, kOk, ""}});

    // A name that Tcl's exec would take as a redirection is never run.
    sh("ip link add '<x' type veth peer name vq2 && ip addr add 10.3.0.1/24 dev '<x'");
    tarn::test::run_golden("vrrpsetup", {
        {words({"-c", "4", "-m", "create"}), 0, kOk, ""},
        {words({"-c", "4", "-m", "set", "-i", "<x"}), 0, kOk, ""},
        {words({"-c", "4", "-m", "set", "-l", "10.3.0.9"}), 0, ng(144, "Tcl interpretation error."), ""},
    });
}

}  // namespace
