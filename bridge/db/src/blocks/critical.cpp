// The two critical sections (see sections.h).
#include <cerrno>
#include <cstdio>
#include <sys/ipc.h>
#include <sys/sem.h>

#include "blocks/journal.h"
#include "blocks/sections.h"
#include "tarnfdb.h"

namespace tarn::db {
namespace {

union semun_arg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

// Only the processes that may attach the segments (which carry no
// permission bits) may operate their semaphores: anyone else could hold a
// section for ever or release one that another process holds.
constexpr int kSemMode = 0600;

// Creates the semaphore with value 1, or opens it as it is when it exists.
void init_sem(key_t key)
{
    int id = semget(key, 1, IPC_CREAT | IPC_EXCL | kSemMode);
    if (id >= 0) {
        semun_arg arg{};
        arg.val = 1;
        if (semctl(id, 0, SETVAL, arg) < 0)
            puts("semctl failure");
        return;
    }
    if (errno == EEXIST) {
        if (semget(key, 1, IPC_CREAT | kSemMode) < 0)
            puts("semget failure");
        return;
    }
    puts("semget failure");
}

bool sem_step(key_t key, short delta)
{
    int id = semget(key, 1, IPC_CREAT);
    if (id < 0) {
        puts("semget failure");
        return false;
    }
    struct sembuf op{0, delta, SEM_UNDO};
    kill_point();
    int rc;
    do {
        rc = semop(id, &op, 1);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        puts(delta < 0 ? "semaphore get NG" : "semaphore release NG");
        return false;
    }
    return true;
}

} // namespace

void init_critical() { init_sem(TARNFDB_CONFIG_KEY); }
void init_critical_fdb() { init_sem(TARNFDB_FDB_KEY); }
bool begin_critical() { return sem_step(TARNFDB_CONFIG_KEY, -1); }
bool end_critical() { return sem_step(TARNFDB_CONFIG_KEY, +1); }
bool begin_critical_fdb() { return sem_step(TARNFDB_FDB_KEY, -1); }
bool end_critical_fdb() { return sem_step(TARNFDB_FDB_KEY, +1); }

SectionGuard::SectionGuard(Sections s, const Db &db)
{
    cfg_ = begin_critical();
    if (!cfg_)
        return;
    journal_bind(db.cfg, db.fdb, db.jnl);
    journal_restore(kJournalConfig);
    if (s == Sections::Both) {
        fdb_ = begin_critical_fdb();
        if (!fdb_)
            return;
        journal_restore(kJournalFdb);
        journal_arm(kJournalFdb);
    } else {
        // A holder of both sections died: its changes are in the FDB journal.
        if (journal_pending(kJournalFdb)) {
            if (!begin_critical_fdb())
                return;
            journal_restore(kJournalFdb);
            end_critical_fdb();
        }
        journal_arm(kJournalConfig);
    }
    ok_ = true;
}

SectionGuard::~SectionGuard()
{
    journal_commit();
    if (fdb_)
        end_critical_fdb();
    if (cfg_)
        end_critical();
}

} // namespace tarn::db
