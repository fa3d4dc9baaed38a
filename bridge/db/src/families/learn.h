// The learning path: entries learned from the NP's learn indications, the
// simple loop detection that watches stations moving between ports, and the
// aging passes that remove stations gone silent. Uses the building blocks
// and, below it, the fdb, port and vlan families.
#pragma once

#include <cstdint>

#include "blocks/db.h"
#include "blocks/err.h"

namespace tarn::db {

// What learning does with an indication.
enum class Learned {
    Handled,  // learned, or ignored
    Stopped,  // a user area or a full table stopped it, or the NP refused it
};

// `head`: the frame's first 16 bytes; `ind`: the learn indication (port u16
// at byte 2, NP time u32 at byte 6, entry offset i32 at byte 10).
Learned add_dfil_by_learn_ind(Db &db, const uint8_t *head, const uint8_t *ind);

// A station seen moving from `from` to `to` in the VLAN at NP time `tick`.
void simple_loop_detection(Db &db, VlanRec &v, const uint8_t *mac, int from, int to,
                           uint32_t tick);

// One pass over the learned entries of every VLAN.
void do_aging(Db &db);

} // namespace tarn::db
