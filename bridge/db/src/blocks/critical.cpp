// The two critical sections (see sections.h).
#include <cerrno>
#include <cstdio>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <pthread.h>

#include "blocks/journal.h"
#include "blocks/sections.h"
#include "tarnfdb.h"
#include "tarn/sysv.h"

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

// Creates the semaphore with value 1, or opens it as it is when it is the
// system's own; one another user made first is removed and made afresh
// (tarn/sysv.h), so no section ever waits on a foreign semaphore.
void init_sem(key_t key)
{
    const sysv::SemSet set = sysv::create_or_open_semset(key, 1, kSemMode, sysv::Foreign::replace);
    if (set.id < 0) {
        puts("semget failure");
        return;
    }
    if (set.created) {
        semun_arg arg{};
        arg.val = 1;
        if (semctl(set.id, 0, SETVAL, arg) < 0)
            puts("semctl failure");
    }
}

// A section's semaphore as this process last found it. The id is kept
// between operations; a semaphore removed since shows on the next entry
// (EINVAL or EIDRM), which then looks the key up again.
struct Sem {
    key_t key;
    int id = -1;
};

Sem g_config{TARNFDB_CONFIG_KEY};
Sem g_fdb{TARNFDB_FDB_KEY};

// The open sentence of this process and which sections it holds so far.
struct Sentence {
    bool on = false;
    bool cfg = false;
    bool fdb = false;
    bool open() const { return on; }
};

Sentence g_sentence;

// A child of fork is outside its parent's sentence: it holds none of the
// parent's sections, as SEM_UNDO adjustments are not inherited.
void leave_sentence_in_child() { g_sentence = Sentence{}; }

int step(int id, short delta)
{
    struct sembuf op{0, delta, SEM_UNDO};
    kill_point();
    int rc;
    do {
        rc = semop(id, &op, 1);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// Entering never creates the semaphore: one created here would start at 0
// and hold every process for ever. A missing one, or one that is not the
// system's own (never waited on), is a semget failure; tarninit creates it
// again.
bool enter(Sem &s)
{
    for (int look = 0; look < 2; look++) {
        if (s.id < 0 || look > 0) {
            s.id = sysv::open_existing_semset(s.key, 1);
            if (s.id < 0) {
                puts("semget failure");
                return false;
            }
        }
        if (step(s.id, -1) == 0)
            return true;
        if (errno != EINVAL && errno != EIDRM)
            break;
    }
    puts("semaphore get NG");
    return false;
}

// Leaving gives back the semaphore that was taken, never another one of the
// same key.
bool leave(Sem &s)
{
    if (s.id >= 0 && step(s.id, +1) == 0)
        return true;
    puts("semaphore release NG");
    return false;
}

} // namespace

void init_critical() { init_sem(TARNFDB_CONFIG_KEY); }
void init_critical_fdb() { init_sem(TARNFDB_FDB_KEY); }
bool begin_critical() { return enter(g_config); }
bool end_critical() { return leave(g_config); }
bool begin_critical_fdb() { return enter(g_fdb); }
bool end_critical_fdb() { return leave(g_fdb); }

bool SectionGuard::join(Sections s)
{
    if (s == Sections::Both && !g_sentence.fdb) {
        if (!begin_critical_fdb())
            return false;
        g_sentence.fdb = true;
    }
    return true;
}

SectionGuard::SectionGuard(Sections s, const Db &db)
{
    if (g_sentence.open() && g_sentence.cfg) {
        ok_ = join(s);
        return;
    }
    cfg_ = begin_critical();
    if (!cfg_)
        return;
    journal_bind(db.cfg, db.cfg_bytes(), db.fdb, db.fdb_bytes(), db.jnl);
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
    if (g_sentence.open()) {
        // The sentence keeps what this guard took, and its journal.
        g_sentence.cfg = cfg_;
        g_sentence.fdb = fdb_;
        cfg_ = fdb_ = false;
    }
}

SectionGuard::~SectionGuard()
{
    if (!cfg_)
        return; // joined a sentence, or entered nothing
    journal_commit();
    if (fdb_)
        end_critical_fdb();
    end_critical();
}

// A holder of the configuration section alone journals into the
// configuration journal even after it took the FDB section as well: every
// process that changes the FDB segment holds the configuration section, so
// the next entrant, holding that section, may put FDB bytes back too.
void begin_sentence()
{
    static const int fork_rule = pthread_atfork(nullptr, nullptr, leave_sentence_in_child);
    (void)fork_rule;
    if (g_sentence.open())
        return;
    g_sentence = Sentence{true, false, false};
}

bool sentence_holds_sections() { return g_sentence.open() && g_sentence.cfg; }

void end_sentence()
{
    if (!g_sentence.open())
        return;
    if (g_sentence.cfg) {
        journal_commit();
        if (g_sentence.fdb)
            end_critical_fdb();
        end_critical();
    }
    g_sentence = Sentence{};
}

} // namespace tarn::db
