// Reaching the daemon's segments from a client.
#pragma once

#include <cstdint>
#include <cstddef>
#include <sys/ipc.h>

#include "layout.h"

namespace perfmon {

// An attached segment and its semaphore.
struct Seg {
    int shmid = -1;
    int semid = -1;
    void *addr = nullptr;
    uint32_t size = 0;  // bytes the segment holds
};

// Whether a segment or semaphore set may be trusted: made by root or by
// this user, owned by one of them, and not writable by others.
bool trusted(const struct ipc_perm &p);

// Creates the segment (or the one-semaphore set) of `key` exclusively with
// `mode`, after removing a leftover of an earlier run of this user's own
// that nobody else could have written; one that another user made, or that
// others may write, is refused (-1, errno EEXIST). The id, or -1. What the
// statistics daemons create their segments with.
int create_exclusive_shm(key_t key, size_t size, int mode);
int create_exclusive_sem(key_t key, int mode);

// The size segment n is created with.
uint32_t expected_size(int n);

// Opens and attaches segment n (read-only or not) with its semaphore when
// they exist, are the daemon's (created by root or by this user, no write
// access for others) and hold the size they are created with.
bool open_seg(int n, bool read_only, Seg &out);
void close_seg(Seg &s);

// The read-only attachment of segment n kept for the life of the process:
// checked against its key on every call, attached afresh when the daemon
// made the segment anew. Null when the segment or its semaphore is missing.
const Seg *kept_seg(int n);

// P and V on a segment's semaphore (with undo); P waits unless `wait` is
// false. 0 or -1.
int sem_p(int semid, bool wait = true);
int sem_v(int semid);

// Holds a segment's semaphore for a scope.
class SegLock {
public:
    explicit SegLock(int semid) : semid_(semid), held_(sem_p(semid) == 0) {}
    ~SegLock()
    {
        if (held_)
            sem_v(semid_);
    }
    SegLock(const SegLock &) = delete;
    SegLock &operator=(const SegLock &) = delete;
    bool held() const { return held_; }

private:
    int semid_;
    bool held_;
};

// A view of the directory segment whose offsets are checked against its
// size.
struct Directory {
    const Seg *seg;
    smtnce_typedesc_t *desc(int m) const
    {
        return reinterpret_cast<smtnce_typedesc_t *>(static_cast<char *>(seg->addr) + 28 * (m - 1));
    }
    // The counter table of mtype m and its slot count; null when the
    // directory's own offsets point outside it.
    smtnce_counter_t *table(int m, unsigned *slots) const;
};

// The slot of the counter registered in mtype m under the three names (each
// cut to its field), or -1. The daemon keeps every name padded with NULs to
// the end of its field. Call with the directory's semaphore held.
int find_counter(const Directory &dir, int m, const char *group, const char *statistic,
                 const char *index);

}  // namespace perfmon
