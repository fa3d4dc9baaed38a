/*
 * A lock shared by the processes that attach one segment, kept in the
 * segment itself.
 *
 * It is a robust, process-shared mutex: taken and given back without a
 * system call while nobody waits for it. When its holder dies, the kernel
 * marks it, and the next taker goes on as if it had been given back, just as
 * SEM_UNDO gives back a semaphore.
 *
 * That needs the kernel to walk the dying process's robust list, and not
 * every process has one: under a user-mode emulator there is none, and a
 * mutex held by a dead process would stay taken for ever. There the lock is
 * semaphore 0 of the SysV set of the given key, taken with SEM_UNDO. Which of
 * the two a segment uses is decided under that semaphore by the first process
 * that takes the lock, and kept in the slot.
 *
 * The slot must be zero when the segment is made (as shmget makes it), and
 * nothing may clear or move it while the segment is in use.
 */
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace tarn {

/* The lock's place in a segment: 64 bytes on every target. */
struct SharedLockSlot {
    uint32_t kind;                      /* 0: the semaphore; 1: the mutex */
    uint32_t reserved;
    alignas(8) unsigned char mutex[56]; /* a pthread_mutex_t once kind is 1 */
};
static_assert(sizeof(SharedLockSlot) == 64);

/* A process's way to the locks of one semaphore key. */
class SharedLock {
public:
    explicit constexpr SharedLock(key_t semkey) : key_(semkey) {}
    SharedLock(const SharedLock &) = delete;
    SharedLock &operator=(const SharedLock &) = delete;

    /* What one taking of the lock holds, given back by release() or at the
     * latest by the destructor. */
    class Holder {
    public:
        Holder() = default;
        ~Holder() { release(); }
        Holder(const Holder &) = delete;
        Holder &operator=(const Holder &) = delete;

        /* Waits for the lock of `slot` and takes it; false when it cannot be
         * had (the semaphore set cannot be made or was removed). A process
         * must not take a lock it holds. */
        bool take(SharedLock &lock, SharedLockSlot &slot);
        void release();
        bool held() const { return mutex_ != nullptr || semid_ >= 0; }

    private:
        void *mutex_ = nullptr; /* the mutex held */
        int semid_ = -1;        /* the semaphore set held */
    };

private:
    int semid();

    key_t key_;
    int semid_ = -1;
};

/* Whether the kernel keeps a robust list for this process, so that the mutex
 * form can be used. */
bool robust_lists_kept();

} // namespace tarn
