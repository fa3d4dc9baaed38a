// The simulated NP's segment and its semaphore.
//
// The segment is created by whoever comes first and initialised by the first
// process that takes the lock and finds it blank (magic, version or size not
// ours), so creation races between processes are harmless. A segment left by
// a build with a smaller layout is removed and created again.

#include <cerrno>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include "sim.h"

namespace npsim {
namespace {

npsim_state_t *g_state;  // attached once per process; inherited by fork
int g_semid = -1;

union semun_arg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

int op(int semid, short delta, short flags)
{
    struct sembuf b = {0, delta, flags};
    while (semop(semid, &b, 1) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return 0;
}

// Creator: set the value to 1, then do one operation so that sem_otime tells
// openers that the semaphore is ready. Opener: wait for that.
int semaphore()
{
    if (g_semid >= 0)
        return g_semid;
    int id = semget(NPSIM_SHM_KEY, 1, IPC_CREAT | IPC_EXCL | 0600);
    if (id >= 0) {
        semun_arg a;
        a.val = 1;
        if (semctl(id, 0, SETVAL, a) < 0 || op(id, -1, SEM_UNDO) < 0 || op(id, 1, SEM_UNDO) < 0)
            return -1;
    } else if (errno == EEXIST) {
        id = semget(NPSIM_SHM_KEY, 1, 0600);
        if (id < 0)
            return -1;
        for (int tries = 0;; ++tries) {
            struct semid_ds ds;
            semun_arg a;
            a.buf = &ds;
            if (semctl(id, 0, IPC_STAT, a) < 0)
                return -1;
            if (ds.sem_otime != 0)
                break;
            if (tries > 1000000)
                return -1;
            sched_yield();
        }
    } else {
        return -1;
    }
    g_semid = id;
    return id;
}

bool blank(const npsim_state_t &st)
{
    return st.magic != NPSIM_MAGIC || st.version != NPSIM_VERSION || st.size != sizeof(npsim_state_t);
}

}  // namespace

npsim_state_t *segment()
{
    if (g_state)
        return g_state;
    int id = shmget(NPSIM_SHM_KEY, sizeof(npsim_state_t), IPC_CREAT | 0600);
    if (id < 0 && errno == EINVAL) {
        int old = shmget(NPSIM_SHM_KEY, 0, 0);
        if (old >= 0)
            shmctl(old, IPC_RMID, nullptr);
        id = shmget(NPSIM_SHM_KEY, sizeof(npsim_state_t), IPC_CREAT | 0600);
    }
    if (id < 0)
        return nullptr;
    void *p = shmat(id, nullptr, 0);
    if (p == reinterpret_cast<void *>(-1))
        return nullptr;
    g_state = static_cast<npsim_state_t *>(p);
    return g_state;
}

Lock::Lock()
{
    npsim_state_t *st = segment();
    if (!st)
        return;
    int id = semaphore();
    if (id < 0 || op(id, -1, SEM_UNDO) < 0)
        return;
    semid_ = id;
    st_ = st;
    if (blank(*st_))
        state_reset(*st_);
}

Lock::~Lock()
{
    if (st_)
        op(semid_, 1, SEM_UNDO);
}

void state_reset(npsim_state_t &st)
{
    memset(&st, 0, sizeof st);
    st.magic = NPSIM_MAGIC;
    st.version = NPSIM_VERSION;
    st.size = sizeof st;
    fdb_reset(st.fdb);
}

}  // namespace npsim
