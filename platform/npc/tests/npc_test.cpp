// libnpc against the simulated NP: commands change the NP state and are
// traced, refusals, joint commands, FDB entries, faults, npc_init faults and
// one NP shared by every process.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "npc.h"
#include "npsim.h"

namespace {

// Differs from the statuses 0 and -1, so a test can tell a call that failed from a reply that
// refused the command.
constexpr int kCallFailed = 1000;  // send()'s answer when npc_call failed

// Gives each test a freshly reset NP, a handle to send on and a view of the NP state. Tests change
// the state through send() and then read it through st or through the trace.
class Np : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first, so that state and trace entries left by an earlier test are gone:
        // several tests count trace entries from 0.
        ASSERT_EQ(npsim_reset(), 0);
        h = npc_init();
        ASSERT_NE(h, nullptr);
        h->channel = 1;
        h->seq = 0;
        // Fetched once and read after each command; the tests rely on it showing changes without
        // being fetched again.
        st = npsim_state();
        ASSERT_NE(st, nullptr);
    }
    void TearDown() override { npc_release(h); }

    // Sends, frees and answers the reply status (kCallFailed for a failed call).
    int send(npc_cmd_t *c)
    {
        EXPECT_NE(c, nullptr);
        int rc = npc_call(h, 0, c, nullptr, 0);
        // The status, the error and the free all need c, so both answers are read out before
        // npc_cmdNFreeB. The error goes to last_err, where it stays until the next send.
        int status = rc == 0 ? npc_status(c) : kCallFailed;
        last_err = npc_rd_err(c);
        npc_cmdNFreeB(c);
        return status;
    }

    std::string trace(uint32_t i)
    {
        char buf[NPSIM_TRACE_TEXT];
        return npsim_trace_get(i, buf, sizeof buf) == 0 ? buf : "<none>";
    }
    std::string last_trace() { return trace(npsim_trace_count() - 1); }

    void create_port(int n, uint16_t flags = 0x173)
    {
        // The port number is added to 0xC000 to give each port its own FID: port 5 gets 0xC005. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(send(npc_mk_set_port_param(n, 0x800000FF, flags, 1, 0, 1, 0x8100, 0, 0xC000 + n)), 0);
    }

    static npc_fdb_add_req_t add_req(uint16_t fid, uint32_t n, uint16_t npport, uint32_t entry)
    {
        // Fields not set below stay 0, among them flag, which one test sets itself.
        npc_fdb_add_req_t r{};
        r.one = 1;
        r.fid = fid;
        // n fills the last three bytes, high byte first: 0x334455 gives 02:00:00:33:44:55. Numbers
        // up to 0xFFFFFF therefore give distinct MACs.
        uint8_t mac[6] = {0x02, 0, 0, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                          static_cast<uint8_t>(n)};
        memcpy(r.mac, mac, 6);
        r.npport = r.npport2 = npport;
        r.entry = entry;
        return r;
    }

    npc_handle_t *h = nullptr;
    const npsim_state_t *st = nullptr;
    int last_err = 0;
};

// Each row is sent in order on one NP; the row checks the trace line and the
// state it leaves.
TEST_F(Np, CommandsChangeStateAndAreTraced)
{
    // Static, so the lambda that uses it needs no capture.
    static const uint32_t map[8] = {7, 6, 5, 4, 3, 2, 1, 0};
    // make builds the command only when its row is reached, line is the exact trace text expected,
    // and holds checks the state right after that command.
    struct Row {
        std::function<npc_cmd_t *()> make;
        const char *line;
        std::function<bool(const npsim_state_t &)> holds;
    };
    // The rows build on each other and cannot be reordered. The second passes 0 for the flags and
    // FID, yet 0x173 and 0xC005 must remain, since its mask 0x40 lets only the PVID through; the
    // third does the same for the tag type with 0x20.
    const Row rows[] = {
        {[] { return npc_mk_set_port_param(5, 0x800000FF, 0x173, 1, 0, 1, 0x8100, 0, 0xC005); },
         "set_port_param 5 0x800000ff 0x173 1 0 1 0x8100 0 0xc005 -> ok",
         [](const npsim_state_t &s) {
             const npsim_port_t &p = s.ports[5];
             return p.exists && !p.enabled && p.p_flag == 0x173 && p.p_type == 1 && p.phport == 1 &&
                    p.tagtype == 0x8100 && p.pvid == 0 && p.fid == 0xC005;
         }},
        {[] { return npc_mk_set_port_param(5, 0x40, 0, 0, 0, 0, 0, 10, 0); },
         "set_port_param 5 0x40 0x0 0 0 0 0x0 10 0x0 -> ok",
         [](const npsim_state_t &s) { return s.ports[5].pvid == 10 && s.ports[5].p_flag == 0x173 && s.ports[5].fid == 0xC005; }},
        {[] { return npc_mk_set_port_param(5, 0x20, 0, 0, 0, 0, 0x88A8, 0, 0); },
         "set_port_param 5 0x20 0x0 0 0 0 0x88a8 0 0x0 -> ok",
         [](const npsim_state_t &s) { return s.ports[5].tagtype == 0x88A8 && s.ports[5].pvid == 10; }},
        {[] { return npc_mk_enable_port(5); }, "enable_port 5 -> ok",
         [](const npsim_state_t &s) { return s.ports[5].enabled == 1; }},
        {[] { return npc_mk_set_class_policing(5, 3, 1000, 64, 1); }, "set_class_policing 5 3 1000 64 1 -> ok",
         [](const npsim_state_t &s) {
             // Class 2 must still have rate 0, which shows that the command wrote class 3 alone.
             const npsim_policing_t &p = s.ports[5].policing[3];
             return p.rate == 1000 && p.burst == 64 && p.color == 1 && s.ports[5].policing[2].rate == 0;
         }},
        {[] { return npc_mk_set_cosmap(5, 0xF0, map); }, "set_cosmap 5 0xf0 7 6 5 4 3 2 1 0 -> ok",
         [](const npsim_state_t &s) { return s.ports[5].cos_mask == 0xF0 && s.ports[5].cosmap[0] == 7 && s.ports[5].cosmap[7] == 0; }},
        {[] { return npc_mk_set_def_class(5, 2, 3, 1); }, "set_def_class 5 2 3 1 -> ok",
         [](const npsim_state_t &s) { return s.ports[5].def_spno == 2 && s.ports[5].def_pri == 3 && s.ports[5].def_color == 1; }},
        {[] { return npc_mk_set_bandwidth_calc_mode(5, 1); }, "set_bandwidth_calc_mode 5 1 -> ok",
         [](const npsim_state_t &s) { return s.ports[5].bw_calc_mode == 1; }},
        {[] { return npc_mk_set_ph_shaping(2, 50000, 1600); }, "set_ph_shaping 2 50000 1600 -> ok",
         [](const npsim_state_t &s) { return s.phports[2].shaping_rate == 50000 && s.phports[2].shaping_burst == 1600; }},
        {[] { return npc_mk_set_mac_if(3, 3); }, "set_mac_if 3 3 -> ok",
         [](const npsim_state_t &s) { return s.phports[3].mac_if_mode == 3 && s.phports[2].mac_if_mode == 0; }},
        {[] { return npc_mk_set_recept_pause(4, 1); }, "set_recept_pause 4 1 -> ok",
         [](const npsim_state_t &s) { return s.phports[4].recept_pause == 1; }},
        {[] { return npc_mk_disable_port(5); }, "disable_port 5 -> ok",
         [](const npsim_state_t &s) { return s.ports[5].enabled == 0 && s.ports[5].exists; }},
        {[] { return npc_mk_delete_port(5); }, "delete_port 5 -> ok",
         [](const npsim_state_t &s) { return !s.ports[5].exists && s.ports[5].p_flag == 0 && s.ports[5].pvid == 0; }},
        // A port created again starts afresh.
        {[] { return npc_mk_set_port_param(5, 0x80000001, 0x232, 0, 0, 0, 0, 0, 0); },
         "set_port_param 5 0x80000001 0x232 0 0 0 0x0 0 0x0 -> ok",
         [](const npsim_state_t &s) { return s.ports[5].exists && s.ports[5].p_flag == 0x232 && s.ports[5].tagtype == 0 && s.ports[5].policing[3].rate == 0; }},
    };
    // Each row sends one command and adds one trace entry, so i is both the row number and the
    // trace index. The count after the loop confirms that nothing else was traced.
    uint32_t i = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(send(r.make()), 0);
        EXPECT_EQ(trace(i), r.line);
        EXPECT_TRUE(r.holds(*st));
        ++i;
    }
    EXPECT_EQ(npsim_trace_count(), i);
}

// new = (old & keep) | (flags & ~keep)
TEST_F(Np, PortFlagsKeepWhatTheMaskKeeps)
{
    // First row: 0x173 & 0xFFFFFFFB is 0x173, and 0x4 & 0x4 adds bit 2, giving 0x177. Third row:
    // 0x177 & ~7 is 0x170 and flags adds nothing.
    struct Row {
        uint16_t old;
        uint32_t flags, keep, expect;
    } rows[] = {
        {0x173, 0x4, 0xFFFFFFFB, 0x177},  // link up
        {0x177, 0x0, 0xFFFFFFFB, 0x173},  // link down
        {0x177, 0x0, ~7u, 0x170},         // learning, forwarding and link cleared
        {0x170, 0x3, ~7u, 0x173},
        {0x173, 0x0, 0xFFFFFFFF, 0x173},  // nothing changes
        {0x173, 0x2030, 0, 0x2030},       // everything replaced
    };
    for (const Row &r : rows) {
        // Sets the port's flags back to the row's old value, so no row depends on the one before
        // it.
        create_port(7, r.old);
        EXPECT_EQ(send(npc_mk_set_port_flags(7, r.flags, r.keep)), 0);
        EXPECT_EQ(st->ports[7].p_flag, r.expect) << std::hex << r.old << " " << r.flags << " " << r.keep;
    }
    char line[NPSIM_TRACE_TEXT];
    // Entry 0 is the create_port of the first row, so entry 1 is its set_port_flags.
    ASSERT_EQ(npsim_trace_get(1, line, sizeof line), 0);
    EXPECT_STREQ(line, "set_port_flags 7 0x4 0xfffffffb -> ok");
}

TEST_F(Np, RefusedCommandsAnswerBadStatusAndChangeNothing)
{
    // Only port 1 exists. Rows naming port 6 are refused with NPC_ERR_NOPORT because it is in
    // range but was never created, while -1 and 75 are out of range and give NPC_ERR_ARG.
    create_port(1);
    struct Row {
        std::function<npc_cmd_t *()> make;
        int err;
        const char *line;
    } rows[] = {
        {[] { return npc_mk_set_port_param(-1, 0x800000FF, 0x173, 1, 0, 1, 0x8100, 0, 0); }, NPC_ERR_ARG,
         "set_port_param -1 0x800000ff 0x173 1 0 1 0x8100 0 0x0 -> bad status"},
        {[] { return npc_mk_set_port_param(75, 0x800000FF, 0x173, 1, 0, 1, 0x8100, 0, 0); }, NPC_ERR_ARG, nullptr},
        {[] { return npc_mk_set_port_flags(-1, 4, 0xFFFFFFFB); }, NPC_ERR_ARG, "set_port_flags -1 0x4 0xfffffffb -> bad status"},
        {[] { return npc_mk_enable_port(-1); }, NPC_ERR_ARG, nullptr},
        {[] { return npc_mk_set_port_param(6, 0x40, 0, 0, 0, 0, 0, 10, 0); }, NPC_ERR_NOPORT, nullptr},
        {[] { return npc_mk_delete_port(6); }, NPC_ERR_NOPORT, "delete_port 6 -> bad status"},
        {[] { return npc_mk_set_class_policing(1, 8, 1, 1, 0); }, NPC_ERR_ARG, nullptr},
        {[] { return npc_mk_set_ph_shaping(0, 1, 1); }, NPC_ERR_ARG, nullptr},
        {[] { return npc_mk_set_mac_if(5, 0); }, NPC_ERR_ARG, nullptr},
        {[] { return npc_mk_set_mac_if(1, 4); }, NPC_ERR_ARG, "set_mac_if 1 4 -> bad status"},
        {[] { return npc_mk_removeFDB(1, (const uint8_t *)"\1\2\3\4\5\6"); }, NPC_ERR_NOENTRY,
         "removeFDB 0x1 01:02:03:04:05:06 -> bad status"},
    };
    // A copy taken before the refused commands; the memcmp below compares the whole record, so a
    // change to any field shows.
    npsim_port_t port1 = st->ports[1];
    for (const Row &r : rows) {
        // -1 and not kCallFailed: the call itself succeeds and the refusal comes back in the
        // reply.
        EXPECT_EQ(send(r.make()), -1);
        EXPECT_EQ(last_err, r.err);
        // Rows with a null line check the status and error only.
        if (r.line) {
            EXPECT_EQ(last_trace(), r.line);
        }
    }
    EXPECT_FALSE(st->ports[6].exists);
    EXPECT_EQ(memcmp(&port1, &st->ports[1], sizeof port1), 0);
    EXPECT_EQ(st->phports[1].mac_if_mode, 0);
}

TEST_F(Np, FdbEntriesAreAddedFoundReplacedAndRemoved)
{
    // Moves the clock to a known value, so the times expected below are exact: 100 here, 150 after
    // the second advance.
    npsim_clock_advance(100);
    npc_fdb_add_req_t r = add_req(0x64, 0x334455, 5, 440);
    // Points into r, which is kept unchanged to the end of the test; the later requests use
    // structs of their own.
    const uint8_t *mac = r.mac;
    npc_cmd_t *c = npc_mk_addFDB(&r);
    ASSERT_EQ(npc_call(h, 0, c, nullptr, 0), 0);
    EXPECT_EQ(npc_rd_addFDB(c), 0);
    npc_cmdNFreeB(c);
    EXPECT_EQ(last_trace(), "addFDB 0x0 1 0x64 02:00:00:33:44:55 5 440 0 5 -> ok");

    uint32_t out[6];
    // Leaves its result in out and returns whether the reply could be read. Not finding the entry
    // is no failure of the call: the return is still 0 and out[0] is then nonzero.
    auto find = [&] {
        npc_cmd_t *f = npc_mk_findFDB(0x64, mac);
        EXPECT_EQ(npc_call(h, 0, f, nullptr, 0), 0);
        int rc = npc_rd_findFDB(f, out);
        npc_cmdNFreeB(f);
        return rc;
    };
    ASSERT_EQ(find(), 0);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 100u);
    EXPECT_EQ(out[3], 440u);
    EXPECT_EQ(out[5], 100u);  // added: hit now
    EXPECT_EQ(last_trace(), "findFDB 0x64 02:00:00:33:44:55 -> ok");

    npsim_clock_advance(50);
    // Sets the hit time apart from the clock, so the two can be told apart: out[1] follows the
    // clock to 150, while out[5] gives the stored 120.
    ASSERT_EQ(npsim_fdb_set_hit(0x64, mac, 120), 0);
    ASSERT_EQ(find(), 0);
    EXPECT_EQ(out[1], 150u);
    EXPECT_EQ(out[5], 120u);

    // The same (FID, MAC) replaces; another FID is another entry.
    npc_fdb_add_req_t again = add_req(0x64, 0x334455, 6, 484);
    // A changed flag, along with the new port and entry number, shows that the old record is
    // replaced in full.
    again.flag = 4;
    EXPECT_EQ(send(npc_mk_addFDB(&again)), 0);
    npc_fdb_add_req_t other = add_req(0x65, 0x334455, 6, 528);
    EXPECT_EQ(send(npc_mk_addFDB(&other)), 0);
    // Three adds leave two entries: the second replaced the first, and the third differs in its
    // FID.
    EXPECT_EQ(st->fdb.count, 2u);
    const npsim_fdb_entry_t *e = npsim_fdb_find(0x64, mac);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->entry, 484u);
    EXPECT_EQ(e->npport, 6);
    EXPECT_EQ(e->flag, 4);

    c = npc_mk_removeFDB(0x64, mac);
    ASSERT_EQ(npc_call(h, 0, c, nullptr, 0), 0);
    EXPECT_EQ(npc_rd_removeFDB(c), 0);
    npc_cmdNFreeB(c);
    ASSERT_EQ(find(), 0);
    // The search is answered but finds nothing. The entry with the same MAC under FID 0x65 must
    // survive the removal.
    EXPECT_NE(out[0], 0u);
    EXPECT_EQ(st->fdb.count, 1u);
    EXPECT_NE(npsim_fdb_find(0x65, mac), nullptr);

    c = npc_mk_removeFDB(0x64, mac);
    ASSERT_EQ(npc_call(h, 0, c, nullptr, 0), 0);
    // A second removal finds no entry, and the reader reports that as -1.
    EXPECT_EQ(npc_rd_removeFDB(c), -1);
    npc_cmdNFreeB(c);
}

TEST_F(Np, FdbHoldsItsCapacityAndRefusesMore)
{
    for (uint32_t n = 0; n < NPSIM_FDB_CAPACITY; ++n) {
        // FIDs run through 1 to 7 while each n has its own MAC, so the table fills with keys that
        // differ in both parts.
        npc_fdb_add_req_t r = add_req(static_cast<uint16_t>(1 + n % 7), n, 1, n * 44);
        ASSERT_EQ(send(npc_mk_addFDB(&r)), 0) << n;
    }
    EXPECT_EQ(st->fdb.count, static_cast<uint32_t>(NPSIM_FDB_CAPACITY));
    npc_fdb_add_req_t extra = add_req(1, 0xFFFFFF, 1, 0);
    EXPECT_EQ(send(npc_mk_addFDB(&extra)), -1);
    EXPECT_EQ(last_err, NPC_ERR_FULL);
    for (uint32_t n = 0; n < NPSIM_FDB_CAPACITY; ++n) {
        // The request is rebuilt from n, so the expected key and entry number need no stored list.
        npc_fdb_add_req_t r = add_req(static_cast<uint16_t>(1 + n % 7), n, 1, n * 44);
        const npsim_fdb_entry_t *e = npsim_fdb_find(r.fid, r.mac);
        ASSERT_NE(e, nullptr) << n;
        ASSERT_EQ(e->entry, n * 44);
    }
    // The request for n = 0 has FID 1. Removing that one entry makes room for extra, which shows
    // it was refused for lack of space and not for its content.
    npc_fdb_add_req_t first = add_req(1, 0, 1, 0);
    EXPECT_EQ(send(npc_mk_removeFDB(first.fid, first.mac)), 0);
    EXPECT_EQ(send(npc_mk_addFDB(&extra)), 0);
}

// Clearing 85 entries: three joined commands of 40, 40 and 5 removals.
TEST_F(Np, JointCommandsApplyEveryPartInOrder)
{
    for (uint32_t n = 0; n < 85; ++n) {
        npc_fdb_add_req_t r = add_req(10, n, 2, n);
        ASSERT_EQ(send(npc_mk_addFDB(&r)), 0);
    }
    // Drops the 85 add entries, so that index 0 below is the head of the first joint command.
    npsim_trace_clear();
    npc_cmd_t *j = nullptr;
    for (uint32_t n = 0; n < 85; ++n) {
        npc_fdb_add_req_t r = add_req(10, n, 2, n);
        // Starting from null, the first npc_Joint begins a joint command and the later ones append
        // to it.
        j = npc_Joint(j, npc_mk_removeFDB(10, r.mac));
        ASSERT_NE(j, nullptr);
        // Sends after n = 39 and n = 79, each with 40 parts, and after n = 84 with the remaining
        // 5.
        if (n % 40 == 39 || n == 84) {
            EXPECT_EQ(send(j), 0);
            // send() has freed the joint command, so the next round must start from null.
            j = nullptr;
        }
    }
    EXPECT_EQ(st->fdb.count, 0u);
    std::vector<std::string> heads;
    uint32_t parts = 0;
    for (uint32_t i = 0; i < npsim_trace_count(); ++i) {
        // Part 0 is the head of a joint command; its parts count from 1 and start again in the
        // next one. The 41st part overall gives 40 % 40 + 1 = 1.
        if (npsim_trace_part(i) == 0)
            heads.push_back(trace(i));
        else
            EXPECT_EQ(npsim_trace_part(i), static_cast<int>(++parts - 1) % 40 + 1);
    }
    EXPECT_EQ(heads, (std::vector<std::string>{"joint 40 -> ok", "joint 40 -> ok", "joint 5 -> ok"}));
    EXPECT_EQ(parts, 85u);
    EXPECT_EQ(trace(1), "removeFDB 0xa 02:00:00:00:00:00 -> ok");
    // Three heads and 85 parts make 88 entries, so 87 is the last; it removes n = 84, which is
    // 0x54.
    EXPECT_EQ(trace(87), "removeFDB 0xa 02:00:00:00:00:54 -> ok");

    // Joining joint commands flattens them; a refused part makes the joint's
    // status bad while the other parts still apply.
    create_port(3);
    // Port 4 was never created, so its delete is the part that gets refused.
    npc_cmd_t *a = npc_Joint(npc_mk_enable_port(3), npc_mk_delete_port(4));
    npc_cmd_t *b = npc_Joint(npc_mk_set_def_class(3, 1, 1, 1), npc_mk_set_port_flags(3, 0, 0xFFFFFFFE));
    // Cleared after create_port, so entry 0 is the head and entry 2 the second part, the refused
    // delete.
    npsim_trace_clear();
    EXPECT_EQ(send(npc_Joint(a, b)), -1);
    EXPECT_EQ(last_err, NPC_ERR_NOPORT);
    EXPECT_EQ(trace(0), "joint 4 -> bad status");
    EXPECT_EQ(trace(2), "delete_port 4 -> bad status");
    // One head and four parts: joining two joint commands must not leave heads inside.
    EXPECT_EQ(npsim_trace_count(), 5u);
    EXPECT_EQ(st->ports[3].enabled, 1u);
    EXPECT_EQ(st->ports[3].def_spno, 1u);
    // 0x173 & 0xFFFFFFFE = 0x172. This part comes after the refused one, so it shows that the rest
    // still ran.
    EXPECT_EQ(st->ports[3].p_flag, 0x172u);
}

TEST_F(Np, FaultsFailTheNextSendsOfTheirCommand)
{
    create_port(2);
    struct Row {
        // count is how many sends fail: -1 goes on failing until it is cleared and 0 sets no
        // fault.
        int mode, count;
        int expect[4];  // per send: 0, -1 (bad status) or kCallFailed
    } rows[] = {
        {NPSIM_FAULT_CALL, 2, {kCallFailed, kCallFailed, 0, 0}},
        {NPSIM_FAULT_STATUS, 1, {-1, 0, 0, 0}},
        {NPSIM_FAULT_STATUS, -1, {-1, -1, -1, -1}},
        {NPSIM_FAULT_CALL, 0, {0, 0, 0, 0}},
    };
    for (const Row &r : rows) {
        // Puts mode and count into one number that names the row in a failure message.
        SCOPED_TRACE(r.mode * 10 + r.count);
        ASSERT_EQ(npsim_fault("set_port_flags", r.count, r.mode), 0);
        // Must outlast the four set_port_flags sends and hit only the enable_port after them.
        ASSERT_EQ(npsim_fault("enable_port", 1, NPSIM_FAULT_CALL), 0);  // another command's fault
        uint32_t held = st->ports[2].p_flag;
        for (int k = 0; k < 4; ++k) {
            // Each send carries another value, 0x100 to 0x103, so a command that was applied in
            // spite of its fault would show in p_flag.
            uint32_t flags = 0x100u + static_cast<uint32_t>(k);
            EXPECT_EQ(send(npc_mk_set_port_flags(2, flags, 0)), r.expect[k]);
            // held follows successful sends only; after a failed one the port must still have the
            // previous flags.
            if (r.expect[k] == 0)
                held = flags;
            EXPECT_EQ(st->ports[2].p_flag, held);
        }
        if (r.expect[0] == kCallFailed) {
            // Four sends, four entries, so count - 4 is the first of them: a failed call is traced
            // as well.
            EXPECT_EQ(trace(npsim_trace_count() - 4), "set_port_flags 2 0x100 0x0 -> call failed");
        }
        if (r.expect[0] == -1) {
            // last_err belongs to the fourth send. The fault with count 1 is used up by then and
            // leaves 0; the one with -1 still gives NPC_ERR_REFUSED.
            EXPECT_EQ(last_err, r.expect[3] ? NPC_ERR_REFUSED : 0);
        }
        EXPECT_EQ(send(npc_mk_enable_port(2)), kCallFailed);
        // Clears what is left of the fault; the row with -1 would otherwise spoil the rows after
        // it.
        ASSERT_EQ(npsim_fault("set_port_flags", 0, NPSIM_FAULT_CALL), 0);
    }
    EXPECT_EQ(npsim_fault("no_such_command", 1, NPSIM_FAULT_CALL), -1);
    EXPECT_EQ(npsim_fault("enable_port", 1, 7), -1);

    // A joint command: the "joint" fault fails it whole; a part's own fault
    // fails that part only.
    ASSERT_EQ(npsim_fault("joint", 1, NPSIM_FAULT_STATUS), 0);
    EXPECT_EQ(send(npc_Joint(npc_mk_enable_port(2), npc_mk_set_def_class(2, 5, 0, 0))), -1);
    // Neither part may have run, although only the joint command as a whole had a fault.
    EXPECT_EQ(st->ports[2].enabled, 0u);
    EXPECT_EQ(st->ports[2].def_spno, 0u);
    ASSERT_EQ(npsim_fault("enable_port", 1, NPSIM_FAULT_CALL), 0);
    // The part's failed call makes the whole joint command report a failed call, yet the other
    // part is applied and def_spno becomes 5.
    EXPECT_EQ(send(npc_Joint(npc_mk_enable_port(2), npc_mk_set_def_class(2, 5, 0, 0))), kCallFailed);
    EXPECT_EQ(st->ports[2].enabled, 0u);
    EXPECT_EQ(st->ports[2].def_spno, 5u);
    // The fault was set for one send and is used up, so the same pair now succeeds.
    EXPECT_EQ(send(npc_Joint(npc_mk_enable_port(2), npc_mk_set_def_class(2, 6, 0, 0))), 0);
    EXPECT_EQ(st->ports[2].enabled, 1u);
}

TEST_F(Np, InitFaultsFailTheNextInits)
{
    // Read first and compared as a difference, because SetUp has already called npc_init.
    uint32_t before = npsim_init_attempts();
    ASSERT_EQ(npsim_init_fault(2), 0);
    EXPECT_EQ(npc_init(), nullptr);
    EXPECT_EQ(npc_init(), nullptr);
    npc_handle_t *ok = npc_init();
    EXPECT_NE(ok, nullptr);
    npc_release(ok);
    // Failed attempts count too: two refused and one that worked.
    EXPECT_EQ(npsim_init_attempts(), before + 3);

    ASSERT_EQ(npsim_init_fault(-1), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(npc_init(), nullptr);
    // Ends the lasting fault; until then each npc_init fails.
    ASSERT_EQ(npsim_init_fault(0), 0);
    ok = npc_init();
    EXPECT_NE(ok, nullptr);
    npc_release(ok);
}

TEST_F(Np, EveryProcessTalksToOneNp)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens its own handle and does not use the parent's h, so the command comes
        // from a separate client.
        npc_handle_t *c = npc_init();
        if (!c)
            _exit(2);
        c->channel = 1;
        c->seq = 0;
        npc_cmd_t *cmd = npc_mk_set_port_param(9, 0x800000FF, 0x232, 2, 0, 0, 0x8100, 0, 0xC009);
        int rc = npc_call(c, 0, cmd, nullptr, 0) == 0 && npc_status(cmd) == 0 ? 0 : 1;
        npc_cmdNFreeB(cmd);
        npc_release(c);
        // _exit leaves without running the parent's exit handlers or flushing its copied buffers.
        // The child uses no gtest checks, as their results would stay in its own memory; it
        // reports 0 for success, 1 for a failed command and 2 for no handle.
        _exit(rc);
    }
    int status = 0;
    // The parent waits before it looks at the state, so the child's command is surely done.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Read through the pointer fetched before the fork: the child's change must be visible in the
    // parent.
    EXPECT_TRUE(st->ports[9].exists);
    EXPECT_EQ(st->ports[9].p_flag, 0x232u);
    EXPECT_EQ(last_trace(), "set_port_param 9 0x800000ff 0x232 2 0 0 0x8100 0 0xc009 -> ok");
    EXPECT_EQ(send(npc_mk_delete_port(9)), 0);
}

TEST_F(Np, TheTraceKeepsTheLastEntries)
{
    // Ten entries more than the ring holds, so entries 0 to 9 are overwritten. The value sent
    // equals the trace index, which lets the text prove which entry was read.
    for (int i = 0; i < NPSIM_TRACE_SLOTS + 10; ++i)
        send(npc_mk_set_bandwidth_calc_mode(1, static_cast<uint32_t>(i)));
    EXPECT_EQ(npsim_trace_count(), static_cast<uint32_t>(NPSIM_TRACE_SLOTS + 10));
    char buf[NPSIM_TRACE_TEXT];
    // 9 is the newest entry lost and 10 the oldest still held; the index one past the last entry
    // is refused too.
    EXPECT_EQ(npsim_trace_get(9, buf, sizeof buf), -1);
    EXPECT_EQ(trace(10), "set_bandwidth_calc_mode 1 10 -> ok");
    EXPECT_EQ(npsim_trace_get(NPSIM_TRACE_SLOTS + 10, buf, sizeof buf), -1);
    npsim_trace_clear();
    EXPECT_EQ(npsim_trace_count(), 0u);
}

TEST_F(Np, BadHandlesAndBuffersAreRefused)
{
    npc_cmd_t *c = npc_mk_enable_port(1);
    // The failed call does not free c, which is why it can still be examined and must be freed
    // below.
    EXPECT_EQ(npc_call(nullptr, 0, c, nullptr, 0), -1);
    EXPECT_EQ(npc_status(c), -1);  // not answered
    EXPECT_EQ(npc_rd_err(c), NPC_ERR_NOREPLY);
    EXPECT_EQ(npc_call(h, 0, nullptr, nullptr, 0), -1);
    // The reader is given an enable_port command, which it must refuse.
    EXPECT_EQ(npc_rd_addFDB(c), -1);  // not an addFDB
    npc_cmdNFreeB(c);
    EXPECT_EQ(npc_mk_addFDB(nullptr), nullptr);
    EXPECT_EQ(npc_Joint(nullptr, nullptr), nullptr);
    // None of these calls may reach the NP, so nothing is traced.
    EXPECT_EQ(npsim_trace_count(), 0u);
}

}  // namespace
