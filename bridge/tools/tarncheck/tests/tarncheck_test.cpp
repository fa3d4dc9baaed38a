// tarncheck end to end: each row changes the system, then the program's
// exit status and exact output are checked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "blocks/tables.h"
#include "npsim.h"
#include "support/golden.h"
#include "tarnfdb.h"

namespace {

using tarn::test::run_program;

// Sets phport 3's in-use mark behind the library's back.
void mark_phport_3()
{
    void *cfg = shmat(shmget(TARNFDB_CONFIG_KEY, 0, 0), nullptr, 0);
    ASSERT_NE(cfg, reinterpret_cast<void *>(-1));
    tarn::db::lookup_phport(static_cast<uint8_t *>(cfg), 3)->inuse = 1;
    shmdt(cfg);
}

void remove_database()
{
    for (key_t key : {TARNFDB_CONFIG_KEY, TARNFDB_FDB_KEY})
        ASSERT_EQ(shmctl(shmget(key, 0, 0), IPC_RMID, nullptr), 0);
}

TEST(Tarncheck, PrintsWhatDiffers)
{
    ASSERT_EQ(run_program("tarninit", {}).status, 0);
    ASSERT_EQ(npsim_reset(), 0);
    const std::string enabled = "np: port 1: enabled is 0x1 in the database, 0x0 in the NP\n"
                                "np: 1 difference\n";
    const struct {
        const char *what;
        std::function<void()> change;
        int status;
        std::string out;
    } rows[] = {
        {"a fresh database", [] {}, 0, "integrity: ok\nnp: ok\n"},
        {"a port in both",
         [] {
             uint32_t err;
             ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
         },
         0, "integrity: ok\nnp: ok\n"},
        {"the NP refused enabling",
         [] {
             uint32_t err;
             ASSERT_EQ(npsim_fault("enable_port", 2, NPSIM_FAULT_STATUS), 0);
             ASSERT_EQ(tarnfdb_enable_port(1, &err), 0);
         },
         1, "integrity: ok\n" + enabled},
        {"a phport marked without its port", mark_phport_3, 1,
         "integrity: invariant 11 (phport marks): phport 3 is marked 1, 0 ether ports are "
         "bound to it\n" + enabled},
        // The library says why on standard output, as in every program.
        {"no database", remove_database, 2,
         "libtarnfdb: open_descriptor shmget fail\nintegrity: the database cannot be read\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        r.change();
        tarn::test::run_golden("tarncheck", {{{}, r.status, r.out, ""}});
    }
}

} // namespace
