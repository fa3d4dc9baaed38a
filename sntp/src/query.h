// One SNTP exchange with the server and what sntpclockd does with its answer.
#pragma once

#include "ntptime.h"

#include <cstdint>

namespace sntp {

enum class Mode { kSlew, kSet, kCompare };

struct PollConfig {
    uint32_t server;   // IPv4, host order (a.b.c.d as 0xaabbccdd)
    uint32_t source;   // IPv4 to bind to, 0 = any
    int port;          // the NTP port, on both ends
    int timeout_s;     // reply time-out for the whole wait
    int debug;         // 0-2
    Mode mode;
};

// What outlives one poll: whether a slew is pending in the kernel.
struct SlewMemory {
    bool issued = false;
};

struct PollOutcome {
    int result = kOk;
    Time server{};             // server time, for result 0
    Time local{};              // local time when the reply arrived, for result 0
};

// The NTP port: the "ntp"/"udp" service entry, else 123.
int ntp_port();

// Polls the server once and sets, compares or slews the clock as `mode`
// says; the interval may grow as the reply's poll field asks. The wait for
// the reply lasts the time-out at the most, signals or not.
PollOutcome poll_server(const PollConfig &cfg, int *interval, SlewMemory *slews);

}  // namespace sntp
