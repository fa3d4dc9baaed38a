// The process's attachment of the link table and the table lock.
#ifndef TARN_LINKTAB_STORE_HPP
#define TARN_LINKTAB_STORE_HPP

#include "table.hpp"

namespace tarn::linktab {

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
    ~Guard();
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;
    bool ok() const { return held_; }

private:
    bool held_;
};

}  // namespace tarn::linktab

#endif
