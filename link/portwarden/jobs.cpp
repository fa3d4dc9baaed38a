// The bounded FIFO of link-monitor jobs.
#include "jobs.h"

namespace portwarden {

bool JobQueue::push(const Job &job, Job *dropped)
{
    bool full = count_ == kCapacity;
    if (full) {
        // Only the head job may have started; the oldest waiting one is the
        // head or, when the head runs, the one after it. The running head
        // moves into that slot.
        const int victim = jobs_[head_].child != 0 ? (head_ + 1) % kCapacity : head_;
        if (dropped)
            *dropped = jobs_[victim];
        if (victim != head_)
            jobs_[victim] = jobs_[head_];
        head_ = (head_ + 1) % kCapacity;
        --count_;
    }
    jobs_[(head_ + count_) % kCapacity] = job;
    ++count_;
    return full;
}

void JobQueue::pop()
{
    if (count_ == 0)
        return;
    jobs_[head_] = {};
    head_ = (head_ + 1) % kCapacity;
    --count_;
}

}  // namespace portwarden
