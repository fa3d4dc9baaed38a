// The simulated drivers' segment, its lock and the defaults they start from.
#pragma once

#include "devsim.h"
#include "tarn/shmlock.h"

namespace devsim {

// Holds the segment's lock while it lives; state() is null when the segment
// or the lock could not be had. A blank segment (another layout, or new) is
// set to the defaults first.
class Lock {
public:
    Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    devsim_state_t *state() const { return st_; }

private:
    tarn::SharedLock::Holder hold_;
    devsim_state_t *st_ = nullptr;
};

// The segment without the lock (for unlocked reads); null when it cannot be
// had.
devsim_state_t *segment();

// The drivers' defaults.
void state_reset(devsim_state_t &st);

} // namespace devsim
