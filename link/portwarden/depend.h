// How one link-dependency entry is judged: from the entry as the link table
// holds it and, for an entry with dependency ports, the number of them found
// up, what happens to its dependent bridge port and the state it keeps.
//
// Every dependency port not found up counts as down (an empty slot, a
// record that cannot be read): downs = n - ups. So an "and" port with an
// empty slot never comes up, and an "or" port goes down once the ports it
// names are down, whatever its count says.
#pragma once

#include "linktab.h"

#include <cstdint>

namespace portwarden {

enum class Move : uint8_t { none, up, down };

// Which rule the entry falls under, in the order they are tried.
enum class Rule : uint8_t {
    inactive,  // active byte 0: down (state forced) once it changed, else left
    forced,    // forced-up marker: up (state forced) once it changed, else left
    no_ports,  // no dependency ports: down, state forced, every time
    counted,   // by mode and state from the ports found up
};

// The state an entry is in, as the counted rule reads it.
enum class Phase : uint8_t { down, up, idle };

struct Verdict {
    Rule rule;
    Move move;      // none: the entry is left as it is and not written
    uint8_t state;  // the state to store when move is not none
};

Rule rule_of(const linktab_sync_ent_t &e);
Phase phase_of(const linktab_sync_ent_t &e);
int downs_of(const linktab_sync_ent_t &e, int ups);

// The verdict for entry `e` with `ups` of its ports up (read only by the
// counted rule).
Verdict judge(const linktab_sync_ent_t &e, int ups);

}  // namespace portwarden
