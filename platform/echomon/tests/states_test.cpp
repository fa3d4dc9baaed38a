// Host state moves and group decisions, as tables.
#include "states.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarn::echomon {
namespace {

// These table tests drive the host and group state machines with no store and no network: they
// build records in memory with the store's clear functions, then call apply_outcome, probe_period
// and decide_group and check the fields. Host tests feed a string of probe outcomes to one record
// and look at its final state and counters. Group tests pass host records whose states are already
// set, so they don't depend on how hosts got there. Times are fixed values handed in by the
// caller, which makes the recorded timestamps exact.
constexpr echomon_time_t kNow = {1000, 5};

// Starts from a cleared record, so counters, runs and timestamps are zero whatever state is then
// set. A host placed straight in UP therefore has an upcount of 0, and the tables count only moves
// made by the test.
echomon_host_t host(uint8_t state, uint8_t ucnt, uint8_t dcnt)
{
    echomon_host_t h;
    echomonshm_host_clear(1, &h);
    h.state = state;
    h.ucnt = ucnt;
    h.dcnt = dcnt;
    return h;
}

TEST(HostStates, OutcomesMoveTheHost)
{
    // Outcomes: R reply, M miss, F send failure.
    const struct {
        uint8_t from, ucnt, dcnt;
        const char *outcomes;
        uint8_t to;
        // Entries into each state, not probes. From DOWN with limits of 2, RRMMRR goes UPWAIT, UP,
        // DOWNWAIT, DOWN, UPWAIT, UP: 2 ups, 1 down, 2 upwaits, 1 downwait. INIT passes through no
        // waiting state, and falling back from UPWAIT to DOWN adds no down. With dcnt 1, a single
        // miss from UP still counts a downwait on its way to DOWN.
        uint32_t ups, downs, upwaits, downwaits;
    } rows[] = {
        {ECHOMON_H_INIT, 2, 2, "R", ECHOMON_H_INIT, 0, 0, 0, 0},
        {ECHOMON_H_INIT, 2, 2, "RR", ECHOMON_H_UP, 1, 0, 0, 0},
        {ECHOMON_H_INIT, 2, 2, "RMR", ECHOMON_H_INIT, 0, 0, 0, 0},
        {ECHOMON_H_INIT, 2, 2, "MM", ECHOMON_H_DOWN, 0, 1, 0, 0},
        {ECHOMON_H_INIT, 0, 0, "R", ECHOMON_H_UP, 1, 0, 0, 0},
        {ECHOMON_H_INIT, 0, 0, "F", ECHOMON_H_DOWN, 0, 1, 0, 0},
        {ECHOMON_H_STOP, 1, 1, "R", ECHOMON_H_UP, 1, 0, 0, 0},
        {ECHOMON_H_UP, 3, 3, "M", ECHOMON_H_DOWNWAIT, 0, 0, 0, 1},
        {ECHOMON_H_UP, 3, 3, "MR", ECHOMON_H_UP, 0, 0, 0, 1},
        {ECHOMON_H_UP, 3, 3, "MMF", ECHOMON_H_DOWN, 0, 1, 0, 1},
        {ECHOMON_H_UP, 3, 1, "M", ECHOMON_H_DOWN, 0, 1, 0, 1},
        {ECHOMON_H_DOWN, 2, 2, "R", ECHOMON_H_UPWAIT, 0, 0, 1, 0},
        {ECHOMON_H_DOWN, 2, 2, "RM", ECHOMON_H_DOWN, 0, 0, 1, 0},
        {ECHOMON_H_DOWN, 2, 2, "RR", ECHOMON_H_UP, 1, 0, 1, 0},
        {ECHOMON_H_DOWN, 2, 2, "RRMMRR", ECHOMON_H_UP, 2, 1, 2, 1},
    };
    for (const auto &r : rows) {
        echomon_host_t h = host(r.from, r.ucnt, r.dcnt);
        for (const char *o = r.outcomes; *o; ++o)
            apply_outcome(h, *o == 'R' ? Outcome::reply : *o == 'M' ? Outcome::miss
                                                                     : Outcome::send_failed,
                          kNow);
        SCOPED_TRACE(std::string("from ") + std::to_string(r.from) + " " + r.outcomes);
        EXPECT_EQ(h.state, r.to);
        EXPECT_EQ(h.upcount, r.ups);
        EXPECT_EQ(h.downcount, r.downs);
        EXPECT_EQ(h.upwaitcount, r.upwaits);
        EXPECT_EQ(h.downwaitcount, r.downwaits);
        // The time is checked only where an up was counted; the seconds are compared here and the
        // microseconds for downs.
        if (r.ups > 0) {
            EXPECT_EQ(h.lastuptime.sec, kNow.sec);
        }
        if (r.downs > 0) {
            EXPECT_EQ(h.lastdowntime.usec, kNow.usec);
        }
    }
}

TEST(HostStates, EachStateProbesAtItsOwnInterval)
{
    echomon_host_t h = host(ECHOMON_H_INIT, 1, 1);
    // Four different values, so that a period taken from the wrong field shows up. INIT shares
    // uwint with UPWAIT, which is why 12 appears twice below.
    h.uint_ = 11, h.uwint = 12, h.dint = 13, h.dwint = 14;
    const struct {
        uint8_t state;
        unsigned period;
    } rows[] = {
        {ECHOMON_H_INIT, 12}, {ECHOMON_H_UP, 11}, {ECHOMON_H_DOWNWAIT, 14},
        {ECHOMON_H_DOWN, 13}, {ECHOMON_H_UPWAIT, 12},
    };
    for (const auto &r : rows) {
        h.state = r.state;
        EXPECT_EQ(probe_period(h), r.period) << int(r.state);
    }
}

TEST(GroupStates, TheDownConditionDecides)
{
    using S = std::vector<uint8_t>;
    // The rows show that a waiting host still counts by the state it is leaving: DOWNWAIT as up,
    // UPWAIT as down. Under ECHOMON_DOWN_ONE a down host outweighs one in INIT, so {UW, I} is
    // DOWN, while {U, I} stays INIT.
    const uint8_t U = ECHOMON_H_UP, D = ECHOMON_H_DOWN, I = ECHOMON_H_INIT,
                  DW = ECHOMON_H_DOWNWAIT, UW = ECHOMON_H_UPWAIT;
    const struct {
        uint8_t condition;
        S hosts;
        uint8_t state;
        uint8_t up, down, init;
    } rows[] = {
        {ECHOMON_DOWN_ONE, {U, U}, ECHOMON_G_UP, 2, 0, 0},
        {ECHOMON_DOWN_ONE, {U, D}, ECHOMON_G_DOWN, 1, 1, 0},
        {ECHOMON_DOWN_ONE, {U, I}, ECHOMON_G_INIT, 1, 0, 1},
        {ECHOMON_DOWN_ONE, {DW, U}, ECHOMON_G_UP, 2, 0, 0},
        {ECHOMON_DOWN_ONE, {UW, I}, ECHOMON_G_DOWN, 0, 1, 1},
        {ECHOMON_DOWN_ALL, {U, D}, ECHOMON_G_UP, 1, 1, 0},
        {ECHOMON_DOWN_ALL, {D, UW}, ECHOMON_G_DOWN, 0, 2, 0},
        {ECHOMON_DOWN_ALL, {I, D}, ECHOMON_G_INIT, 0, 1, 1},
        {ECHOMON_DOWN_ALL, {}, ECHOMON_G_INIT, 0, 0, 0},
        {ECHOMON_DOWN_ONE, {}, ECHOMON_G_INIT, 0, 0, 0},
    };
    for (const auto &r : rows) {
        std::vector<echomon_host_t> hs;
        for (uint8_t s : r.hosts)
            hs.push_back(host(s, 1, 1));
        // Pointers are taken only once hs is complete, since a push_back that grows the vector
        // would move the records and leave them dangling.
        std::vector<const echomon_host_t *> ptrs;
        for (const auto &h : hs)
            ptrs.push_back(&h);
        echomon_group_t g;
        echomonshm_group_clear(1, &g);
        // A cleared group is in STOP, so INIT is set by hand as the starting point.
        g.state = ECHOMON_G_INIT;
        g.downcondition = r.condition;
        decide_group(g, ptrs, kNow);
        SCOPED_TRACE(testing::Message() << "condition " << int(r.condition) << " row of "
                                        << r.hosts.size());
        EXPECT_EQ(g.state, r.state);
        EXPECT_EQ(g.uphost, r.up);
        EXPECT_EQ(g.downhost, r.down);
        EXPECT_EQ(g.inithost, r.init);
    }
}

// The return value tells whether the state changed: the repeated call at second 11 answers false
// and leaves counters and times alone. INIT to UP, UP to DOWN and DOWN to UP give 2 ups and 1
// down, with the last up at 13.
TEST(GroupStates, OnlyMovesIntoUpAndDownAreCounted)
{
    echomon_group_t g;
    echomonshm_group_clear(1, &g);
    g.state = ECHOMON_G_INIT;
    g.downcondition = ECHOMON_DOWN_ONE;
    echomon_host_t h = host(ECHOMON_H_UP, 1, 1);
    // Points at h itself, so each later change of h.state is seen by the next decide_group call.
    const echomon_host_t *one[] = {&h};
    EXPECT_TRUE(decide_group(g, one, {10, 0}));
    EXPECT_FALSE(decide_group(g, one, {11, 0}));
    h.state = ECHOMON_H_DOWN;
    EXPECT_TRUE(decide_group(g, one, {12, 0}));
    h.state = ECHOMON_H_UP;
    EXPECT_TRUE(decide_group(g, one, {13, 0}));
    EXPECT_EQ(g.upcount, 2u);
    EXPECT_EQ(g.downcount, 1u);
    EXPECT_EQ(g.lastuptime.sec, 13u);
    EXPECT_EQ(g.lastdowntime.sec, 12u);
}

}  // namespace
}  // namespace tarn::echomon
