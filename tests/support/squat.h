// A local user acting first: objects under the system's SysV keys made by
// another user before the system makes its own. The sandbox runs tests as
// root; a child process takes an unprivileged user and makes the object,
// so the object is that user's as on a real host.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace tarn::test {

// The user the squatter acts as ("nobody").
constexpr uid_t kSquatter = 65534;

// A segment of `size` bytes (zero-filled) and mode `mode` under `key`,
// made by the squatter, who then writes `fill` into each of its bytes.
// False when the key is taken already or the child failed.
bool squat_segment(key_t key, std::size_t size, int mode = 0666, unsigned char fill = 0);

// A set of `nsems` semaphores, each at `value`, under `key`, made by the
// squatter.
bool squat_semset(key_t key, int nsems, int mode = 0666, int value = 0);

// Whether the segment (or set) of `key` is root's and not writable by
// others: what the system made, never the squatter's.
bool segment_is_own(key_t key);
bool semset_is_own(key_t key);

// Removes whatever object `key` names (segment and set).
void remove_key(key_t key);

}  // namespace tarn::test
