// Making one of the database's segments (see segment.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "blocks/segment.h"
#include "tarn/sysv.h"

namespace tarn::db {

// The system's own segment is cleared where it stands, so processes that
// hold it attached see the cleared database.
uint8_t *create_segment(key_t key, uint64_t size)
{
    const int id = sysv::create_or_open(key, size, kSegmentMode, sysv::Foreign::replace).id;
    if (id < 0) {
        fprintf(stderr, "Error: shmget %d size:%ld\n", errno, static_cast<long>(size));
        return nullptr;
    }
    void *p = shmat(id, nullptr, 0);
    if (p == reinterpret_cast<void *>(-1)) {
        fprintf(stderr, "Error: shmat %d size:%ld\n", errno, static_cast<long>(size));
        return nullptr;
    }
    memset(p, 0, size);
    return static_cast<uint8_t *>(p);
}

} // namespace tarn::db
