// The link-monitor jobs: one script run per link change, started one at a
// time in the order of the changes. The queue is bounded; when it is full
// (a script that hangs while links keep changing), the oldest job not yet
// started makes room for the new one.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace portwarden {

struct Job {
    uint8_t kind;    // kLinkJob: "linkmonitor.tcl link <port> up|down"
    uint8_t up;      // 1 up, 0 down
    uint16_t bport;  // the bridge port
    pid_t child;     // the script's process, 0 while not started
};

constexpr uint8_t kLinkJob = 1;

class JobQueue {
public:
    static constexpr int kCapacity = 256;

    // Adds `job` at the tail. When the queue is full, the oldest job not yet
    // started is dropped first and copied into `dropped`; answers whether
    // that happened.
    bool push(const Job &job, Job *dropped);
    bool empty() const { return count_ == 0; }
    int count() const { return count_; }
    Job &head() { return jobs_[head_]; }
    // Removes the head job.
    void pop();
    // Slot of the job pushed last (for the debug note).
    int tail_slot() const { return (head_ + count_ - 1 + kCapacity) % kCapacity; }

private:
    Job jobs_[kCapacity] = {};
    int head_ = 0;
    int count_ = 0;
};

}  // namespace portwarden
