/*
 * Makes SysV objects from a forked child that has given up root, so the kernel records another
 * user as owner and creator. The child reports only through its exit status, and the objects
 * outlive it until remove_key or another removal. The ownership checks compare with the caller's
 * effective user, so call them from the process whose objects are expected.
 */
#include "squat.h"

#include <cstring>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarn::test {

namespace {

// Runs `make` in a child that acts as the squatter; true when it answers
// true.
template <class Make>
bool as_squatter(Make make)
{
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The group goes first, because after the user change the process lacks the privilege to
        // switch groups.
        if (setresgid(kSquatter, kSquatter, kSquatter) != 0 || setresuid(kSquatter, kSquatter, kSquatter) != 0)
            _exit(2);
        // _exit skips the exit handlers and the buffered output that the child copied from the
        // test process.
        _exit(make() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// semctl's fourth argument; the caller has to define this union itself.
union semun_arg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

}  // namespace

bool squat_segment(key_t key, std::size_t size, int mode, unsigned char fill)
{
    return as_squatter([&] {
        const int id = shmget(key, size, IPC_CREAT | IPC_EXCL | mode);
        if (id < 0)
            return false;
        // Attaching read-write needs both owner bits: with mode 0400 this fails, though the
        // segment already exists.
        void *p = shmat(id, nullptr, 0);
        if (p == reinterpret_cast<void *>(-1))
            return false;
        std::memset(p, fill, size);
        shmdt(p);
        return true;
    });
}

bool squat_semset(key_t key, int nsems, int mode, int value)
{
    return as_squatter([&] {
        const int id = semget(key, nsems, IPC_CREAT | IPC_EXCL | mode);
        if (id < 0)
            return false;
        for (int i = 0; i < nsems; ++i) {
            semun_arg arg{};
            arg.val = value;
            if (semctl(id, i, SETVAL, arg) != 0)
                return false;
        }
        return true;
    });
}

bool segment_is_own(key_t key)
{
    struct shmid_ds ds;
    const int id = shmget(key, 0, 0);
    // IPC_STAT needs read permission. The creator is checked too, since IPC_SET can change uid but
    // not cuid. Bit 02 is write for others: 0666 fails, 0660 passes.
    return id >= 0 && shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_perm.uid == geteuid() &&
           ds.shm_perm.cuid == geteuid() && (ds.shm_perm.mode & 02) == 0;
}

bool semset_is_own(key_t key)
{
    struct semid_ds ds;
    semun_arg arg{};
    arg.buf = &ds;
    const int id = semget(key, 0, 0);
    return id >= 0 && semctl(id, 0, IPC_STAT, arg) == 0 && ds.sem_perm.uid == geteuid() &&
           ds.sem_perm.cuid == geteuid() && (ds.sem_perm.mode & 02) == 0;
}

void remove_key(key_t key)
{
    const int shm = shmget(key, 0, 0);
    if (shm >= 0)
        shmctl(shm, IPC_RMID, nullptr);
    const int sem = semget(key, 0, 0);
    if (sem >= 0)
        semctl(sem, 0, IPC_RMID);
}

}  // namespace tarn::test
