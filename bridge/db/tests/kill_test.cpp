// Operations killed at every point inside their sections: each journal
// append and each semaphore operation. After a kill the next operation must
// start at once, the integrity walker must accept the database, and the
// database must be byte for byte as before the operation (or as after it,
// when the kill came after the section's journal was emptied).
//
// The test samples the kill points; TARN_KILL_ALL=1 sweeps every one
// (scripts/kill-sweep).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "blocks/journal.h"
#include "fixture.h"
#include "tarnfdb_vlan.h"

using namespace tarn::db;
using tarn::test::DbTest;

namespace {

// Both segments and the simulated NP, copied.
struct Image {
    std::vector<uint8_t> cfg, fdb, np;
};

class KillTest : public DbTest {
protected:
    Image take()
    {
        const auto *np = npsim_state();
        const auto *n = reinterpret_cast<const uint8_t *>(np);
        return {{db().cfg, db().cfg + cfg_bytes()},
                {db().fdb, db().fdb + fdb_bytes()},
                {n, n + np->size}};
    }
    // Back to an image; the segments are copied only when they differ.
    void put(const Image &im)
    {
        if (!holds(im)) {
            memcpy(db().cfg, im.cfg.data(), im.cfg.size());
            memcpy(db().fdb, im.fdb.data(), im.fdb.size());
        }
        memcpy(const_cast<npsim_state_t *>(npsim_state()), im.np.data(), im.np.size());
    }
    // Whether the segments hold the image's bytes.
    bool holds(const Image &im)
    {
        return memcmp(db().cfg, im.cfg.data(), im.cfg.size()) == 0 &&
               memcmp(db().fdb, im.fdb.data(), im.fdb.size()) == 0;
    }
    size_t cfg_bytes()
    {
        const Header &h = db().hdr();
        return config_bytes(h.cap_port, h.cap_vlan, h.cap_fil);
    }
    size_t fdb_bytes() { return size_t(db().hdr().cap_fil) * sizeof(FilRec); }

    // Runs op in a child killed at point k (0: never); the child's exit
    // status, and through `points` the points it passed when it finished.
    int in_child(uint32_t k, const std::function<int()> &op, uint32_t *points = nullptr)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return -1;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            set_kill_at(k);
            const int rc = op();
            const uint32_t n = kill_points();
            (void)!write(fds[1], &n, sizeof n);
            _exit(rc == 0 ? 0 : 1);
        }
        close(fds[1]);
        uint32_t n = 0;
        if (read(fds[0], &n, sizeof n) == sizeof n && points)
            *points = n;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    // Runs one operation to completion, then from its starting state once
    // per sampled kill point; leaves the completed state. Counts what it did.
    void sweep(const char *what, const std::function<int()> &op)
    {
        SCOPED_TRACE(what);
        const Image before = take();
        uint32_t n = 0;
        const int done = in_child(0, op, &n);
        ASSERT_TRUE(WIFEXITED(done) && WEXITSTATUS(done) == 0) << "the operation itself failed";
        const Image after = take();
        ops++;
        const bool all = getenv("TARN_KILL_ALL") != nullptr;
        for (uint32_t k = 1; k <= n; k++) {
            if (!all && !(k <= 2 || k + 2 > n || k % 11 == 0))
                continue;
            put(before);
            const int st = in_child(k, op);
            ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << "not killed at " << k;
            kills++;
            // The next process in takes the configuration section only (a
            // summary); it must undo a holder of both sections too.
            alarm(20); // a section still held would hang here
            unsigned summary[4];
            const bool entered = tarnfdb_get_summary(summary) == 0;
            alarm(0);
            const bool whole = holds(before) || holds(after);
            const std::string verdict = integrity();
            if (!entered || !verdict.empty() || !whole) {
                failures++;
                ADD_FAILURE() << "killed at " << k << " of " << n << ": "
                              << (!entered ? "no summary"
                                  : !whole ? "neither before nor after"
                                           : verdict);
            }
        }
        put(after);
    }

    void TearDown() override
    {
        np_may_differ = true;
        printf("kill sweep: %u operations, %u kill points, %u failures\n", ops, kills, failures);
        DbTest::TearDown();
    }

    uint32_t ops = 0, kills = 0, failures = 0;
};

uint32_t err;

TEST_F(KillTest, PortAndVlanOperationsSurviveAKillAtAnyPoint)
{
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint8_t mac2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
    const struct {
        const char *what;
        std::function<int()> op;
    } steps[] = {
        {"create ether port", [] { return tarnfdb_create_port(3, 3, TARNFDB_PT_ETHER, &err); }},
        {"create vif port", [] { return tarnfdb_create_port(101, 0, TARNFDB_PT_VIF, &err); }},
        {"add local entry", [&] { return tarnfdb_create_lfil(3, mac, 0, 2, &err); }},
        {"create VLAN", [] {
             int vid = 10;
             return tarnfdb_create_vlan("ten", &vid, &err);
         }},
        {"add untagged member", [] { return tarnfdb_add_port_to_vlan(10, 3, 0, 0x8100, 0, 0, &err); }},
        {"add static entry", [&] { return tarnfdb_create_sfil(10, mac, 3, 0, 2, &err); }},
        {"add second static entry", [&] { return tarnfdb_create_sfil(10, mac2, 3, 0, 2, &err); }},
        {"delete static entry", [&] { return tarnfdb_delete_sfil(10, mac2, 2, &err); }},
        {"limit user entries", [] { return tarnfdb_set_fdb_userarea(100, &err); }},
        {"add tagged member", [] { return tarnfdb_add_port_to_vlan(10, 101, 1, 0x8100, 0, 0, &err); }},
        {"remove tagged member", [] { return tarnfdb_rem_port_from_vlan(10, 101, &err); }},
        {"remove untagged member", [] { return tarnfdb_rem_port_from_vlan(10, 3, &err); }},
        {"create protocol group", [] { return tarnfdb_create_protgroup(2, &err); }},
        {"add EtherType", [] { return tarnfdb_add_prot_to_group(0x0800, 2, &err); }},
        {"add protocol member", [] { return tarnfdb_add_port_to_vlan(10, 3, 0, 0x8100, 1, 2, &err); }},
        {"remove protocol member", [] { return tarnfdb_rem_port_from_vlan(10, 3, &err); }},
        {"remove EtherType", [] { return tarnfdb_remove_prot_from_group(0x0800, 2, &err); }},
        {"delete protocol group", [] { return tarnfdb_delete_protgroup(2, &err); }},
        {"delete VLAN", [] { return tarnfdb_delete_vlan(10, &err); }},
        {"delete vif port", [] { return tarnfdb_delete_port(101, &err); }},
        {"delete ether port", [] { return tarnfdb_delete_port(3, &err); }},
    };
    for (const auto &s : steps)
        sweep(s.what, s.op);
}

} // namespace
