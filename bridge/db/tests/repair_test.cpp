// The repair of the NP from the database: drift made behind the library's
// back through the simulated NP, and by operations killed halfway; after a
// repair the comparison finds nothing.
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "blocks/journal.h"
#include "fixture.h"
#include "npc_classify.h"
#include "npc_stream.h"
#include "tarnfdb_classify.h"
#include "tarnfdb_vlan.h"

using namespace tarn::db;
using tarn::test::DbTest;

namespace {

// At namespace scope, so the operations in the kill test can use it without capturing anything.
uint32_t err;
// The address of the entry configure() creates; kStray is one the database never gets.
const uint8_t kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kStray[6] = {0x00, 0x99, 0x88, 0x77, 0x66, 0x55};

// Ports and streams count from 1, the index from 0, with 256 indexes per port: si(2, 5) is 256 + 4
// = 260.
constexpr int si(int port, int stream) { return 256 * (port - 1) + (stream - 1); }
// Eight queue numbers per stream, one for each class: qi(2, 5, 1) is 8 * 260 + 1 = 2081.
constexpr int qi(int port, int stream, int cls) { return 8 * si(port, stream) + cls; }

// Works on the NP by two ways: through the library, which keeps the database in step, and through
// np_, which sends raw commands the database learns nothing of.
class RepairTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // One handle for the process: the NP command library has no call
        // that gives one back.
        static npc_handle_t *const np = npc_init();
        np_ = np;
        ASSERT_NE(np_, nullptr);
    }
    // A configuration with an object of every kind the NP holds.
    void configure()
    {
        // The order matters, as later calls name what earlier ones made: ports before VLAN members
        // and streams, the protocol group before the member that uses it, the stream before its
        // queue, the profile before its binding.
        ASSERT_EQ(tarnfdb_create_port(1, 1, TARNFDB_PT_ETHER, &err), 0);
        ASSERT_EQ(tarnfdb_create_port(2, 2, TARNFDB_PT_ETHER, &err), 0);
        ASSERT_EQ(tarnfdb_create_port(101, 0, TARNFDB_PT_VIF, &err), 0);
        ASSERT_EQ(tarnfdb_enable_port(1, &err), 0);
        ASSERT_EQ(tarnfdb_set_ph_shaping(1, 5000, 100, &err), 0);
        int vid = 10;
        ASSERT_EQ(tarnfdb_create_vlan("ten", &vid, &err), 0);
        ASSERT_EQ(tarnfdb_add_port_to_vlan(10, 1, 0, 0x8100, 0, 0, &err), 0);
        ASSERT_EQ(tarnfdb_add_port_to_vlan(10, 101, 1, 0x8100, 0, 0, &err), 0);
        ASSERT_EQ(tarnfdb_create_protgroup(2, &err), 0);
        ASSERT_EQ(tarnfdb_add_prot_to_group(0x0800, 2, &err), 0);
        ASSERT_EQ(tarnfdb_add_port_to_vlan(10, 2, 0, 0x8100, 1, 2, &err), 0);
        ASSERT_EQ(tarnfdb_create_sfil(10, kMac, 1, 0, 2, &err), 0);
        ASSERT_EQ(tarnfdb_create_stream(si(1, 1), &err), 0);
        ASSERT_EQ(tarnfdb_add_stream_to_port(si(1, 1), 1, 0, &err), 0);
        ASSERT_EQ(tarnfdb_set_shaping_in_stream(si(1, 1), 1000, 8000, 2000, 8000, &err), 0);
        ASSERT_EQ(tarnfdb_set_qostype_in_stream(si(1, 1), 2, 2048, 64, &err), 0);
        ASSERT_EQ(tarnfdb_set_red_in_stream(si(1, 1), 3, 1, 10, 20, 90, 80, &err), 0);
        ASSERT_EQ(tarnfdb_create_queue(qi(1, 1, 3), 4, 4096, &err), 0);
        ASSERT_EQ(tarnfdb_add_queue_to_stream(qi(1, 1, 3), si(1, 1), 3, 2, 3, 0, &err), 0);
        ASSERT_EQ(tarnfdb_create_classify_profile(1, &err), 0);
        tarnfdb_clsline_t line{};
        line.stream = 4;
        ASSERT_EQ(tarnfdb_add_classify_action_to_profile(1, 0, &line, &err), 0);
        const uint32_t ext[4] = {1, 2, 3, 4};
        ASSERT_EQ(tarnfdb_add_classify_profile_to_pv(1, 1, 10, ext, &err), 0);
        ASSERT_EQ(tarnfdb_create_mirror(1, &err), 0);
        ASSERT_EQ(tarnfdb_set_mirror_source(1, TARNFDB_MS_PORT_IN, 1, 0, &err), 0);
        ASSERT_EQ(tarnfdb_set_mirror_dest(1, 2, &err), 0);
        ASSERT_EQ(tarnfdb_enable_mirror(1, &err), 0);
        // Both sides must agree at the start, or a later difference could not be put down to the
        // test's own drift.
        ASSERT_EQ(np_mismatch(), "");
    }

    // Sends one command behind the library's back.
    void send(npc_cmd_t *cmd)
    {
        ASSERT_NE(cmd, nullptr);
        // The command is used up here: it is sent once and then freed, so a caller must not send
        // the same pointer again.
        EXPECT_EQ(npc_call(np_, 0, cmd, nullptr, 0), 0);
        npc_cmdNFreeB(cmd);
    }

    // Compares without a callback or context; the tests rely only on the answer being above 0 when
    // the sides differ.
    int differences() { return tarnfdb_compare_np(nullptr, nullptr); }

    npc_handle_t *np_ = nullptr;
};

// Each row takes something from the NP, changes it, or gives it something
// the database does not hold; the repair puts it right.
TEST_F(RepairTest, DriftMadeInTheNpIsFoundAndRepaired)
{
    configure();
    // An entry for VLAN 10, which exists, so that the address alone is what the database does not
    // know.
    npc_fdb_add_req_t stray{};
    stray.flag = 0;
    stray.one = 1;
    stray.fid = 10;
    memcpy(stray.mac, kStray, 6);
    stray.npport = 1;
    stray.npport2 = 1;
    const uint32_t no_ext[4] = {};
    // All commands are built when the table is, and each is freed in its own row. The stray rows
    // use numbers configure() leaves free, such as VLAN 77, stream 260 and queue 2081. Rows follow
    // each other without a new setup, so each starts from the state the last repair left.
    const struct {
        const char *what;
        std::vector<npc_cmd_t *> cmds;
    } drifts[] = {
        {"port gone", {npc_mk_delete_port(tarnfdb_np_port(1))}},
        {"vif gone", {npc_mk_delete_port(tarnfdb_np_port(101))}},
        {"port disabled", {npc_mk_disable_port(tarnfdb_np_port(1))}},
        {"stray NP port", {npc_mk_set_port_param(40, 0x800000FFu, 0, 0, 0, 0, 0x8100, 0, 0)}},
        {"shaping", {npc_mk_set_ph_shaping(1, 1, 1)}},
        {"VLAN gone", {npc_mk_delete_vlan(10)}},
        {"stray VLAN", {npc_mk_create_vlan(77, 77, 77)}},
        {"member gone", {npc_mk_remove_port_vlan(10, tarnfdb_np_port(101))}},
        {"stray member", {npc_mk_add_port_vlan(10, 40, 1, 0x8100, 0, 0)}},
        {"protocol group gone", {npc_mk_delete_protgroup(2)}},
        {"entry gone", {npc_mk_removeFDB(10, kMac)}},
        {"stray entry", {npc_mk_addFDB(&stray)}},
        {"stream gone", {npc_mk_delete_stream(si(1, 1))}},
        {"stream priority", {npc_mk_set_stream_priority(si(1, 1), 1)}},
        {"stray stream", {npc_mk_create_stream(si(2, 5))}},
        {"queue gone", {npc_mk_delete_queue(qi(1, 1, 3))}},
        {"stray queue", {npc_mk_create_queue(qi(2, 5, 1), 2, 512)}},
        {"lines gone", {npc_mk_rem_classify_act(1, 0)}},
        {"binding gone", {npc_mk_rem_classify_prof(10, tarnfdb_np_port(1))}},
        {"stray binding", {npc_mk_add_classify_prof(1, 10, tarnfdb_np_port(2), no_ext)}},
        {"mirror off", {npc_mk_disable_mirror(1)}},
        {"several at once",
         {npc_mk_delete_port(tarnfdb_np_port(2)), npc_mk_delete_vlan(10), npc_mk_create_mirror(3)}},
    };
    for (const auto &d : drifts) {
        SCOPED_TRACE(d.what);
        for (npc_cmd_t *c : d.cmds)
            send(c);
        // The library's comparison has to see the drift first; otherwise the clean result after
        // the repair would prove nothing about this row.
        EXPECT_GT(differences(), 0);
        int reported = 0;
        // The callback captures nothing and reaches its counter through the context pointer. It
        // must run at least once, so a repair may not work silently.
        EXPECT_EQ(tarnfdb_repair_np([](const char *, void *ctx) { ++*static_cast<int *>(ctx); }, &reported),
                  0);
        EXPECT_GT(reported, 0);
        EXPECT_EQ(np_mismatch(), "");
    }
}

// An operation killed at any point inside its sections leaves the database
// whole (the journal); what it had told the NP by then is drift that the
// repair removes.
TEST_F(RepairTest, AfterAnyKillTheRepairMakesTheNpAgree)
{
    configure();
    // The operations run in this order on one database, and "add member" needs the port 3 that
    // "create port" leaves behind.
    const struct {
        const char *what;
        std::function<int()> op;
    } ops[] = {
        {"create port", [] { return tarnfdb_create_port(3, 3, TARNFDB_PT_ETHER, &err); }},
        {"delete port", [] { return tarnfdb_delete_port(101, &err); }},
        {"add member", [] { return tarnfdb_add_port_to_vlan(10, 3, 1, 0x8100, 0, 0, &err); }},
        {"remove member", [] { return tarnfdb_rem_port_from_vlan(10, 1, &err); }},
        {"delete entry", [] { return tarnfdb_delete_sfil(10, kMac, 2, &err); }},
        {"create stream", [] { return tarnfdb_create_stream(si(2, 2), &err); }},
        {"remove queue", [] { return tarnfdb_rem_queue_from_stream(qi(1, 1, 3), si(1, 1), 3, &err); }},
        {"unbind profile", [] { return tarnfdb_rem_classify_profile_from_pv(1, 10, &err); }},
    };
    int killed = 0;
    for (const auto &o : ops) {
        // The number of kill points need not be known: k goes up from 1 until the child ends
        // without a signal.
        for (uint32_t k = 1;; k++) {
            SCOPED_TRACE(std::string(o.what) + " killed at " + std::to_string(k));
            // Only the child arms the kill and runs the operation, so the signal ends the child
            // and the test process lives on to repair and check.
            const pid_t pid = fork();
            if (pid == 0) {
                set_kill_at(k);
                // _exit skips the exit handlers and stream flushing that the child has copied from
                // the test process.
                _exit(o.op() == 0 ? 0 : 1);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            // The repair runs after the last, unkilled pass too. It comes before the checks
            // because a killed operation may have told the NP more or less than the database kept.
            EXPECT_EQ(tarnfdb_repair_np(nullptr, nullptr), 0);
            EXPECT_EQ(integrity(), "");
            EXPECT_EQ(np_mismatch(), "");
            // Only death by a signal counts as a kill. Exit status 1 ends the loop like 0 does,
            // for instance when an earlier try had already done the work and the operation is now
            // refused.
            if (!WIFSIGNALED(status))
                break; // the operation ran to its end: the next one starts from there
            killed++;
        }
    }
    // Without this the test would pass even if no kill ever took place.
    EXPECT_GT(killed, 0);
}

} // namespace
