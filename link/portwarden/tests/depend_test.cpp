// The rules of the link-dependency entries, one row per case.
#include "depend.h"

#include <gtest/gtest.h>

namespace portwarden {
namespace {

constexpr uint8_t AND = LINKTAB_MODE_AND;
constexpr uint8_t OR = LINKTAB_MODE_OR;
constexpr uint8_t IDLE = 0;
constexpr uint8_t FORCED = LINKTAB_STATE_FORCED;
constexpr uint8_t UP = LINKTAB_STATE_UP;
constexpr uint8_t DOWN = LINKTAB_STATE_DOWN;
constexpr uint8_t CHG = LINKTAB_CHANGED;

struct Row {
    const char *what;
    uint8_t mode, nports, active, forced, state, flags;
    int ups;
    Rule rule;
    Move move;
    uint8_t new_state;  // checked when move is not none
};

const Row kRows[] = {
    // Inactive and forced-up entries act only once they changed.
    {"inactive, changed", AND, 2, 0, 0, UP, CHG, 2, Rule::inactive, Move::down, FORCED},
    {"inactive, unchanged", AND, 2, 0, 0, UP, 0, 2, Rule::inactive, Move::none, 0},
    {"inactive wins over forced", AND, 0, 0, 1, IDLE, CHG, 0, Rule::inactive, Move::down, FORCED},
    {"forced up, changed", AND, 0, 1, 1, IDLE, CHG, 0, Rule::forced, Move::up, FORCED},
    {"forced up, unchanged", AND, 0, 1, 1, FORCED, 0, 0, Rule::forced, Move::none, 0},
    // No dependency ports: down on every evaluation.
    {"no ports", AND, 0, 1, 0, FORCED, 0, 0, Rule::no_ports, Move::down, FORCED},
    {"no ports, or", OR, 0, 1, 0, UP, 0, 0, Rule::no_ports, Move::down, FORCED},
    // "and": up only while all are up.
    {"and down, all up", AND, 2, 1, 0, DOWN, 0, 2, Rule::counted, Move::up, UP},
    {"and down, one up", AND, 2, 1, 0, DOWN, 0, 1, Rule::counted, Move::none, 0},
    {"and up, all up", AND, 2, 1, 0, UP, 0, 2, Rule::counted, Move::none, 0},
    {"and up, one down", AND, 2, 1, 0, UP, 0, 1, Rule::counted, Move::down, DOWN},
    {"and idle, all up", AND, 2, 1, 0, IDLE, 0, 2, Rule::counted, Move::up, UP},
    {"and idle, one down", AND, 2, 1, 0, IDLE, 0, 1, Rule::counted, Move::down, DOWN},
    {"and forced state is idle", AND, 1, 1, 0, FORCED, 0, 1, Rule::counted, Move::up, UP},
    // An empty slot with count 2: the one named port up is never enough.
    {"and, empty slot, named port up", AND, 2, 1, 0, IDLE, 0, 1, Rule::counted, Move::down, DOWN},
    // "or": down only while all are down.
    {"or up, one up", OR, 2, 1, 0, UP, 0, 1, Rule::counted, Move::none, 0},
    {"or up, none up", OR, 2, 1, 0, UP, 0, 0, Rule::counted, Move::down, DOWN},
    {"or down, one up", OR, 2, 1, 0, DOWN, 0, 1, Rule::counted, Move::up, UP},
    {"or down, none up", OR, 2, 1, 0, DOWN, 0, 0, Rule::counted, Move::none, 0},
    {"or idle, one up", OR, 2, 1, 0, IDLE, 0, 1, Rule::counted, Move::up, UP},
    {"or idle, none up", OR, 2, 1, 0, IDLE, 0, 0, Rule::counted, Move::down, DOWN},
    // A count above the ports it names: once they are down, it goes down.
    {"or, count 3, one slot, down", OR, 3, 1, 0, UP, 0, 0, Rule::counted, Move::down, DOWN},
    {"or, count 3, one slot, up", OR, 3, 1, 0, DOWN, 0, 1, Rule::counted, Move::up, UP},
    // Any mode value but 1 is "or".
    {"mode 0 is or", 0, 2, 1, 0, IDLE, 0, 1, Rule::counted, Move::up, UP},
};

TEST(Depend, EveryRule)
{
    for (const Row &r : kRows) {
        linktab_sync_ent_t e{};
        e.mode = r.mode;
        e.nports = r.nports;
        e.active = r.active;
        e.forced = r.forced;
        e.state = r.state;
        e.flags = r.flags;
        const Verdict v = judge(e, r.ups);
        EXPECT_EQ(v.rule, r.rule) << r.what;
        EXPECT_EQ(v.move, r.move) << r.what;
        if (r.move != Move::none) {
            EXPECT_EQ(v.state, r.new_state) << r.what;
        }
    }
}

TEST(Depend, DownsAreThePortsNotFoundUp)
{
    linktab_sync_ent_t e{};
    e.nports = 3;
    EXPECT_EQ(downs_of(e, 0), 3);
    EXPECT_EQ(downs_of(e, 2), 1);
    EXPECT_EQ(downs_of(e, 4), 0);  // more ports up than counted
}

}  // namespace
}  // namespace portwarden
