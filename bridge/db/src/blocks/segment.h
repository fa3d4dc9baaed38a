// Making one of the database's segments: the configuration and FDB
// segments and the undo journal.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace tarn::db {

// The segments carry no permission bits: only privileged processes attach
// them.
constexpr int kSegmentMode = 0;

// Creates the segment of `key` with `size` bytes, or takes the system's own
// one that holds them, attaches and zeroes it; what another user made
// under the key first is removed and made afresh (tarn/sysv.h). Null, with
// the message "Error: shmget %d size:%ld" or "Error: shmat ..." on standard
// error, when that fails. The caller detaches it.
uint8_t *create_segment(key_t key, uint64_t size);

} // namespace tarn::db
