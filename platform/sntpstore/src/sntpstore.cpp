// libsntpstore: the SNTP state record in a SysV shared-memory segment.
#include "sntpstore.h"

#include "tarn/export.h"
#include "tarn/sysv.h"

#include <cerrno>
#include <sys/shm.h>

namespace {

constexpr int kMode = 0600;
constexpr std::size_t kSize = sizeof(sntp_store_t);

}  // namespace

TARN_EXPORT int create_sntpStore(void)
{
    // What another user made under the key first is removed (tarn/sysv.h).
    tarn::sysv::Segment seg =
        tarn::sysv::create_or_open(SNTPSTORE_SHM_KEY, kSize, kMode, tarn::sysv::Foreign::replace);
    if (seg.id < 0)
        return -1;
    if (!seg.created) {
        errno = EEXIST;
        return -1;
    }
    auto *rec = static_cast<sntp_store_t *>(tarn::sysv::attach(seg.id, kSize));
    if (rec == nullptr) {
        int e = errno;
        shmctl(seg.id, IPC_RMID, nullptr);
        errno = e;
        return -1;
    }
    // A new segment is zero-filled; only the defaults are written.
    sntp_put32(&rec->polltime, SNTPSTORE_DEFAULT_POLLTIME);
    sntp_put32(&rec->rxtout, SNTPSTORE_DEFAULT_RXTOUT);
    tarn::sysv::detach(rec);
    return 0;
}

TARN_EXPORT sntp_store_t *open_sntpStore(int mode)
{
    int id = tarn::sysv::open_existing(SNTPSTORE_SHM_KEY, kSize);
    if (id < 0)
        return nullptr;
    if (mode != 0)
        return static_cast<sntp_store_t *>(tarn::sysv::attach(id, kSize));
    // Readers attach read-only: a show can never change the record.
    return static_cast<sntp_store_t *>(tarn::sysv::attach(id, kSize, true));
}

TARN_EXPORT int close_sntpStore(sntp_store_t *store)
{
    if (store == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return tarn::sysv::detach(store);
}

TARN_EXPORT int Destroy_sntpStore(void)
{
    return tarn::sysv::remove_segment(SNTPSTORE_SHM_KEY);
}
