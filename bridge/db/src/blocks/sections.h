// The two critical sections: one SysV semaphore each, taken with SEM_UNDO so
// that a process dying inside a section gives it back, and the undo journal
// (journal.h) that makes what it did there undone.
#pragma once

#include "blocks/db.h"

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
// for the guard's lifetime, journaling every change to `db` meanwhile. On
// entry it first undoes what a holder that died inside a section left:
// the configuration journal, and the FDB journal (taking the FDB section for
// it when only the configuration section is wanted). When a section could
// not be taken the guard is not ok() and the caller must not touch the
// segments.
class SectionGuard {
public:
    SectionGuard(Sections s, const Db &db);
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
