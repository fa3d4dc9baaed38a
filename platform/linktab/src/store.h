// The process's attachment of the link table and the table lock.
#pragma once

#include "table.h"

#include "tarn/sysv.h"

namespace tarn::linktab {

namespace sysv = tarn::sysv;

enum class Open {
    existing,   // attach the table only when it is there
    create,     // create it when missing
    initialise, // create it when missing and clear it in any case
};

// Attaches the table (once per process); null on failure.
Table *attach(Open how);
// The current attachment, null when none.
Table *attached();
// Detaches; -1 when nothing was attached.
int detach();

// Holds the table lock while it lives. ok() is false when the lock could
// not be taken; the table must not be touched then.
class Guard {
public:
    Guard();
    bool ok() const { return lock_.held(); }

private:
    sysv::SemGuard lock_;
};

}  // namespace tarn::linktab
