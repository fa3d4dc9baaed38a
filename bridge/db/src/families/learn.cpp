// The learning path (see learn.h).
#include "families/learn.h"

#include <cstring>
#include <initializer_list>
#include <syslog.h>

#include "blocks/clock.h"
#include "families/fdb.h"
#include "families/port.h"
#include "families/vlan.h"

namespace tarn::db {
namespace {

constexpr uint32_t kSldWindow = 3;   // NP time units a burst of reports may span
constexpr uint32_t kSldBurst = 3;    // reports allowed within the window

// Copies the bytes instead of casting the pointer, because fields of an indication need not be
// aligned for their type. The value is taken in host byte order.
uint16_t u16_at(const uint8_t *b, int at)
{
    uint16_t v;
    memcpy(&v, b + at, 2);
    return v;
}

uint32_t u32_at(const uint8_t *b, int at)
{
    uint32_t v;
    memcpy(&v, b + at, 4);
    return v;
}

// The lowest bit of the first byte marks multicast and broadcast addresses, which cannot be a
// station's source address.
bool group_address(const uint8_t *mac) { return mac[0] & 1; }

} // namespace

Learned add_dfil_by_learn_ind(Db &db, const uint8_t *head, const uint8_t *ind)
{
    // Two clocks are kept apart: now is host time in seconds and goes into stamp, while tick is NP
    // time and goes into last_validate.
    const uint32_t now = wall_seconds();
    const int port = u16_at(ind, 2);
    const uint32_t tick = u32_at(ind, 6);
    const uint32_t entry = u32_at(ind, 10);
    // An Ethernet frame starts with the six-byte destination, followed by the source.
    const uint8_t *src = head + 6;

    PortRec *p = lookup_port(db.cfg, port);
    if (!p || !(p->part.p_flag & TARNFDB_PF_LEARN) || group_address(src))
        return Learned::Handled;
    VlanRec *v = lookup_vlan(db.cfg, ingress_rules(db, port, head));
    if (!v)
        return Learned::Handled;
    FdbTable &t = v->fdb;

    int moved_from = 0;
    if (FilRec *old = lookup_fil_by_mac(db, t, src)) {
        // Only a learned entry the NP knows, seen on another port, moves.
        if (entry != db.fil_off(old) || old->port == uint32_t(port) || old->fil_type == kFilStatic)
            return Learned::Handled;
        // The old port must be saved before rem_fdbentry frees the record.
        moved_from = int(old->port);
        if (rem_fdbentry(db, kFilDynamic, t, src, 0).failed())
            return Learned::Handled;
    }
    // The limit is compared with all entries of the table, static ones included; 0 means no limit.
    if (t.learnlimit && t.nfil >= t.learnlimit)
        return Learned::Handled;
    const Header &h = db.hdr();
    if (h.fdb_userarea && h.nfil_usr >= h.fdb_userarea)
        return Learned::Stopped;
    // Learning does not evict another entry when the free list is empty, unlike the creation of
    // local and static entries; it reports Stopped.
    FilRec *f = alloc_fil(db);
    if (!f || !place_fdbentry(db, t, f, {src, uint32_t(port), 0, kFilDynamic, 0, tick, now}, true))
        return Learned::Stopped;
    if (moved_from)
        simple_loop_detection(db, *v, src, moved_from, port, tick);
    return Learned::Handled;
}

void simple_loop_detection(Db &db, VlanRec &v, const uint8_t *mac, int from, int to,
                           uint32_t tick)
{
    if (!(v.vlan_flag & TARNFDB_VF_SLD))
        return;
    bool report;
    // The difference is unsigned, so it stays right when NP time wraps. With no port to block,
    // moves at ticks 100, 101 and 102 after a quiet time are reported and raise the count to 3;
    // one at 103 is dropped, and one at 106, 4 units after the last report, starts a new burst.
    if (tick - v.sld_last_tick > kSldWindow) {
        touch(v.sld_msgcnt) = 0;
        report = true;
    } else {
        report = v.sld_msgcnt < kSldBurst;
    }
    bool blocked = false;
    for (int n : {from, to}) {
        PortRec *p = lookup_port(db.cfg, n);
        if (p && p->sldbkr_on == 1 && p->sldbkr_state != 2) {
            block_port_sldbkr(db, *p);
            blocked = true;
        }
    }
    // Blocking a port is reported even when the burst is used up.
    if (!report && !blocked)
        return;
    syslog(LOG_LOCAL5 | LOG_WARNING,
           "simple_loop_detection:LOOP ? (%02x:%02x:%02x:%02x:%02x:%02x)(%d->%d)(VLAN \"%s\")",
           mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], from, to, v.name);
    // Dropped moves do not reach this line, so they do not extend the window.
    touch(v.sld_last_tick) = tick;
    touch(v.sld_msgcnt)++;
}

void do_aging(Db &db)
{
    const uint32_t now = wall_seconds();
    VlanT::List::for_each(db.cfg, db.hdr().vlan_head, [&](VlanRec &v) {
        FdbTable &t = v.fdb;
        // The scan stops early once the table has no dynamic entries left.
        for (uint32_t b = 0; b < kFdbBuckets && t.nfil_d; b++) {
            for (FilRec *f = db.fil(t.bucket[b]); f;) {
                FilRec *next = db.fil(f->next);
                if (f->fil_type == kFilDynamic) {
                    const PortRec *p = lookup_port(db.cfg, int(f->port));
                    if (!p)
                        break;  // the rest of this bucket waits for the next pass
                    const int64_t quiet = int64_t(now) - int64_t(f->stamp);
                    uint32_t np[6];
                    // The NP is asked only about entries whose stamp is older than the port's
                    // aging time. If the query fails, the entry stays as it is.
                    if (quiet > int64_t(p->aging) && search_fil_to_NP(db, t, f->mac, np) == 0) {
                        const uint32_t idle = np[1] - np[5];
                        // Idle time is in thousandths of a second and aging in seconds; 64 bits
                        // keep the product from overflowing.
                        if (uint64_t(idle) > uint64_t(p->aging) * 1000) {
                            rem_fdbentry_at(db, t, f);
                        } else {
                            touch(f->last_validate) = np[5];
                            // Moves the stamp back to when the station was last heard. With aging
                            // 300 and an idle time of 250000, the stamp becomes now - 250, so the
                            // NP is next asked once 51 more seconds have passed.
                            touch(f->stamp) = now - idle / 1000;
                        }
                    }
                }
                f = next;
            }
        }
    });
}

} // namespace tarn::db
