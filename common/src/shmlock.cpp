#include "tarn/shmlock.h"

#include "tarn/sysv.h"

#include <cerrno>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarn {

namespace {

constexpr uint32_t kSharedMutex = 1;
constexpr int kSemMode = 0600;

static_assert(sizeof(pthread_mutex_t) <= sizeof(SharedLockSlot::mutex));
static_assert(alignof(pthread_mutex_t) <= 8);

pthread_mutex_t *mutex_of(SharedLockSlot &slot)
{
    return reinterpret_cast<pthread_mutex_t *>(slot.mutex);
}

/* Takes the mutex; a holder that died leaves it marked, and the state it
 * guarded is taken over as it stands. */
bool take_mutex(SharedLockSlot &slot)
{
    pthread_mutex_t *m = mutex_of(slot);
    int rc = pthread_mutex_lock(m);
    if (rc == EOWNERDEAD)
        rc = pthread_mutex_consistent(m);
    return rc == 0;
}

/* Makes the slot a mutex and takes it; 0 or an error number. */
int make_mutex(SharedLockSlot &slot)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    int rc = pthread_mutex_init(mutex_of(slot), &attr);
    pthread_mutexattr_destroy(&attr);
    return rc == 0 ? pthread_mutex_lock(mutex_of(slot)) : rc;
}

} // namespace

bool robust_lists_kept()
{
    static int kept = -1;
    if (kept < 0) {
        struct robust_list_head *head = nullptr;
        size_t len = 0;
        kept = syscall(SYS_get_robust_list, 0, &head, &len) == 0 && head != nullptr;
    }
    return kept == 1;
}

int SharedLock::semid()
{
    if (semid_ < 0)
        semid_ = sysv::open_semset(key_, 1, kSemMode);
    return semid_;
}

bool SharedLock::Holder::take(SharedLock &lock, SharedLockSlot &slot)
{
    if (held())
        return false;
    if (__atomic_load_n(&slot.kind, __ATOMIC_ACQUIRE) != kSharedMutex) {
        const int id = lock.semid();
        if (id < 0 || !sysv::take(id, 0)) {
            lock.semid_ = -1; // a removed set is made again by the next taker
            return false;
        }
        if (__atomic_load_n(&slot.kind, __ATOMIC_RELAXED) != kSharedMutex) {
            if (!robust_lists_kept() || make_mutex(slot) != 0) {
                semid_ = id;
                return true;
            }
            // Published while this process holds the mutex and before it
            // gives the semaphore back: whoever waits on the semaphore, or
            // comes later, then waits on the mutex.
            __atomic_store_n(&slot.kind, kSharedMutex, __ATOMIC_RELEASE);
            sysv::give(id, 0);
            mutex_ = mutex_of(slot);
            return true;
        }
        // Another process made the mutex while this one waited.
        sysv::give(id, 0);
    }
    if (!take_mutex(slot))
        return false;
    mutex_ = mutex_of(slot);
    return true;
}

void SharedLock::Holder::release()
{
    if (mutex_ != nullptr)
        pthread_mutex_unlock(static_cast<pthread_mutex_t *>(mutex_));
    else if (semid_ >= 0)
        sysv::give(semid_, 0);
    mutex_ = nullptr;
    semid_ = -1;
}

} // namespace tarn
