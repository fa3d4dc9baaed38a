// The VRRP router state machine (init, backup, master) of one virtual
// router, kept in the state record the daemon publishes in the runtime
// table. It reads no clock: every event carries the time in milliseconds,
// so tests drive it through any sequence of events.
#ifndef VRRPD_ROUTER_HPP
#define VRRPD_ROUTER_HPP

#include "advert.hpp"
#include "vrrptab.h"

#include <cstdint>

namespace vrrpd {

using Millis = int64_t;

// What the daemon must do after an event.
struct Actions {
    bool send = false;  // send an advertisement with `priority`
    int priority = 0;
};

class Router {
public:
    // `own_addr` is the interface's primary address (network order);
    // `priority` 1-255; `preempt` as configured.
    Router(const Config &config, int priority, bool preempt, uint32_t own_addr);

    // Leaves init: the address owner (priority 255) becomes master at once,
    // any other router backup.
    Actions start(Millis now, int32_t wall);
    // The timers: the master advertises every interval, a backup takes over
    // when the master has been silent for the master-down interval.
    Actions tick(Millis now, int32_t wall);
    // A packet received from `src` (network order) with the TTL of its IP
    // header; counts it and its errors and follows the state rules.
    Actions receive(Millis now, int32_t wall, uint32_t src, int ttl, const uint8_t *pkt, size_t len);
    // Leaving: a master tells the backups with priority 0.
    Actions shutdown();

    // An advertisement went out.
    void note_sent() { rec_.adver_pckt_sndcnt++; }
    void set_priority(int priority);
    void clear_statistics();

    // When the next timer is due.
    Millis next_due() const;
    const vrrp_state_t &record() const { return rec_; }
    vrrp_state_t &record() { return rec_; }
    const Config &config() const { return config_; }

private:
    Millis interval() const { return Millis{config_.adver_int} * 1000; }
    Millis skew() const { return (256 - rec_.priority) * interval() / 256; }
    Millis down_interval() const { return 3 * interval() + skew(); }
    void become_master(Millis now, int32_t wall, Actions &a);
    void become_backup(Millis now, int32_t wall, uint32_t master, int priority);
    void publish_timers(Millis now);

    Config config_;
    vrrp_state_t rec_ = {};
    Millis adver_due_ = 0;
    Millis down_due_ = 0;
};

}  // namespace vrrpd

#endif
