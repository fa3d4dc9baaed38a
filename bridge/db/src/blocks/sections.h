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
//
// Inside a sentence (see below) the guard joins the sentence's sections
// instead: the first guard enters them as usual, and neither it nor any
// later one leaves them or empties the journal; a guard that wants the FDB
// section the sentence does not hold yet takes it then (the configuration
// section is held, so the order configuration -> FDB holds).
class SectionGuard {
public:
    SectionGuard(Sections s, const Db &db);
    ~SectionGuard();
    SectionGuard(const SectionGuard &) = delete;
    SectionGuard &operator=(const SectionGuard &) = delete;
    bool ok() const { return ok_; }

private:
    bool join(Sections s);
    bool cfg_ = false;
    bool fdb_ = false;
    bool ok_ = false;
};

// A sentence: several operations that must stand or fall together (a port
// and its reserved entries, a stream and its binding). Between
// begin_sentence() and end_sentence() the sections, once entered, stay held
// and every change goes to one journal, which end_sentence() empties: a
// process killed anywhere in between leaves the journal of the whole
// sentence, and the next entrant puts the database back to before it.
// Sections are entered only when the first operation wants them, so a
// sentence that reads or fails early holds nothing. Keep a sentence short:
// every other process waits for it. It belongs to the process that began
// it (a child after fork is outside it).
void begin_sentence();
void end_sentence();

// Whether this process's open sentence holds the sections: nobody can have
// replaced the database since they were entered, so what a descriptor kept
// needs no fresh look.
bool sentence_holds_sections();

} // namespace tarn::db
