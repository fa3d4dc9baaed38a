// The link manager's work between two sleeps, on the port link table:
//
//   poll      the Ethernet header's changed flag (admin states), the PHY
//             status words, and for each enabled port whose word changed a
//             link-up or link-down: NP, link table, notification, script job
//   evaluate  the link-dependency entries, when something changed
//   reap      the notification children that ended
//   run_jobs  the link-monitor script runs, one at a time, in order
//
// Link-up hold (-u n): a link-up counts only once the same up status word
// has been read on n + 1 consecutive polls; a link-down acts at once.
#pragma once

#include "jobs.h"
#include "linktab.h"
#include "outside.h"

#include <cstdint>
#include <sys/types.h>

namespace portwarden {

// One Ethernet port as the poller keeps it.
struct EtherPort {
    bool enabled = false;    // the record's admin state is 1
    uint8_t ether = 0;       // physical port number
    uint8_t bport = 0;       // the bridge port it backs
    uint8_t *rec = nullptr;  // its record in the Ethernet area
    uint32_t ups = 0;        // link-ups counted
    uint32_t downs = 0;      // link-downs counted
    uint16_t last = 0;       // last status word taken, 0 while down
    uint16_t heard = 0;      // the up word read on the last `seen` polls
    uint32_t seen = 0;
    pid_t notify = 0;        // the pending database notification child
};

// PHY status word bits.
constexpr uint16_t kLinkUp = 0x1;
constexpr uint16_t kSpeed1000 = 0x2;
constexpr uint16_t kSpeed100 = 0x4;
constexpr uint16_t kFullDuplex = 0x8;

class Warden {
public:
    Warden(Outside &outside, int hold_polls);

    // Attaches the link table (initialising it when `init`) and finds its
    // areas; false ("no_init") when the table is not there.
    bool open_table(bool init);
    // Loads the four Ethernet records: enabled, numbers, counters.
    void load_ports();
    // Every Ethernet port's NP flag cleared and its bridge port down.
    void clear_ports();
    // One round: poll, evaluate, reap, run_jobs, each failure noted.
    void cycle();
    // Every Ethernet port's bridge port up and NP flag set (at the stop).
    void raise_ports();
    void close_table();

    int poll();
    int evaluate();
    void reap();
    void run_jobs();

    const EtherPort &port(int i) const { return ports_[i]; }
    const JobQueue &jobs() const { return jobs_; }
    bool recheck() const { return recheck_; }

private:
    void link_up(EtherPort &p, uint16_t word);
    void link_down(EtherPort &p);
    void queue_job(bool up, int bport);
    void take_admin_states();
    void judge_entry(int index, uint8_t *at);
    int count_ups(int index, const linktab_sync_ent_t &e);
    int dependency_state(uint8_t port);
    void set_dependent(int bport, bool up);

    Outside &out_;
    int hold_;
    uint8_t *base_ = nullptr;
    uint8_t *ether_ = nullptr;  // Ethernet area: header record, port records
    uint8_t *bp_ = nullptr;     // bridge-port area
    uint8_t *sync_ = nullptr;   // dependency area: header record, entries
    EtherPort ports_[kEtherPorts];
    JobQueue jobs_;
    bool recheck_ = false;
    // The state byte of each bridge port as one evaluation read it (-1 not
    // read yet, -2 unreadable): a port many entries depend on is read once.
    int8_t depstate_[LINKTAB_BP_RECORDS] = {};
};

}  // namespace portwarden
