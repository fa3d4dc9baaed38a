// The VRRP router state machine.
#include "router.hpp"

#include <arpa/inet.h>
#include <cstring>

namespace vrrpd {

// Runs the master election as event handlers that update rec_ and answer with what to send; the
// caller does the sending. Master and backup are entered through become_master() and
// become_backup(), which also set the deadline that counts in that state, adver_due_ or down_due_.
// start() must come first, because in init neither tick() nor receive() changes the state.
// start(), tick() and an accepted packet end in publish_timers(), which puts the time left into
// the record.
Router::Router(const Config &config, int priority, bool preempt, uint32_t own_addr)
    : config_(config)
{
    rec_.vrid = config.vrid;
    rec_.priority = priority;
    rec_.naddr = config.naddr;
    // Microseconds here, while interval() works in milliseconds from config_: 1 s is 1000000 in
    // the record and 1000 for the timers.
    rec_.adver_int = config.adver_int * 1000000;
    rec_.preempt = preempt ? 1 : 0;
    rec_.status = VRRP_STATE_INIT;
    rec_.wantstate = VRRP_STATE_INIT;
    rec_.auth_type = config.auth_type;
    std::memcpy(rec_.auth_data, config.auth, sizeof rec_.auth_data);
    rec_.ipaddr = own_addr;
}

void Router::publish_timers(Millis now)
{
    const Millis due = rec_.status == VRRP_STATE_MASTER ? adver_due_ : down_due_;
    // An overdue timer reads 0; a negative rest would wrap to a huge value in the unsigned cast.
    const Millis left = due > now ? due - now : 0;
    if (rec_.status == VRRP_STATE_MASTER) {
        rec_.adver_timer = static_cast<uint32_t>(left);
        rec_.ms_down_timer = 0;
    } else {
        rec_.ms_down_timer = static_cast<uint32_t>(left);
        rec_.adver_timer = 0;
    }
}

void Router::become_master(Millis now, int32_t wall, Actions &a)
{
    if (rec_.status == VRRP_STATE_BACKUP)
        rec_.bck_to_mas_cnt++;
    rec_.status = rec_.wantstate = VRRP_STATE_MASTER;
    rec_.state_chg_time = wall;
    rec_.mast_ipaddr = rec_.ipaddr;
    rec_.mast_priority = rec_.priority;
    a.send = true;
    a.priority = rec_.priority;
    adver_due_ = now + interval();
}

void Router::become_backup(Millis now, int32_t wall, uint32_t master, int priority)
{
    if (rec_.status == VRRP_STATE_MASTER)
        rec_.mas_to_bck_cnt++;
    // Accepted advertisements also lead here while already backup, to refresh the master and
    // restart the down timer; the change time must not move then.
    if (rec_.status != VRRP_STATE_BACKUP)
        rec_.state_chg_time = wall;
    rec_.status = rec_.wantstate = VRRP_STATE_BACKUP;
    rec_.mast_ipaddr = master;
    rec_.mast_priority = priority;
    down_due_ = now + down_interval();
}

Actions Router::start(Millis now, int32_t wall)
{
    Actions a;
    rec_.initf = 1;
    if (rec_.priority == 255) {
        become_master(now, wall, a);
    } else {
        become_backup(now, wall, 0, 0);
    }
    publish_timers(now);
    return a;
}

Actions Router::tick(Millis now, int32_t wall)
{
    Actions a;
    if (rec_.status == VRRP_STATE_MASTER && now >= adver_due_) {
        a.send = true;
        a.priority = rec_.priority;
        // Counted from now, not from the missed deadline, so a late tick shifts the schedule
        // instead of causing a burst.
        adver_due_ = now + interval();
    } else if (rec_.status == VRRP_STATE_BACKUP && now >= down_due_) {
        become_master(now, wall, a);
    }
    publish_timers(now);
    return a;
}

Actions Router::receive(Millis now, int32_t wall, uint32_t src, int ttl, const uint8_t *pkt,
                        size_t len)
{
    Actions a;
    int priority = 0;
    switch (check(config_, pkt, len, ttl, &priority)) {
    case Verdict::accept: break;
    case Verdict::other_vrid: return a;
    case Verdict::err_ttl: rec_.err_ttl_cnt++; return a;
    case Verdict::err_ver: rec_.err_ver_cnt++; return a;
    case Verdict::err_plen: rec_.err_plen_cnt++; return a;
    case Verdict::err_sumchk: rec_.err_sumchk_cnt++; return a;
    case Verdict::err_autyp: rec_.err_autyp_cnt++; return a;
    case Verdict::err_autpas: rec_.err_autpas_cnt++; return a;
    case Verdict::err_interval: rec_.err_interval_cnt++; return a;
    case Verdict::err_addrlist: rec_.err_addrlist_cnt++; return a;
    }
    rec_.adver_pckt_rcvcnt++;

    if (rec_.status == VRRP_STATE_BACKUP) {
        // With priority 100 and a 1 s interval the skew is 156 * 1000 / 256 = 609 ms, against 3609
        // ms for a silent master.
        if (priority == 0) {
            // The master is leaving: take over after the skew only.
            down_due_ = now + skew();
        } else if (rec_.preempt == 0 || priority >= rec_.priority) {
            become_backup(now, wall, src, priority);
        }
        // A lower priority with preemption: ignored, so the down timer
        // runs out and this router takes over.
    } else if (rec_.status == VRRP_STATE_MASTER) {
        if (priority == 0) {
            a.send = true;
            a.priority = rec_.priority;
            adver_due_ = now + interval();
        } else if (priority > rec_.priority ||
                   (priority == rec_.priority && ntohl(src) > ntohl(rec_.ipaddr))) {
            become_backup(now, wall, src, priority);
        }
    }
    publish_timers(now);
    return a;
}

Actions Router::shutdown()
{
    Actions a;
    if (rec_.status == VRRP_STATE_MASTER) {
        a.send = true;
        a.priority = 0;
    }
    rec_.status = rec_.wantstate = VRRP_STATE_INIT;
    return a;
}

void Router::set_priority(int priority)
{
    // 0 is refused because in an advertisement it means a leaving master. A down timer already
    // running keeps the skew of the old priority.
    if (priority >= 1 && priority <= 255)
        rec_.priority = priority;
    if (rec_.status == VRRP_STATE_MASTER)
        rec_.mast_priority = rec_.priority;
}

void Router::clear_statistics()
{
    rec_.mas_to_bck_cnt = rec_.bck_to_mas_cnt = 0;
    rec_.adver_pckt_sndcnt = rec_.adver_pckt_rcvcnt = 0;
    rec_.err_ttl_cnt = rec_.err_ver_cnt = rec_.err_plen_cnt = rec_.err_autyp_cnt = 0;
    rec_.err_autpas_cnt = rec_.err_interval_cnt = rec_.err_sumchk_cnt = rec_.err_addrlist_cnt = 0;
}

Millis Router::next_due() const
{
    // In init this is down_due_, which is 0 until a backup deadline is first set.
    return rec_.status == VRRP_STATE_MASTER ? adver_due_ : down_due_;
}

}  // namespace vrrpd
