// perfmond's shared memory: the directory and the ten sample segments, each
// with its semaphore, created by the daemon and removed when it ends.
#pragma once

#include <cstdint>
#include <sys/types.h>

#include "perfmon.h"

namespace perfmond {

// One segment as the daemon holds it.
struct SegHandle {
    int number = -1;   // segment number 0-10
    key_t key = 0;
    int shmid = -1;
    int semid = -1;
    void *addr = nullptr;
    uint32_t size = 0;
};

// Why creating a segment failed: the step and errno.
enum class CreateStep { shmget, shmat, semget, semctl };
struct CreateError {
    int segment;
    CreateStep step;
    int err;
};

class Store {
public:
    // Creates the eleven segments and semaphores (mode 0660, the semaphore
    // free at 1), zeroes them and lays them out: sample headers and rings,
    // the directory's descriptors (index, clicks, slots, interval) and table
    // offsets. A segment or semaphore left under a key by an earlier run of
    // this user is removed first; one that another user made, or that
    // others may write, is refused. On failure `err` says where, and what
    // was made stays held for remove().
    bool create(CreateError &err);
    // Detaches and removes every segment and semaphore held; calls `report`
    // for each step that fails (step name "shmdt", "shmctl", "semctl").
    void remove(void (*report)(const char *step, int err, void *ctx), void *ctx);

    SegHandle &seg(int n) { return segs_[n]; }
    const SegHandle &seg(int n) const { return segs_[n]; }
    SegHandle &directory() { return segs_[SMTNCE_DIRECTORY]; }
    // mtype m's sample segment.
    SegHandle &samples(int m) { return segs_[m - 1]; }

    // The records of the segments as the daemon laid them out.
    smtnce_typedesc_t *desc(int m)
    {
        return reinterpret_cast<smtnce_typedesc_t *>(base(SMTNCE_DIRECTORY) + 28 * (m - 1));
    }
    smtnce_counter_t *table(int m);
    smtnce_samplehdr_t *header(int m) { return reinterpret_cast<smtnce_samplehdr_t *>(base(m - 1)); }
    smtnce_ringent_t *ring(int m, unsigned pos)
    {
        return reinterpret_cast<smtnce_ringent_t *>(base(m - 1) + 12 + 12 * pos);
    }
    smtnce_sample_t *sample(int m, unsigned pos, unsigned slot)
    {
        return reinterpret_cast<smtnce_sample_t *>(base(m - 1) + ring(m, pos)->block) + slot;
    }

private:
    char *base(int n) { return static_cast<char *>(segs_[n].addr); }
    bool create_one(int n, uint32_t size, CreateError &err);
    SegHandle segs_[SMTNCE_SEGMENTS];
};

// P and V on a segment's semaphore, with undo.
int lock(const SegHandle &s);
void unlock(const SegHandle &s);

class Locked {
public:
    explicit Locked(const SegHandle &s) : s_(s), held_(lock(s) == 0) {}
    ~Locked()
    {
        if (held_)
            unlock(s_);
    }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    bool held() const { return held_; }

private:
    const SegHandle &s_;
    bool held_;
};

}  // namespace perfmond
