#include "tarn/sysv.h"

#include <cerrno>
#include <sys/shm.h>

namespace tarn::sysv {

namespace {

bool big_enough(int id, std::size_t size)
{
    struct shmid_ds ds;
    if (shmctl(id, IPC_STAT, &ds) != 0)
        return false;
    if (ds.shm_segsz < size) {
        errno = EINVAL;
        return false;
    }
    return true;
}

void *shmat_rw(int id)
{
    void *at = shmat(id, nullptr, 0);
    return at == reinterpret_cast<void *>(-1) ? nullptr : at;
}

} // namespace

Segment create_or_open(key_t key, std::size_t size, int mode)
{
    Segment s;
    s.id = shmget(key, size, IPC_CREAT | IPC_EXCL | mode);
    if (s.id >= 0) {
        s.created = true;
        return s;
    }
    if (errno != EEXIST)
        return s;
    s.id = open_existing(key, size);
    return s;
}

int open_existing(key_t key, std::size_t size)
{
    // The kernel refuses, with EINVAL, a size above the segment's.
    return shmget(key, size, 0);
}

void *attach(int id, std::size_t size)
{
    return id < 0 || !big_enough(id, size) ? nullptr : shmat_rw(id);
}

void *attach_existing(key_t key, std::size_t size)
{
    // An id names one segment: a segment made anew under the key since has
    // another, and shmat refuses the old one once it is gone.
    const int id = open_existing(key, size);
    return id < 0 ? nullptr : shmat_rw(id);
}

int detach(const void *at)
{
    return at != nullptr && shmdt(at) == 0 ? 0 : -1;
}

int open_semset(key_t key, int nsems, int mode)
{
    if (nsems < 1)
        return -1;
    return semget(key, nsems, IPC_CREAT | mode);
}

int semop_retry(int id, struct sembuf *ops, std::size_t n)
{
    for (;;) {
        if (semop(id, ops, n) == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

bool take(int semid, unsigned short num)
{
    if (semid < 0)
        return false;
    struct sembuf ops[2] = {{num, 0, 0}, {num, 1, SEM_UNDO}};
    return semop_retry(semid, ops, 2) == 0;
}

void give(int semid, unsigned short num)
{
    struct sembuf ops[1] = {{num, -1, SEM_UNDO | IPC_NOWAIT}};
    semop_retry(semid, ops, 1);
}

SemGuard::SemGuard(int semid, unsigned short num) : semid_(semid), num_(num), held_(take(semid, num)) {}

SemGuard::~SemGuard()
{
    if (held_)
        give(semid_, num_);
}

} // namespace tarn::sysv
