// The keepalive daemon's decisions: how one probe's outcome moves a host
// through its states, how often a host is probed in each state, and what a
// group's hosts make of the group.
//
// A host starts in INIT and is decided by `ucnt` good replies in a row (UP)
// or `dcnt` misses in a row (DOWN). An UP host that misses a probe waits in
// DOWNWAIT and goes DOWN after `dcnt` misses in a row, or back UP at the
// next reply; a DOWN host that answers waits in UPWAIT and goes UP after
// `ucnt` replies in a row, or back DOWN at the next miss. A count of 0 acts
// as 1. Only the moves into UP and into DOWN are counted as transitions.
#pragma once

#include "echomonshm.h"

#include <span>

namespace tarn::echomon {

enum class Outcome {
    reply,        // the probe was answered
    miss,         // no answer before the next probe was due
    send_failed,  // the probe could not be sent
};

// Applies one probe outcome to the host's counters and state. `now` is the
// wall-clock time of the outcome. Answers true when the state changed.
bool apply_outcome(echomon_host_t &h, Outcome o, echomon_time_t now);

// Seconds between two probes of a host in its current state: `uint` while
// UP, `dwint` in DOWNWAIT, `dint` while DOWN, `uwint` in UPWAIT and INIT.
unsigned probe_period(const echomon_host_t &h);

// Puts a host back at the start of probing (INIT, runs of replies and
// misses cleared) or stops it.
void restart_host(echomon_host_t &h);
void stop_host(echomon_host_t &h);

// Counts the hosts of a started group by state and decides the group's
// state by its down condition: with "1down" the group is DOWN as soon as
// one host is DOWN (or UPWAIT), UP when every host is UP (or DOWNWAIT) and
// INIT while hosts are undecided; with "alldown" it is DOWN when every host
// is down, UP when at least one is up, INIT otherwise. A group without hosts
// stays INIT. Moves into UP and DOWN are counted with their times. Answers
// true when the state changed.
bool decide_group(echomon_group_t &g, std::span<const echomon_host_t *const> hosts,
                  echomon_time_t now);

}  // namespace tarn::echomon
