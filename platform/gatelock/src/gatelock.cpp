// libgatelock: a read/write lock on a SysV semaphore set of two.
//
//   semaphore 0  writer: 1 while a writer holds the lock, else 0
//   semaphore 1  readers: the number of readers holding the lock
//
// A reader waits for no writer and adds itself; a writer waits for no writer
// and no reader and sets the writer semaphore, all in one atomic semop. Every
// step is taken with SEM_UNDO so the kernel takes back a dead holder's share.
// Unlocks never wait: releasing a lock that is not held fails at once.
// The library defines sem_open under its own name (see gatelock.h).
#define GATELOCK_BUILD
#include "gatelock.h"

#include "tarn/export.h"
#include "tarn/sysv.h"

#include <cerrno>

namespace {

constexpr int kSems = 2;
constexpr unsigned short kWriter = 0;
constexpr unsigned short kReaders = 1;
constexpr int kMode = 0600;

// 0 done, 1 busy (only with IPC_NOWAIT), -1 failure.
int run(int semid, struct sembuf *ops, std::size_t n)
{
    if (semid < 0)
        return -1;
    if (tarn::sysv::semop_retry(semid, ops, n) == 0)
        return 0;
    return errno == EAGAIN ? 1 : -1;
}

int rd_lock(int semid, short flags)
{
    struct sembuf ops[2] = {
        {kWriter, 0, flags},
        {kReaders, 1, static_cast<short>(SEM_UNDO | flags)},
    };
    return run(semid, ops, 2);
}

int wt_lock(int semid, short flags)
{
    struct sembuf ops[3] = {
        {kWriter, 0, flags},
        {kReaders, 0, flags},
        {kWriter, 1, static_cast<short>(SEM_UNDO | flags)},
    };
    return run(semid, ops, 3);
}

int release(int semid, unsigned short sem)
{
    struct sembuf ops[1] = {{sem, -1, SEM_UNDO | IPC_NOWAIT}};
    return run(semid, ops, 1) == 0 ? 0 : -1;
}

}  // namespace

TARN_EXPORT int sem_open(int key)
{
    return tarn::sysv::open_semset(static_cast<key_t>(key), kSems, kMode);
}

TARN_EXPORT int gatelock_sem_create(int key)
{
    return tarn::sysv::create_or_open_semset(static_cast<key_t>(key), kSems, kMode, tarn::sysv::Foreign::replace).id;
}

// The name the header binds sem_open(int) to (see gatelock.h).
TARN_EXPORT int gatelock_sem_open(int key) __attribute__((alias("sem_open")));

TARN_EXPORT int sem_rd_lock(int semid)
{
    return rd_lock(semid, 0) == 0 ? 0 : -1;
}

TARN_EXPORT int sem_rd_unlock(int semid)
{
    return release(semid, kReaders);
}

TARN_EXPORT int sem_wt_lock(int semid)
{
    return wt_lock(semid, 0) == 0 ? 0 : -1;
}

TARN_EXPORT int sem_wt_unlock(int semid)
{
    return release(semid, kWriter);
}

TARN_EXPORT int sem_rd_trylock(int semid)
{
    return rd_lock(semid, IPC_NOWAIT);
}

TARN_EXPORT int sem_wt_trylock(int semid)
{
    return wt_lock(semid, IPC_NOWAIT);
}
