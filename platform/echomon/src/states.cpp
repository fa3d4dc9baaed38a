/*
 * Turns probe outcomes into host states and host states into a group state, working only on the
 * records and times passed in. apply_outcome() hands the outcome to on_reply() or on_miss(), which
 * keep the runs of replies and misses and count transitions through enter_up() and enter_down().
 * decide_group() reads the resulting host states, so it has to run after the outcomes it should
 * reflect.
 */
#include "states.h"

namespace tarn::echomon {

namespace {

uint32_t at_least_one(uint8_t count)
{
    return count == 0 ? 1u : count;
}

void enter_up(echomon_host_t &h, echomon_time_t now)
{
    h.state = ECHOMON_H_UP;
    ++h.upcount;
    h.lastuptime = now;
}

void enter_down(echomon_host_t &h, echomon_time_t now)
{
    h.state = ECHOMON_H_DOWN;
    ++h.downcount;
    h.lastdowntime = now;
}

void on_reply(echomon_host_t &h, echomon_time_t now)
{
    ++h.recvcount;
    h.recvflag = 1;
    ++h.curokcount;
    h.curngcount = 0;
    // This reply is already included. With `ucnt` 3 a DOWN host enters UPWAIT at the first reply,
    // stays there at the second and is UP at the third; with 1 it goes straight to UP, though
    // upwaitcount still rises.
    const bool enough = h.curokcount >= at_least_one(h.ucnt);
    switch (h.state) {
    case ECHOMON_H_UP:
        break;
    case ECHOMON_H_DOWNWAIT:
        // The host never went down: back to UP without a transition.
        h.state = ECHOMON_H_UP;
        break;
    case ECHOMON_H_DOWN:
        ++h.upwaitcount;
        if (enough)
            enter_up(h, now);
        else
            h.state = ECHOMON_H_UPWAIT;
        break;
    default:  // INIT and UPWAIT
        if (enough)
            enter_up(h, now);
        break;
    }
}

void on_miss(echomon_host_t &h, echomon_time_t now)
{
    h.recvflag = 0;
    ++h.curngcount;
    h.curokcount = 0;
    // With `dcnt` 2 an UP host is in DOWNWAIT after one miss and DOWN after the next. A reply in
    // between clears the run, so the count starts over.
    const bool enough = h.curngcount >= at_least_one(h.dcnt);
    switch (h.state) {
    case ECHOMON_H_DOWN:
        break;
    case ECHOMON_H_UPWAIT:
        // The host never came up: back to DOWN without a transition.
        h.state = ECHOMON_H_DOWN;
        break;
    case ECHOMON_H_UP:
        ++h.downwaitcount;
        if (enough)
            enter_down(h, now);
        else
            h.state = ECHOMON_H_DOWNWAIT;
        break;
    default:  // INIT and DOWNWAIT
        if (enough)
            enter_down(h, now);
        break;
    }
}

bool is_up(uint8_t s)
{
    // DOWNWAIT still counts as up, so a few lost replies short of `dcnt` do not move the group.
    return s == ECHOMON_H_UP || s == ECHOMON_H_DOWNWAIT;
}

bool is_down(uint8_t s)
{
    return s == ECHOMON_H_DOWN || s == ECHOMON_H_UPWAIT;
}

}  // namespace

bool apply_outcome(echomon_host_t &h, Outcome o, echomon_time_t now)
{
    // Taken before the reset to INIT, so a stopped host reports a change even when the outcome
    // leaves it undecided.
    const uint8_t before = h.state;
    if (h.state == ECHOMON_H_STOP || h.state > ECHOMON_H_UPWAIT)
        h.state = ECHOMON_H_INIT;
    if (o == Outcome::reply)
        on_reply(h, now);
    else
        on_miss(h, now);
    return h.state != before;
}

unsigned probe_period(const echomon_host_t &h)
{
    unsigned s;
    switch (h.state) {
    case ECHOMON_H_UP: s = h.uint_; break;
    case ECHOMON_H_DOWNWAIT: s = h.dwint; break;
    case ECHOMON_H_DOWN: s = h.dint; break;
    default: s = h.uwint; break;
    }
    return s == 0 ? 1 : s;
}

void restart_host(echomon_host_t &h)
{
    // Totals and transition counts are kept; only the current runs start over.
    h.state = ECHOMON_H_INIT;
    h.curokcount = 0;
    h.curngcount = 0;
    h.recvflag = 0;
}

void stop_host(echomon_host_t &h)
{
    restart_host(h);
    h.state = ECHOMON_H_STOP;
    h.nexttxtime = 0;
}

bool decide_group(echomon_group_t &g, std::span<const echomon_host_t *const> hosts,
                  echomon_time_t now)
{
    unsigned up = 0, down = 0, undecided = 0;
    for (const echomon_host_t *h : hosts) {
        if (is_up(h->state))
            ++up;
        else if (is_down(h->state))
            ++down;
        else
            ++undecided;
    }
    // The counts are refreshed even when the state stays the same and the answer is false.
    g.uphost = static_cast<uint8_t>(up);
    g.downhost = static_cast<uint8_t>(down);
    g.inithost = static_cast<uint8_t>(undecided);

    uint8_t state = ECHOMON_G_INIT;
    // Without this test an empty list would be decided: 0 down equals 0 hosts under "alldown", and
    // 0 undecided gives UP under "1down".
    if (!hosts.empty()) {
        if (g.downcondition == ECHOMON_DOWN_ONE) {
            if (down > 0)
                state = ECHOMON_G_DOWN;
            else if (undecided == 0)
                state = ECHOMON_G_UP;
        } else {
            // One host up, one down and one in INIT give UP here, but DOWN under "1down". Two down
            // and one in INIT leave the group in INIT.
            if (down == hosts.size())
                state = ECHOMON_G_DOWN;
            else if (up > 0)
                state = ECHOMON_G_UP;
        }
    }
    if (state == g.state)
        return false;
    if (state == ECHOMON_G_UP) {
        ++g.upcount;
        g.lastuptime = now;
    } else if (state == ECHOMON_G_DOWN) {
        ++g.downcount;
        g.lastdowntime = now;
    }
    g.state = state;
    return true;
}

}  // namespace tarn::echomon
