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

// Builds the segments in order, the directory first and then one sample segment for each type, and
// tears them down again. create_one records each id and address in its SegHandle as soon as it has
// it, so after a failure at any step remove finds what was made. Later access goes through the
// addresses kept there, with lock and unlock working on the semaphore of the same handle.
union SemArg {
    int val;
    struct semid_ds *buf;
};

}  // namespace

bool Store::create_one(int n, uint32_t size, CreateError &err)
{
    SegHandle &s = segs_[n];
    s.number = n;
    s.key = SMTNCE_SHM_KEY_BASE + n;
    s.size = size;
    err.segment = n;
    s.shmid = perfmon::create_exclusive_shm(s.key, size, SMTNCE_SHM_MODE);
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
    s.semid = perfmon::create_exclusive_sem(s.key, SMTNCE_SHM_MODE);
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
        // A block holds one 20-byte sample for each slot, and the blocks follow the 12-byte header
        // and the 12-byte ring entries. With 7 clicks and 512 slots, block 0 starts at 12 + 84 =
        // 96 and block 1 at 96 + 10240 = 10336.
        for (unsigned k = 0; k < clicks; ++k)
            ring(m, k)->block = 12 + clicks * 12 + k * kTypes[m - 1].slots * 20u;
    }
    return true;
}

void Store::remove(void (*report)(const char *step, int err, void *ctx), void *ctx)
{
    // Each resource is tested by itself, so a segment that was created but not attached is still
    // removed, and one failing step does not stop the others.
    for (SegHandle &s : segs_) {
        if (s.addr && shmdt(s.addr) != 0)
            report("shmdt", errno, ctx);
        if (s.shmid >= 0 && shmctl(s.shmid, IPC_RMID, nullptr) != 0)
            report("shmctl", errno, ctx);
        if (s.semid >= 0 && semctl(s.semid, 0, IPC_RMID) != 0)
            report("semctl", errno, ctx);
        // Back to null and -1, so a second call finds nothing to remove.
        s = SegHandle{};
    }
}

smtnce_counter_t *Store::table(int m)
{
    return reinterpret_cast<smtnce_counter_t *>(base(SMTNCE_DIRECTORY) + perfmon::table_offset(m));
}

// Locked takes 0 as success and any other result as not held.
int lock(const SegHandle &s)
{
    return perfmon::sem_p(s.semid);
}

void unlock(const SegHandle &s)
{
    perfmon::sem_v(s.semid);
}

}  // namespace perfmond
