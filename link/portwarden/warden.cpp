// The link manager's poll, dependency evaluation, reaping and job runs.
#include "warden.h"

#include "depend.h"
#include "notes.h"
#include "tarnfdb.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace portwarden {

namespace {

// A record and its mask for a masked write: only the fields set are stored.
template <typename Rec>
struct Masked {
    // Both start as zeros. A field that is never set keeps a zero mask, so the masked write leaves
    // the table's own value alone.
    Rec rec{};
    Rec mask{};

    // Fills the mask over the field's full width and casts the value to the field's type, so plain
    // ints can be given for narrow fields. Returning the object lets calls be chained.
    template <typename F, typename V>
    Masked &set(F Rec::*field, V value)
    {
        rec.*field = static_cast<F>(value);
        std::memset(&(mask.*field), 0xFF, sizeof(F));
        return *this;
    }
};

// Keeps just what fits an unsigned, enough for a 0x%x note; on a 64-bit system the result can't be
// turned back into the address.
unsigned shown(const void *p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

const char *updown(bool up)
{
    return up ? "up" : "down";
}

}  // namespace

Warden::Warden(Outside &outside, int hold_polls) : out_(outside), hold_(hold_polls) {}

// Makes a new table when init is true, otherwise opens the existing one. Each area's address is
// worked out from the one before it, so the order of the calls is fixed. load_ports has to follow
// before any poll, as it sets the record addresses.
bool Warden::open_table(bool init)
{
    base_ = static_cast<uint8_t *>(init ? linktab_whole_initopen() : linktab_whole_open(1));
    if (base_) {
        ether_ = static_cast<uint8_t *>(linktab_ether_init(base_));
        bp_ = static_cast<uint8_t *>(linktab_bp_init(ether_));
        sync_ = static_cast<uint8_t *>(linktab_linksync_init(bp_));
    }
    if (!base_ || !ether_ || !bp_ || !sync_) {
        note_fatal("no_init\n\r");
        return false;
    }
    note_debug("port_head(0x%x)\n", shown(base_));
    note_debug("ether_head(0x%x)\n", shown(ether_));
    note_debug("bp_head(0x%x)\n", shown(bp_));
    note_debug("linksync_head(0x%x)\n", shown(sync_));
    return true;
}

void Warden::load_ports()
{
    for (int i = 0; i < kEtherPorts; ++i) {
        EtherPort &p = ports_[i];
        // Slot 0 is the header, so port index i is at slot 1 + i. The address is set before the
        // read, so later polls have it even when this read fails.
        p.rec = ether_ + sizeof(linktab_ether_rec_t) * (1 + i);
        linktab_ether_rec_t r;
        const int err = linktab_ether_read(p.rec, &r);
        if (err < 0) {
            note_debug("etherdata_read NG,err(%d),(%d)\n\r", err, i);
            continue;
        }
        p.enabled = r.admin == 1;
        p.ether = r.ether;
        p.bport = r.bport;
        // The counters go on from the table's values: a stored 7 becomes 8 at the next link-up.
        p.ups = r.upcount;
        p.downs = r.downcount;
        note_debug("no(%d),etherno(%d)\n", i, p.ether);
    }
}

// Puts every port down on the outside, enabled or not, so that the first poll brings up just the
// ports whose link is found up. An error from set_port_flags is printed and the remaining ports
// are still cleared.
void Warden::clear_ports()
{
    for (EtherPort &p : ports_) {
        const int np = tarnfdb_np_port(p.bport);
        note_np("pc_set_port_flags [%d,%d] ", np, 0);
        const int err = out_.set_port_flags(np, false);
        if (err != 0)
            std::fprintf(stderr, "error(%d)", err);
        out_.sbplink(0, p.bport);
        p.notify = 0;
    }
}

// Makes outside calls only. Neither the table nor the ports' own state changes, and disabled ports
// are raised as well.
void Warden::raise_ports()
{
    for (const EtherPort &p : ports_) {
        out_.sbplink(1, p.bport);
        out_.set_port_flags(tarnfdb_np_port(p.bport), true);
    }
}

void Warden::close_table()
{
    // All four pointers lead into the one table, so they are dropped together, and a second call
    // closes nothing.
    if (base_)
        linktab_close();
    base_ = ether_ = bp_ = sync_ = nullptr;
}

// The order lets a change take effect within one round: links found by poll() are judged by
// evaluate(), and a job queued by poll() can start in run_jobs(). A failed poll is noted and the
// other steps still run.
void Warden::cycle()
{
    int err = poll();
    if (err != 0)
        note_debug("portmgr:get status fail(%d)\n", err);
    err = evaluate();
    if (err != 0)
        note_debug("portmgr:sync_bp_state_fail(%d)\n", err);
    reap();
    run_jobs();
}

// ---- Ethernet poll ------------------------------------------------------

void Warden::take_admin_states()
{
    for (int i = 0; i < kEtherPorts; ++i) {
        EtherPort &p = ports_[i];
        linktab_ether_rec_t r;
        const int err = linktab_ether_read(p.rec, &r);
        if (err < 0) {
            note_debug("etherdata_read NG,err(%d),(%d)\n\r", err, i);
            continue;
        }
        // Writes the flags field alone, so an admin state stored by someone else in the meantime
        // is not overwritten.
        if (r.flags & LINKTAB_CHANGED) {
            Masked<linktab_ether_rec_t> m;
            linktab_ether_write(p.rec, &m.set(&linktab_ether_rec_t::flags, r.flags & ~LINKTAB_CHANGED).rec, &m.mask);
        }
        p.enabled = r.admin == 1;
        note_debug("no(%d),etherno(%d),intertable(%s)\n", i, r.ether, p.enabled ? "ENABLE" : "DISABLE");
    }
}

int Warden::poll()
{
    linktab_ether_head_t head;
    int err = linktab_ether_read(ether_, &head);
    if (err < 0)
        return err;
    if (head.flags & LINKTAB_CHANGED) {
        // Cleared before the records are read, so a change made meanwhile
        // is either read now or flagged anew.
        Masked<linktab_ether_head_t> m;
        m.set(&linktab_ether_head_t::flags, head.flags & ~LINKTAB_CHANGED);
        linktab_ether_write(ether_, &m.rec, &m.mask);
        // An admin change calls for a new look at the dependent ports even when no link word
        // differs.
        recheck_ = true;
        take_admin_states();
    }

    uint16_t status[kEtherPorts] = {};
    err = out_.phy_status(status);
    if (err != 0) {
        note_debug("STATUS fail(%d)\n", err);
        return err;
    }
    for (int i = 0; i < kEtherPorts; ++i) {
        EtherPort &p = ports_[i];
        const uint16_t word = status[i];
        // heard is the up word of the latest poll and seen the number of polls in a row that read
        // it. Both are kept for disabled ports too, and a down word resets them.
        if (!(word & kLinkUp)) {
            p.heard = 0;
            p.seen = 0;
        } else if (word != p.heard) {
            p.heard = word;
            p.seen = 1;
        } else if (p.seen < UINT32_MAX) {
            // Stops at the largest value; wrapping to 0 would make a long steady link look new.
            ++p.seen;
        }
        // A disabled port keeps its last word, so a difference that arose meanwhile is dealt with
        // once the port is enabled.
        if (!p.enabled || word == p.last)
            continue;
        if ((word & kLinkUp) && !(p.last & kLinkUp)) {
            // With a hold of 2 the word must have been read three times; with 0 the first reading
            // is enough. Until then last stays as it is, so the next poll comes here again.
            if (p.seen > static_cast<uint32_t>(hold_))
                link_up(p, word);
        } else if (p.last & kLinkUp) {
            // Down, also when only the speed or duplex changed while up:
            // the next poll then finds the link up again.
            link_down(p);
        }
    }
    return 0;
}

void Warden::link_up(EtherPort &p, uint16_t word)
{
    ++p.ups;
    p.last = word;
    recheck_ = true;
    // When both speed bits are set, 1000M wins, in the note as well as in the stored speed.
    const bool g = word & kSpeed1000;
    const bool m = word & kSpeed100;
    const bool full = word & kFullDuplex;
    note_link("port %d LINK UP %s%s", p.ether, g ? "1000M " : m ? " 100M " : "  10M ", full ? "FULL." : "HALF.");
    // 1000M adds 1 and full duplex adds 2. 100M and 10M are not told apart here: both give 2 at
    // full duplex and 0 at half.
    out_.set_mac_if(p.ether, (g ? 1 : 0) + (full ? 2 : 0));
    out_.set_port_flags(tarnfdb_np_port(p.bport), true);
    out_.sbplink(1, p.bport);

    using E = linktab_ether_rec_t;
    Masked<E> e;
    // The table has its own codes: speed 3, 2 or 1 for 1000M, 100M or 10M, and duplex 1 for full,
    // 2 for half.
    e.set(&E::link, 1).set(&E::speed, g ? 3 : m ? 2 : 1).set(&E::duplex, full ? 1 : 2).set(&E::down, 0);
    e.set(&E::upcount, p.ups);
    linktab_ether_write(p.rec, &e.rec, &e.mask);
    Masked<linktab_bp_rec_t> b;
    b.set(&linktab_bp_rec_t::link, 1);
    // Indexed by the bridge port number itself, without the added one that Ethernet records need.
    linktab_bp_write(bp_ + sizeof(linktab_bp_rec_t) * p.bport, &b.rec, &b.mask);
    queue_job(true, p.bport);
}

void Warden::link_down(EtherPort &p)
{
    ++p.downs;
    // Zero rather than the word just read: after a mere speed change the next poll must see a
    // difference from last to report the link up again.
    p.last = 0;
    recheck_ = true;
    note_link("port %d LINK DOWN.  ", p.ether);
    out_.set_mac_if(p.ether, 0);
    out_.set_port_flags(tarnfdb_np_port(p.bport), false);
    out_.sbplink(0, p.bport);

    using E = linktab_ether_rec_t;
    Masked<E> e;
    e.set(&E::link, 0).set(&E::speed, 1).set(&E::duplex, 1).set(&E::down, 1).set(&E::downcount, p.downs);
    linktab_ether_write(p.rec, &e.rec, &e.mask);
    Masked<linktab_bp_rec_t> b;
    b.set(&linktab_bp_rec_t::link, 2);
    linktab_bp_write(bp_ + sizeof(linktab_bp_rec_t) * p.bport, &b.rec, &b.mask);
    // One notification at a time per Ethernet port: its learned entries
    // are flushed once, whichever bridge port it backs.
    if (p.notify == 0) {
        const pid_t child = out_.start_notify(p.bport);
        // A failed start leaves 0, so there is no child to wait for and the next link-down may
        // start one.
        p.notify = child > 0 ? child : 0;
    }
    queue_job(false, p.bport);
}

void Warden::queue_job(bool up, int bport)
{
    Job dropped;
    // push() reports whether a full queue had to give up a waiting job, which is then named in the
    // log. The new job goes in with no child, which is how run_jobs() knows that it has not been
    // started.
    if (jobs_.push({kLinkJob, uint8_t(up ? 1 : 0), uint16_t(bport), 0}, &dropped))
        note_link("linkmonitor queue full: dropped link %d %s\n", dropped.bport, updown(dropped.up));
    note_debug("queue head-count %d,next 0x%x\n", jobs_.count(), static_cast<unsigned>(jobs_.tail_slot()));
}

// ---- Dependency evaluation ----------------------------------------------

int Warden::evaluate()
{
    linktab_sync_head_t head;
    const int err = linktab_linksync_read(sync_, &head);
    if (err < 0)
        return err;
    if (head.flags & LINKTAB_CHANGED) {
        Masked<linktab_sync_head_t> m;
        m.set(&linktab_sync_head_t::flags, head.flags & ~LINKTAB_CHANGED);
        linktab_linksync_write(sync_, &m.rec, &m.mask);
        recheck_ = true;
    }
    // recheck_ is also set by link changes and admin changes in poll(). Without any of these the
    // entries are not read at all.
    if (!recheck_)
        return 0;
    note_debug("***check!!***(%d)(%d)\n", recheck_ ? 1 : 0, head.flags);
    // Filling with 0xFF bytes makes each element -1, meaning not read yet. The states read are
    // kept for this one evaluation, so a port named by several entries is read once unless
    // set_dependent() resets it.
    std::memset(depstate_, -1, sizeof depstate_);
    for (int i = 0; i < LINKTAB_SYNC_ENTRIES; ++i)
        judge_entry(i, sync_ + sizeof(linktab_sync_ent_t) * (1 + i));
    recheck_ = false;
    return 0;
}

// Goes through all four slots whatever count the entry gives. Empty slots and ports that cannot be
// read add nothing to the ups; the caller works out the downs from the entry and this number.
int Warden::count_ups(int index, const linktab_sync_ent_t &e)
{
    int ups = 0;
    for (int slot = 0; slot < 4; ++slot) {
        const uint8_t port = e.ports[slot];
        if (port == LINKTAB_NO_PORT) {
            note_debug("---(%d)INVALID(%d)---\n", index, slot);
            continue;
        }
        const int state = dependency_state(port);
        if (state < 0) {
            note_debug("---(%d)READNG(%d)---\n", index, port);
            continue;
        }
        if (state == 1)
            ++ups;
    }
    return ups;
}

// Gives 1 for up, 0 for not up and -2 for a failed read. The failure is remembered too, so the
// same port is not read again for the next entry that names it.
int Warden::dependency_state(uint8_t port)
{
    if (depstate_[port] == -1) {
        linktab_bp_rec_t r;
        depstate_[port] = linktab_bp_read(bp_ + sizeof r * port, &r) < 0 ? -2 : r.depstate == 1 ? 1 : 0;
    }
    return depstate_[port];
}

// Reads one entry, counts its ports if its rule asks for that, and acts on the verdict of judge().
// Entries under other rules are judged with 0 ups.
void Warden::judge_entry(int index, uint8_t *at)
{
    linktab_sync_ent_t e;
    const int err = linktab_linksync_read(at, &e);
    if (err < 0) {
        note_debug("linksyncdata_read NG,err(%d),(%d)\n\r", err, index);
        return;
    }
    const int np = tarnfdb_np_port(e.bport);
    const Rule rule = rule_of(e);
    int ups = 0;
    int downs = 0;
    if (rule == Rule::no_ports)
        note_debug("---(%d)config etherport==0 & vif->down(%d)---\n", index, e.bport);
    if (rule == Rule::counted) {
        note_debug("checkstart\n");
        ups = count_ups(index, e);
        downs = downs_of(e, ups);
        note_debug("---(%d)countup OK ups(%d),downs(%d)---\n", index, ups, downs);
    }
    const Verdict v = judge(e, ups);
    if (rule == Rule::counted) {
        note_debug(e.mode == LINKTAB_MODE_AND ? "---(%d)mode allup1down---\n" : "---(%d)mode alldown1up---\n",
                   index);
        // The phase comes from the entry as it was read, so the notes name the state before the
        // move.
        const Phase phase = phase_of(e);
        note_debug(phase == Phase::down ? "---(%d)state down---\n"
                   : phase == Phase::up ? "---(%d)state up---\n"
                                        : "---(%d)state idle---\n",
                   index);
        if (v.move == Move::up)
            note_debug(phase == Phase::idle ? "---(%d)idle&idle->up(%d)---\n" : "---(%d)down&down->up(%d)---\n",
                       index, np);
        else if (v.move == Move::down)
            note_debug(phase == Phase::idle ? "---(%d)idle&idle->down(%d)---\n" : "---(%d)up&up->down(%d)---\n",
                       index, np);
    }
    // Without a move nothing is written, and the counts in the table stay as the last move left
    // them.
    if (v.move == Move::none)
        return;
    set_dependent(e.bport, v.move == Move::up);
    using S = linktab_sync_ent_t;
    Masked<S> m;
    // A forced entry stores 0 for both counts, since nothing was counted for it. The mask leaves
    // the entry's settings, such as its mode and ports, untouched.
    m.set(&S::upcount, ups).set(&S::downcount, downs).set(&S::state, v.state);
    m.set(&S::flags, e.flags & ~LINKTAB_CHANGED);
    linktab_linksync_write(at, &m.rec, &m.mask);
    note_debug("---(%d) ups(%d),downs(%d),state(%d)---\n", index, ups, downs, v.state);
}

void Warden::set_dependent(int bport, bool up)
{
    depstate_[bport] = -1;  // read afresh by a later entry that counts it
    out_.sbplink(up ? 1 : 0, bport);
    Masked<linktab_bp_rec_t> b;
    b.set(&linktab_bp_rec_t::link, up ? 1 : 2);
    linktab_bp_write(bp_ + sizeof(linktab_bp_rec_t) * bport, &b.rec, &b.mask);
}

// ---- Children -------------------------------------------------------------

void Warden::reap()
{
    // Forgets children that have ended, which lets the next link-down of that port start a
    // notification. This runs after the poll, so a link-down in the same round still finds the old
    // child.
    for (EtherPort &p : ports_)
        if (p.notify > 0 && out_.finished(p.notify))
            p.notify = 0;
}

void Warden::run_jobs()
{
    // Goes round again only after removing a finished job, so the next script can start in the
    // same round in which the one before it is found to have ended.
    while (!jobs_.empty()) {
        // A reference, so that the child stored below stays with the job in the queue for later
        // rounds.
        Job &j = jobs_.head();
        if (j.child == 0) {
            char port[8];
            std::snprintf(port, sizeof port, "%d", j.bport);
            note_debug("%s %s %s %s\n", kLinkMonitor, "link", port, updown(j.up));
            const pid_t child = out_.start_script(j.bport, j.up != 0);
            // A script that cannot be started now is tried again next round.
            if (child > 0)
                j.child = child;
            return;
        }
        // Jobs behind a running script wait, which keeps the scripts in the order of the link
        // changes.
        if (!out_.finished(j.child))
            return;
        jobs_.pop();
    }
}

}  // namespace portwarden
