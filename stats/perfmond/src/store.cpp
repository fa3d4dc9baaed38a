// Creating, laying out and removing perfmond's shared memory.

#include "store.h"

#include <cerrno>
#include <cstring>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include "layout.h"
#include "segments.h"

namespace perfmond {

using perfmon::kTypes;

namespace {

union SemArg {
    int val;
    struct semid_ds *buf;
};

// A leftover of this user's own that nobody else could have written.
bool own_leftover(const struct ipc_perm &p)
{
    return p.cuid == geteuid() && p.uid == geteuid() && (p.mode & 0002) == 0;
}

// Creates the segment of `key` exclusively, after removing this user's own
// leftover of an earlier run.
int make_shm(key_t key, uint32_t size)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int id = shmget(key, size, IPC_CREAT | IPC_EXCL | SMTNCE_SHM_MODE);
        if (id >= 0 || errno != EEXIST)
            return id;
        int old = shmget(key, 0, 0);
        struct shmid_ds ds;
        if (old < 0 || shmctl(old, IPC_STAT, &ds) != 0 || !own_leftover(ds.shm_perm) ||
            shmctl(old, IPC_RMID, nullptr) != 0) {
            errno = EEXIST;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

int make_sem(key_t key)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int id = semget(key, 1, IPC_CREAT | IPC_EXCL | SMTNCE_SHM_MODE);
        if (id >= 0 || errno != EEXIST)
            return id;
        int old = semget(key, 0, 0);
        struct semid_ds ds;
        SemArg arg;
        arg.buf = &ds;
        if (old < 0 || semctl(old, 0, IPC_STAT, arg) != 0 || !own_leftover(ds.sem_perm) ||
            semctl(old, 0, IPC_RMID) != 0) {
            errno = EEXIST;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool Store::create_one(int n, uint32_t size, CreateError &err)
{
    SegHandle &s = segs_[n];
    s.number = n;
    s.key = SMTNCE_SHM_KEY_BASE + n;
    s.size = size;
    err.segment = n;
    s.shmid = make_shm(s.key, size);
    if (s.shmid < 0) {
        err = {n, CreateStep::shmget, errno};
        return false;
    }
    void *at = shmat(s.shmid, nullptr, 0);
    if (at == reinterpret_cast<void *>(-1)) {
        err = {n, CreateStep::shmat, errno};
        return false;
    }
    s.addr = at;
    memset(at, 0, size);
    s.semid = make_sem(s.key);
    if (s.semid < 0) {
        err = {n, CreateStep::semget, errno};
        return false;
    }
    SemArg arg;
    arg.val = 1;
    if (semctl(s.semid, 0, SETVAL, arg) != 0) {
        err = {n, CreateStep::semctl, errno};
        return false;
    }
    return true;
}

bool Store::create(CreateError &err)
{
    if (!create_one(SMTNCE_DIRECTORY, SMTNCE_DIR_SIZE, err))
        return false;
    char *dir = static_cast<char *>(directory().addr);
    for (int m = 1; m <= SMTNCE_MTYPES; ++m) {
        smtnce_typedesc_t *d = desc(m);
        d->index = static_cast<uint32_t>(m - 1);
        d->clicks = kTypes[m - 1].clicks;
        d->slots = kTypes[m - 1].slots;
        d->interval = kTypes[m - 1].interval;
        const uint32_t off = perfmon::table_offset(m);
        memcpy(dir + SMTNCE_DIR_OFFSETS + 4 * (m - 1), &off, 4);
    }
    for (int m = 1; m <= SMTNCE_MTYPES; ++m) {
        if (!create_one(m - 1, perfmon::sample_seg_size(m), err))
            return false;
        smtnce_samplehdr_t *h = header(m);
        const unsigned clicks = kTypes[m - 1].clicks;
        h->clicks = static_cast<uint16_t>(clicks);
        h->current = 0;
        h->count = 0;
        h->ring = sizeof(smtnce_samplehdr_t);
        for (unsigned k = 0; k < clicks; ++k)
            ring(m, k)->block = 12 + clicks * 12 + k * kTypes[m - 1].slots * 20u;
    }
    return true;
}

void Store::remove(void (*report)(const char *step, int err, void *ctx), void *ctx)
{
    for (SegHandle &s : segs_) {
        if (s.addr && shmdt(s.addr) != 0)
            report("shmdt", errno, ctx);
        if (s.shmid >= 0 && shmctl(s.shmid, IPC_RMID, nullptr) != 0)
            report("shmctl", errno, ctx);
        if (s.semid >= 0 && semctl(s.semid, 0, IPC_RMID) != 0)
            report("semctl", errno, ctx);
        s = SegHandle{};
    }
}

smtnce_counter_t *Store::table(int m)
{
    return reinterpret_cast<smtnce_counter_t *>(base(SMTNCE_DIRECTORY) + perfmon::table_offset(m));
}

int lock(const SegHandle &s)
{
    return perfmon::sem_p(s.semid);
}

void unlock(const SegHandle &s)
{
    perfmon::sem_v(s.semid);
}

}  // namespace perfmond
