#include "tarn/sysv.h"

#include <cerrno>
#include <sys/shm.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace tarn::sysv {

namespace {

// How often a create call goes round when the key's object vanishes or is
// made anew between its steps (another process removing or replacing it).
constexpr int kRounds = 4;

union semun_arg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

// Mode bits no object of the system ever has: write (for a set: alter)
// access for others.
constexpr int kOthersWrite = S_IWOTH;

bool own(const struct ipc_perm &perm)
{
    const uid_t me = geteuid();
    if (perm.uid != me || perm.cuid != me || (perm.mode & kOthersWrite) != 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

void log_foreign(const char *what, key_t key, const struct ipc_perm &perm, bool replaced)
{
    syslog(LOG_WARNING, "%s key 0x%08x: owner %u, creator %u, mode %03o: not this user's own%s",
           what, static_cast<unsigned>(key), static_cast<unsigned>(perm.uid),
           static_cast<unsigned>(perm.cuid), static_cast<unsigned>(perm.mode & 0777),
           replaced ? "; removed and created afresh" : "; refused");
}

// An object the caller may not even look at is another user's.
void log_unreadable(const char *what, key_t key)
{
    syslog(LOG_WARNING, "%s key 0x%08x: not this user's own; refused", what, static_cast<unsigned>(key));
    errno = EACCES;
}

// The segment's state, or false (errno from the kernel).
bool stat_segment(int id, struct shmid_ds &ds)
{
    return id >= 0 && shmctl(id, IPC_STAT, &ds) == 0;
}

bool stat_semset(int id, struct semid_ds &ds)
{
    semun_arg arg{};
    arg.buf = &ds;
    return id >= 0 && semctl(id, 0, IPC_STAT, arg) == 0;
}

void *shmat_as(int id, bool read_only)
{
    void *at = shmat(id, nullptr, read_only ? SHM_RDONLY : 0);
    return at == reinterpret_cast<void *>(-1) ? nullptr : at;
}

// The existing object of `key` judged: its id when it is the caller's own
// and big enough, -1 otherwise (errno ENOENT, EACCES or EINVAL). A foreign
// one is logged unless it is to be replaced (the caller logs that).
template <class Ds>
int judge(key_t key, int id, bool (*stat)(int, Ds &), const struct ipc_perm Ds::*perm,
          bool (*fits)(const Ds &, std::size_t), std::size_t need, const char *what, bool log)
{
    Ds ds;
    if (!stat(id, ds))
        return -1;
    if (!own(ds.*perm)) {
        if (log)
            log_foreign(what, key, ds.*perm, false);
        errno = EACCES;
        return -1;
    }
    if (!fits(ds, need)) {
        errno = EINVAL;
        return -1;
    }
    return id;
}

bool segment_fits(const struct shmid_ds &ds, std::size_t size) { return ds.shm_segsz >= size; }
bool semset_fits(const struct semid_ds &ds, std::size_t n) { return ds.sem_nsems >= n; }

constexpr const char *kShm = "SysV shared memory";
constexpr const char *kSem = "SysV semaphore set";

int judge_segment(key_t key, int id, std::size_t size, bool log)
{
    return judge<struct shmid_ds>(key, id, stat_segment, &shmid_ds::shm_perm, segment_fits, size, kShm, log);
}

int judge_semset(key_t key, int id, int nsems, bool log)
{
    return judge<struct semid_ds>(key, id, stat_semset, &semid_ds::sem_perm, semset_fits,
                                  static_cast<std::size_t>(nsems), kSem, log);
}

// Removes what judge() refused, for a Foreign::replace caller; false when
// it cannot (not the caller's to remove, say).
bool remove_refused(key_t key, int id, bool segment)
{
    if (segment) {
        struct shmid_ds ds;
        if (stat_segment(id, ds) && !own(ds.shm_perm))
            log_foreign(kShm, key, ds.shm_perm, true);
        return shmctl(id, IPC_RMID, nullptr) == 0 || errno == EINVAL || errno == EIDRM;
    }
    struct semid_ds ds;
    if (stat_semset(id, ds) && !own(ds.sem_perm))
        log_foreign(kSem, key, ds.sem_perm, true);
    return semctl(id, 0, IPC_RMID) == 0 || errno == EINVAL || errno == EIDRM;
}

} // namespace

bool trusted_segment(int id, std::size_t size)
{
    struct shmid_ds ds;
    if (!stat_segment(id, ds))
        return false;
    if (!own(ds.shm_perm))
        return false;
    if (ds.shm_segsz < size) {
        errno = EINVAL;
        return false;
    }
    return true;
}

bool trusted_semset(int id, int nsems)
{
    struct semid_ds ds;
    if (!stat_semset(id, ds))
        return false;
    if (!own(ds.sem_perm))
        return false;
    if (nsems < 0 || ds.sem_nsems < static_cast<unsigned long>(nsems)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

Segment create_or_open(key_t key, std::size_t size, int mode, Foreign foreign)
{
    Segment s;
    for (int round = 0; round < kRounds; ++round) {
        s.id = shmget(key, size, IPC_CREAT | IPC_EXCL | (mode & 0777 & ~kOthersWrite));
        if (s.id >= 0) {
            s.created = true;
            return s;
        }
        if (errno != EEXIST)
            return s;
        const int id = shmget(key, 0, 0);
        if (id < 0) {
            if (errno == ENOENT || errno == EIDRM)
                continue; // removed in between: create it again
            if (errno == EACCES)
                log_unreadable(kShm, key);
            return s;
        }
        s.id = judge_segment(key, id, size, foreign == Foreign::refuse);
        if (s.id >= 0 || foreign == Foreign::refuse)
            return s;
        if (!remove_refused(key, id, true))
            return s;
    }
    s.id = -1;
    errno = EEXIST;
    return s;
}

int open_existing(key_t key, std::size_t size)
{
    const int id = shmget(key, 0, 0);
    if (id < 0 && errno == EACCES)
        log_unreadable(kShm, key);
    return id < 0 ? -1 : judge_segment(key, id, size, true);
}

void *attach(int id, std::size_t size, bool read_only)
{
    return trusted_segment(id, size) ? shmat_as(id, read_only) : nullptr;
}

void *attach_existing(key_t key, std::size_t size)
{
    // An id names one segment: a segment made anew under the key since has
    // another, and shmat refuses the old one once it is gone.
    const int id = open_existing(key, size);
    return id < 0 ? nullptr : shmat_as(id, false);
}

int detach(const void *at)
{
    return at != nullptr && shmdt(at) == 0 ? 0 : -1;
}

int remove_segment(key_t key)
{
    const int id = shmget(key, 0, 0);
    if (id < 0)
        return -1;
    return shmctl(id, IPC_RMID, nullptr) == 0 ? 0 : -1;
}

SemSet create_or_open_semset(key_t key, int nsems, int mode, Foreign foreign)
{
    SemSet s;
    if (nsems < 1) {
        errno = EINVAL;
        return s;
    }
    for (int round = 0; round < kRounds; ++round) {
        s.id = semget(key, nsems, IPC_CREAT | IPC_EXCL | (mode & 0777 & ~kOthersWrite));
        if (s.id >= 0) {
            s.created = true;
            return s;
        }
        if (errno != EEXIST)
            return s;
        const int id = semget(key, 0, 0);
        if (id < 0) {
            if (errno == ENOENT || errno == EIDRM)
                continue;
            if (errno == EACCES)
                log_unreadable(kSem, key);
            return s;
        }
        s.id = judge_semset(key, id, nsems, foreign == Foreign::refuse);
        if (s.id >= 0 || foreign == Foreign::refuse)
            return s;
        if (!remove_refused(key, id, false))
            return s;
    }
    s.id = -1;
    errno = EEXIST;
    return s;
}

int open_semset(key_t key, int nsems, int mode)
{
    return create_or_open_semset(key, nsems, mode).id;
}

int open_existing_semset(key_t key, int nsems)
{
    const int id = semget(key, 0, 0);
    if (id < 0 && errno == EACCES)
        log_unreadable(kSem, key);
    return id < 0 ? -1 : judge_semset(key, id, nsems, true);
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
