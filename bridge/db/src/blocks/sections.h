// The two critical sections: one SysV semaphore each, taken with SEM_UNDO so
// that a process dying inside a section gives it back.
#pragma once

namespace tarn::db {

// Create the semaphore with value 1, or leave an existing one as it is
// (database creation only).
void init_critical();
void init_critical_fdb();

bool begin_critical();
bool end_critical();
bool begin_critical_fdb();
bool end_critical_fdb();

enum class Sections { Config, Both };

// Holds the configuration section, and the FDB section after it for Both,
// for the guard's lifetime. When a section could not be taken the guard is
// not ok() and the caller must not touch the segments.
class SectionGuard {
public:
    explicit SectionGuard(Sections s);
    ~SectionGuard();
    SectionGuard(const SectionGuard &) = delete;
    SectionGuard &operator=(const SectionGuard &) = delete;
    bool ok() const { return ok_; }

private:
    bool cfg_ = false;
    bool fdb_ = false;
    bool ok_ = false;
};

} // namespace tarn::db
