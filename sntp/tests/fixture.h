// What the SNTP scenario tests share: a system-log collector, the simulated
// clock, the programs installed where they run each other, and a scripted
// NTP server on 127.0.0.1 whose replies a test chooses.
#pragma once

#include "clock.h"
#include "ntptime.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sntp::test {

// Collects the datagrams sent to a socket named in TARN_SYSLOG_PATH.
class SyslogCollector {
public:
    struct Line {
        int priority;  // facility | level
        std::string text;
    };
    SyslogCollector();
    ~SyslogCollector();
    std::vector<Line> lines();
    // The texts logged at `priority` (facility local5 added).
    std::vector<std::string> texts(int level);
    int count(const std::string &text);
    void clear();

private:
    int fd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<Line> lines_;
};

// The simulated clock file, frozen at `sec`.`usec`; a sleep between polls
// lasts `sleep_ms`.
void freeze_clock(int64_t sec, int32_t usec = 0, int64_t sleep_ms = 50);
clock::SimState clock_state();

// Waits (at most `seconds`) until `done` holds.
bool wait_until(const std::function<bool()> &done, double seconds = 20);

// Puts the build's sntpclockd and sntpadm where they start each other.
void install_programs();
// Adds an address to the loopback interface.
void add_loopback(const char *addr);

// How the scripted server answers one request.
struct Answer {
    enum Kind { kReply, kSilent, kShort, kWrongAddress, kWrongAddressThenReply } kind = kReply;
    int leap = 0;
    int poll = 6;
    int64_t originate_shift_us = 0;  // originate time minus the request's
    int64_t offset_us = 0;           // server time minus the simulated clock
};

// An NTP server on 127.0.0.1:123 that answers the requests in order with
// the given answers (the last one again when they run out), and a second
// socket on 127.0.0.3:123 for answers from the wrong address.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<Answer> answers);
    ~ScriptedServer();
    int requests() const { return requests_; }
    // The last request and where it came from ("a.b.c.d:port").
    std::vector<uint8_t> last_request();
    std::string last_sender();

private:
    void serve();
    void answer(const Answer &a, const uint8_t *req, const void *to);

    int fd_ = -1, other_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<uint8_t> last_;
    std::string sender_;
    std::thread thread_;
};

}  // namespace sntp::test
