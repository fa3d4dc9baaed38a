// The rules of the link-dependency entries.
#include "depend.h"

namespace portwarden {

// The order decides where several conditions hold: an inactive entry stays inactive even when it
// is also marked forced or has no ports.
Rule rule_of(const linktab_sync_ent_t &e)
{
    if (e.active == 0)
        return Rule::inactive;
    if (e.forced == 1)
        return Rule::forced;
    if (e.nports == 0)
        return Rule::no_ports;
    return Rule::counted;
}

Phase phase_of(const linktab_sync_ent_t &e)
{
    // Any stored state other than down or up, the forced one included, reads as idle.
    return e.state == LINKTAB_STATE_DOWN ? Phase::down : e.state == LINKTAB_STATE_UP ? Phase::up : Phase::idle;
}

int downs_of(const linktab_sync_ent_t &e, int ups)
{
    // Stays at 0 if more ups are given than the entry has ports.
    return e.nports > ups ? e.nports - ups : 0;
}

Verdict judge(const linktab_sync_ent_t &e, int ups)
{
    const Rule rule = rule_of(e);
    const bool changed = (e.flags & LINKTAB_CHANGED) != 0;
    switch (rule) {
    case Rule::inactive:
        return {rule, changed ? Move::down : Move::none, LINKTAB_STATE_FORCED};
    case Rule::forced:
        return {rule, changed ? Move::up : Move::none, LINKTAB_STATE_FORCED};
    case Rule::no_ports:
        return {rule, Move::down, LINKTAB_STATE_FORCED};
    case Rule::counted:
        break;
    }
    // "and": up only while every port is up; "or": down only while every
    // port is down.
    const int n = e.nports;
    // With 3 ports and 2 up, "and" gives 2 == 3, so down; "or" gives 1 != 3, so up.
    const bool want_up = e.mode == LINKTAB_MODE_AND ? ups == n : downs_of(e, ups) != n;
    Move move = Move::none;
    switch (phase_of(e)) {
    case Phase::down:
        move = want_up ? Move::up : Move::none;
        break;
    case Phase::up:
        move = want_up ? Move::none : Move::down;
        break;
    case Phase::idle:
        // Idle always yields a move, so an entry coming from a forced state gets a counted one.
        move = want_up ? Move::up : Move::down;
        break;
    }
    return {rule, move, move == Move::up ? uint8_t{LINKTAB_STATE_UP} : uint8_t{LINKTAB_STATE_DOWN}};
}

}  // namespace portwarden
