// libsntpstore: the SNTP state record in a SysV shared-memory segment.
#include "sntpstore.h"

#include <cerrno>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

#define SNTPSTORE_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMode = 0600;

// The segment's id when it exists and is large enough for the record.
int find_segment()
{
    int id = shmget(SNTPSTORE_SHM_KEY, 0, 0);
    if (id < 0)
        return -1;
    struct shmid_ds ds;
    if (shmctl(id, IPC_STAT, &ds) != 0)
        return -1;
    if (ds.shm_segsz < sizeof(sntp_store_t)) {
        errno = EINVAL;
        return -1;
    }
    return id;
}

}  // namespace

SNTPSTORE_API int create_sntpStore(void)
{
    int id = shmget(SNTPSTORE_SHM_KEY, sizeof(sntp_store_t), IPC_CREAT | IPC_EXCL | kMode);
    if (id < 0)
        return -1;
    void *p = shmat(id, nullptr, 0);
    if (p == reinterpret_cast<void *>(-1)) {
        int e = errno;
        shmctl(id, IPC_RMID, nullptr);
        errno = e;
        return -1;
    }
    // Linux hands out a new segment cleared; only the defaults are written.
    auto *rec = static_cast<sntp_store_t *>(p);
    sntp_put32(&rec->polltime, SNTPSTORE_DEFAULT_POLLTIME);
    sntp_put32(&rec->rxtout, SNTPSTORE_DEFAULT_RXTOUT);
    shmdt(p);
    return 0;
}

SNTPSTORE_API sntp_store_t *open_sntpStore(int mode)
{
    int id = find_segment();
    if (id < 0)
        return nullptr;
    void *p = shmat(id, nullptr, mode == 0 ? SHM_RDONLY : 0);
    if (p == reinterpret_cast<void *>(-1))
        return nullptr;
    return static_cast<sntp_store_t *>(p);
}

SNTPSTORE_API int close_sntpStore(sntp_store_t *store)
{
    if (store == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return shmdt(store) == 0 ? 0 : -1;
}

SNTPSTORE_API int Destroy_sntpStore(void)
{
    int id = shmget(SNTPSTORE_SHM_KEY, 0, 0);
    if (id < 0)
        return -1;
    return shmctl(id, IPC_RMID, nullptr) == 0 ? 0 : -1;
}
