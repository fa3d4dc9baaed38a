// SysV semaphore sets shared by the platform's locking libraries.
//
// Every semaphore of a set is free at 0 and every lock is taken with
// SEM_UNDO, so the kernel gives back what a process held when it dies. Linux
// creates a set with all its values at 0, so a new set is ready as created:
// there is no initialisation step that a second process could overtake (a
// SETALL after semget could wipe a lock taken in between).
#ifndef TARN_PLATFORM_SEMSET_HPP
#define TARN_PLATFORM_SEMSET_HPP

#include <cerrno>
#include <cstddef>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/types.h>

namespace tarn::semset {

// Opens the set of `nsems` semaphores with `key`, creating it when missing.
// Returns its id, or -1 (among others when a set with the key exists with
// fewer semaphores).
inline int open(key_t key, int nsems, int mode)
{
    if (nsems < 1)
        return -1;
    return semget(key, nsems, IPC_CREAT | mode);
}

// Runs the operations atomically, again after an interrupting signal.
// Returns 0, or -1 with errno set (EAGAIN for a refused IPC_NOWAIT step).
inline int op(int id, struct sembuf *ops, std::size_t n)
{
    for (;;) {
        if (semop(id, ops, n) == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

}  // namespace tarn::semset

#endif
