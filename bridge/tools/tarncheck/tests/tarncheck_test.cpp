// tarncheck end to end: each row changes the system, then the program's
// exit status and exact output are checked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "blocks/tables.h"
#include "linktab.h"
#include "npc.h"
#include "npc_stream.h"
#include "npsim.h"
#include "support/golden.h"
#include "tarnfdb.h"
#include "vigil.h"

namespace {

using tarn::test::run_program;

// Sets phport 3's in-use mark behind the library's back.
void mark_phport_3()
{
    // With size 0 and no creation flag, shmget only finds a segment that already exists. If there
    // is none it gives -1, shmat fails on that, and the assertion below stops the helper before
    // the null configuration is touched.
    void *cfg = shmat(shmget(TARNFDB_CONFIG_KEY, 0, 0), nullptr, 0);
    ASSERT_NE(cfg, reinterpret_cast<void *>(-1));
    // The write goes straight into shared memory and stays there after the detach. No port is
    // bound to phport 3, so the mark now contradicts the port table, which is what invariant 11
    // reports.
    tarn::db::lookup_phport(static_cast<uint8_t *>(cfg), 3)->inuse = 1;
    shmdt(cfg);
}

// Removes both segments by key, so a program started later finds no database. Nothing in the table
// of rows can follow this one without a new tarninit.
void remove_database()
{
    for (key_t key : {TARNFDB_CONFIG_KEY, TARNFDB_FDB_KEY})
        ASSERT_EQ(shmctl(shmget(key, 0, 0), IPC_RMID, nullptr), 0);
}

// Runs one configuration sentence, which must be accepted.
void config(const std::string &sentence)
{
    std::vector<std::string> words;
    // For "enable port 1" the first blank is at 6, so the word is "enable" and the next search
    // starts at 7. At the last word find gives npos, min turns it into the sentence's size, and
    // `at` passes the end. Two blanks in a row would make an empty word.
    for (size_t at = 0; at < sentence.size();) {
        const size_t end = std::min(sentence.find(' ', at), sentence.size());
        words.push_back(sentence.substr(at, end - at));
        at = end + 1;
    }
    const auto r = run_program("tarnconfig", words);
    ASSERT_EQ(r.status, 0) << sentence;
    ASSERT_NE(r.out.find("<result>OK</result>"), std::string::npos) << sentence << ": " << r.out;
}

// Sends one NP command behind the database's back.
void np_send(npc_cmd_t *cmd)
{
    // The handle is opened on the first call and shared by later ones; a failed opening is caught
    // by the assertion on each call.
    static npc_handle_t *np = npc_init();
    ASSERT_NE(np, nullptr);
    ASSERT_EQ(npc_call(np, 0, cmd, nullptr, 0), 0);
    // The command is released here, so callers pass a freshly made one and must not use it again.
    npc_cmdNFreeB(cmd);
}

constexpr const char *kAgree = "integrity: ok\nnp: ok\nregistry: ok\nlinktab: ok\n";

TEST(Tarncheck, PrintsWhatDiffers)
{
    ASSERT_EQ(run_program("tarninit", {}).status, 0);
    ASSERT_EQ(npsim_reset(), 0);
    // Shared by two rows: the difference made by the refused enabling is still there when the
    // phport row runs.
    const std::string enabled = "np: port 1: enabled is 0x1 in the database, 0x0 in the NP\n"
                                "np: 1 difference\n"
                                "registry: ok\nlinktab: ok\n";
    // The rows build on each other. Each one starts from the system its predecessor left, so their
    // order is part of the test.
    const struct {
        const char *what;
        std::function<void()> change;
        int status;
        std::string out;
    } rows[] = {
        {"a fresh database", [] {}, 0, kAgree},
        {"a port in all four", [] { config("create port 1 npport 1 portType ether"); }, 0, kAgree},
        {"the NP refused enabling",
         [] {
             // The fault must be set before the sentence runs. The sentence is still answered OK,
             // so the database holds the port as enabled while the NP does not.
             ASSERT_EQ(npsim_fault("enable_port", 2, NPSIM_FAULT_STATUS), 0);
             config("enable port 1");
         },
         1, "integrity: ok\n" + enabled},
        {"a phport marked without its port", mark_phport_3, 1,
         "integrity: invariant 11 (phport marks): phport 3 is marked 1, 0 ether ports are "
         "bound to it\n" + enabled},
        // The library says why on standard output, as in every program.
        {"no database", remove_database, 2,
         "libtarnfdb: open_descriptor shmget fail\nintegrity: the database cannot be read\n"},
    };
    // A fatal assertion inside a helper ends only that helper, so tarncheck is still run and
    // compared afterwards; the trace names the row for both failures.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        r.change();
        tarn::test::run_golden("tarncheck", {{{}, r.status, r.out, ""}});
    }
}

// Each row makes the NP, the registry or the link table drift from the
// database; tarncheck names the drift, --repair puts it right from the
// database, and tarncheck then finds everything in agreement.
TEST(Tarncheck, RepairsDriftFromTheDatabase)
{
    ASSERT_EQ(run_program("tarninit", {}).status, 0);
    ASSERT_EQ(npsim_reset(), 0);
    for (const char *s : {"create port 1 npport 1 portType ether", "create port 2 npport 2 portType ether",
                          "create port 101 npport 0 portType vif", "enable port 1", "create vlan office vid 10",
                          "add port 1 to vlan office tag off", "add port 101 to vlan office tag on",
                          "create stream 1/1 qostype wfq", "create queue 1/1/3",
                          "set port 101 link_depend port 1,2", "create vlan mgmt vid 4096",
                          "add port 2 to vlan mgmt tag off"})
        config(s);
    // Agreement is proved before any drift, so what the rows find later comes from their own
    // change.
    tarn::test::run_golden("tarncheck", {{{}, 0, kAgree, ""}});
    const struct {
        const char *what;
        std::function<void()> drift;
        std::string found; // the lines between the integrity line and the last
    } rows[] = {
        {"a port missing in the NP", [] { np_send(npc_mk_delete_port(tarnfdb_np_port(2))); },
         "np: port 2: not held by the NP\n"},
        {"a stream missing in the NP", [] { np_send(npc_mk_delete_stream(0)); },
         "np: stream 0: not held by the NP\n"},
        {"a registration lost, one changed, one stray",
         [] {
             // One case of each kind of registry drift: an entry removed, an entry given another
             // value (7 instead of 1) and an entry without an object. The report is expected in
             // its own order, not in the order of these calls.
             ASSERT_EQ(vigil_unregister("portvlan", "1/office"), 0);
             ASSERT_EQ(vigil_register("port", "2", 7), 0);
             ASSERT_EQ(vigil_register("queue", "1/1/4", -1), 0);
         },
         "registry: port 2: registered with 7, the database says 1\n"
         "registry: portvlan 1/office: not registered\n"
         "registry: queue 1/1/4: registered, not in the database\n"},
        {"link-table records lost and stray",
         [] {
             // Ports 1 and 101 are in the database and are expected first; port 5 is known to the
             // link table alone and comes last.
             ASSERT_EQ(linktab_rm_port_vlan(101, 2, 10), 0);
             ASSERT_EQ(linktab_disable_port(1, 1), 0);
             ASSERT_EQ(linktab_create_port(5, 1, 3), 0);
             ASSERT_EQ(linktab_set_port_linkdepend(101, 1, 0), 0);
         },
         "linktab: port 1: admin state 0, the database says 1\n"
         "linktab: port 101: VLAN 10 not held by the link table\n"
         "linktab: port 101: link dependency 1/0x0, the database says 2/0x3\n"
         "linktab: port 5: held by the link table only\n"},
        {"a port gone from the link table", [] { ASSERT_EQ(linktab_delete_port(1, 1), 0); },
         "linktab: port 1: not held by the link table\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        r.drift();
        // The plain run must only report. The repair run below has to find the same lines again,
        // which would fail if this one had changed anything.
        const auto check = run_program("tarncheck", {});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.out.find(r.found), std::string::npos) << check.out;
        const auto repair = run_program("tarncheck", {"--repair"});
        // A repair that succeeds exits with 0 although it found differences; only the plain check
        // answers 1 for them.
        EXPECT_EQ(repair.status, 0) << repair.out;
        EXPECT_NE(repair.out.find(r.found), std::string::npos) << repair.out;
        EXPECT_NE(repair.out.find("repaired\n"), std::string::npos) << repair.out;
        // A third run shows that the repair took effect, and it gives the next row a system in
        // full agreement to start from.
        tarn::test::run_golden("tarncheck", {{{}, 0, kAgree, ""}});
    }
}

TEST(Tarncheck, RefusesToRepairFromABrokenDatabase)
{
    ASSERT_EQ(run_program("tarninit", {}).status, 0);
    ASSERT_EQ(npsim_reset(), 0);
    mark_phport_3();
    // The refusal comes before any party is compared, so no np, registry or linktab line is
    // expected. An unknown option is a usage error with status 2, apart from the status 1 of a
    // broken invariant.
    tarn::test::run_golden("tarncheck",
                           {{{"--repair"},
                             1,
                             "integrity: invariant 11 (phport marks): phport 3 is marked 1, 0 ether ports are "
                             "bound to it\nrepair: refused, the database breaks an invariant\n",
                             ""},
                            {{"--fix"}, 2, "", "usage: tarncheck [--repair]\n"}});
}

} // namespace
