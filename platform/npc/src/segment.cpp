// The simulated NP's segment and its semaphore.
//
// The segment is created by whoever comes first and initialised by the first
// process that takes the lock and finds it blank (magic, version or size not
// ours), so creation races between processes are harmless. A segment left by
// a build with a smaller layout is removed and created again.

#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include "sim.h"

namespace npsim {
namespace {

npsim_state_t *g_state;  // attached once per process; inherited by fork
int g_semid = -1;

// The lock is held while the semaphore's value is 1. A set is created with
// value 0, so it is free from the start and no process has to initialise it:
// there is no window in which an opener could find it half made.
int op(int semid, const struct sembuf *ops, size_t n)
{
    while (semop(semid, const_cast<struct sembuf *>(ops), n) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return 0;
}

int lock(int semid)
{
    const struct sembuf take[2] = {{0, 0, 0}, {0, 1, SEM_UNDO}};  // wait for free, take
    return op(semid, take, 2);
}

int unlock(int semid)
{
    const struct sembuf give = {0, -1, SEM_UNDO};
    return op(semid, &give, 1);
}

int semaphore()
{
    if (g_semid < 0)
        g_semid = semget(NPSIM_SHM_KEY, 1, IPC_CREAT | 0600);
    return g_semid;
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
    if (id < 0 || lock(id) < 0)
        return;
    semid_ = id;
    st_ = st;
    if (blank(*st_))
        state_reset(*st_);
}

Lock::~Lock()
{
    if (st_)
        unlock(semid_);
}

void state_reset(npsim_state_t &st)
{
    memset(&st, 0, sizeof st);
    st.magic = NPSIM_MAGIC;
    st.version = NPSIM_VERSION;
    st.size = sizeof st;
    fdb_reset(st.fdb);
    qos_reset(st.qos);
}

}  // namespace npsim
