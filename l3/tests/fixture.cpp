/*
 * Builds a simulated device around the interface daemon for each test and gives the tests ways to
 * see what the daemon did. SetUp resets the simulators, creates ports, VLANs and vif maps, and
 * then clears the traces and logs; start runs the daemon and waits for its first log line;
 * TearDown kills it and removes the links. The syslog sink and device simulator are made by the
 * first SetUp and shared by later tests, so the log helpers work only after SetUp has run.
 */
#include "fixture.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devsim.h"
#include "npc.h"
#include "npsim.h"
#include "support/daemons.h"
#include "support/device_sim.h"
#include "support/program.h"
#include "support/syslog_sink.h"
#include "support/wait.h"
#include "tarn/devio.h"
#include "tarnfdb.h"
#include "wrenctl.h"

extern char **environ;

namespace l3test {
namespace {

tarn::test::SyslogSink *g_sink;
tarn::test::DeviceSimulator *g_sim;

// Checks two results: what npc_call returns and the status held in the command itself. A failed
// ASSERT leaves only this function, so SetUp carries on with the failure recorded.
void np_create_l3if(int l3if, int npport)
{
    npc_handle_t *h = npc_init();
    ASSERT_NE(h, nullptr);
    h->channel = 1;
    h->seq = 0;
    npc_cmd_t *c = npc_mk_create_l3if(l3if, npport);
    ASSERT_EQ(npc_call(h, 0, c, nullptr, 0), 0);
    EXPECT_EQ(npc_status(c), 0);
    npc_cmdNFreeB(c);
    npc_release(h);
}

// Creates the vif before mapping it to the NP port. The map holds both numbers in single bytes, so
// they must stay within 255.
void map_vif(int vif, int npport)
{
    tarn::Device dev;
    ASSERT_EQ(dev.open(WREN_DEVICE, O_RDWR), 0) << strerror(errno);
    uint32_t n = static_cast<uint32_t>(vif);
    ASSERT_EQ(dev.request(WREN_IOC_CREATE_VIF, &n, sizeof n), 0) << strerror(errno);
    wren_vif_map_t map = {static_cast<uint8_t>(vif), 0, static_cast<uint8_t>(npport)};
    ASSERT_EQ(dev.request(WREN_IOC_MAP_VIF, &map, sizeof map), 0) << strerror(errno);
}

} // namespace

// Runs a program found through PATH, without a shell, and waits for it. Returns its exit status,
// or -1 when it cannot be started or ends by a signal. `args` needs at least the program name.
int sh(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    // The pointers refer to the strings in `args`, which outlive the call, so nothing is copied.
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status;
    // A signal can interrupt the wait; trying again avoids leaving the child unreaped.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Log::pull()
{
    for (std::string &t : g_sink->take_texts())
        seen_.push_back(std::move(t));
}

// Counts texts, not occurrences: a text that holds the needle twice adds one. It covers everything
// gathered since the last clear.
int Log::count(const std::string &needle)
{
    pull();
    int n = 0;
    for (const std::string &t : seen_)
        n += t.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

// Each evaluation of the condition pulls again, so texts that arrive during the wait are counted.
bool Log::wait_for(const std::string &needle, int times)
{
    return tarn::test::within_5s([&] { return count(needle) >= times; });
}

std::string Log::all()
{
    pull();
    std::string out;
    for (const std::string &t : seen_)
        out += t + (t.empty() || t.back() != '\n' ? "\n" : "");
    return out;
}

void Log::clear()
{
    // Pulling first discards texts still waiting in the sink, which would otherwise turn up in the
    // next count.
    pull();
    seen_.clear();
}

Log &syslog_texts()
{
    static Log log;
    return log;
}

std::vector<std::string> standin(const std::string &name)
{
    std::vector<std::string> lines;
    const std::string text = tarn::test::read_file("/var/log/standins/" + name + ".log");
    size_t at = 0;
    // A final newline adds no extra line, while empty lines in between are kept: "a\n\nb\n" gives
    // three.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

int np_traced(const std::string &needle)
{
    int n = 0;
    char buf[256];
    for (uint32_t i = 0; i < npsim_trace_count(); ++i)
        if (npsim_trace_get(i, buf, sizeof buf) == 0 && std::string(buf).find(needle) != std::string::npos)
            ++n;
    return n;
}

// Returns the port of the entry with this address in VLAN `vid`, or -1 when none matches or the
// read fails. Entries are stepped by the buffer's own element size and copied out before use.
int sfil_port(int vid, const uint8_t mac[6])
{
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(64, sizeof(tarnfdb_filinfo_t));
    tarnfdb_filcursor_t cur{};
    int port = -1;
    if (tarnfdb_get_all_sfil(vid, &cur, rb) >= 0) {
        const auto *at = static_cast<const uint8_t *>(rb->first);
        for (uint32_t i = 0; i < rb->filled; ++i, at += rb->elem_size) {
            tarnfdb_filinfo_t e;
            memcpy(&e, at, sizeof e);
            if (memcmp(e.mac, mac, 6) == 0)
                port = static_cast<int>(e.port);
        }
    }
    tarnfdb_free_ropebuf(rb);
    return port;
}

void Ifwatchd::SetUp()
{
    if (!g_sink) {
        g_sink = new tarn::test::SyslogSink;
        g_sim = new tarn::test::DeviceSimulator;
    }
    ASSERT_TRUE(g_sink->ok()) << g_sink->error();
    ASSERT_TRUE(g_sim->ok()) << g_sim->error();
    ASSERT_EQ(devsim_reset(), 0);
    ASSERT_EQ(npsim_reset(), 0);
    ASSERT_EQ(tarn::test::run_program("tarninit", {}).status, 0);
    uint32_t err;
    int vid = 10;
    // The numbers belong together: vif 3 is NP port 12, whose bridge port is 102, a member of VLAN
    // 10. Vif 2 goes through NP port 13 and bridge port 103 to VLAN 20. The ports must exist
    // before they can join a VLAN.
    ASSERT_EQ(tarnfdb_create_port(102, 0, TARNFDB_PT_VIF, &err), 0) << err;
    ASSERT_EQ(tarnfdb_create_port(103, 0, TARNFDB_PT_VIF, &err), 0) << err;
    ASSERT_EQ(tarnfdb_create_vlan("v10", &vid, &err), 0) << err;
    ASSERT_EQ(tarnfdb_add_port_to_vlan(10, 102, 0, 0x8100, 0, 0, &err), 0) << err;
    vid = 20;
    ASSERT_EQ(tarnfdb_create_vlan("v20", &vid, &err), 0) << err;
    ASSERT_EQ(tarnfdb_add_port_to_vlan(20, 103, 0, 0x8100, 0, 0, &err), 0) << err;
    np_create_l3if(3, 12);
    np_create_l3if(2, 13);
    map_vif(3, 12);
    map_vif(2, 13);
    // Comes after the set-up's own NP calls, so np_traced counts only what the test causes.
    npsim_trace_clear();
    // Needs a real shell, since sh() alone would not expand the wildcard.
    sh({"sh", "-c", "rm -f /var/log/standins/*"});
    sh({"ip", "link", "set", "lo", "up"});
    syslog_texts().clear();
}

void Ifwatchd::TearDown()
{
    if (pid_ > 0)
        tarn::test::stop_program(pid_, SIGKILL);
    // Deleting one end of a veth pair removes its peer as well, so only the first name is kept.
    for (const std::string &l : links_)
        sh({"ip", "link", "del", l});
}

void Ifwatchd::start(const std::vector<std::string> &args)
{
    pid_ = tarn::test::start_program("cpe_ifwatchd", args);
    ASSERT_GT(pid_, 0);
    // Relies on the clear in SetUp; a start line left from an earlier test would end the wait too
    // soon.
    ASSERT_TRUE(syslog_texts().wait_for("cpe_ifwatchd start.")) << syslog_texts().all();
}

// The peer is the name with "p" in front, so the name may have at most 14 characters under Linux's
// limit of 15. It is noted for TearDown only once the pair exists.
void Ifwatchd::add_pair(const std::string &name)
{
    ASSERT_EQ(sh({"ip", "link", "add", name, "type", "veth", "peer", "name", "p" + name}), 0);
    links_.push_back(name);
}

} // namespace l3test
