// The counter store of the simulated NP: where each family keeps the words
// of a key in the segment (npsim_counters_t), for the statistics commands,
// the bulk octet pack and the test interface. Call inside the NP's lock.
//
// Each function answers the key's words in reply order (npsim_counters.h
// gives the widths), or null when the number is not a key of its family.
#pragma once

#include "sim.h"

namespace npsim {

// Word offsets within a key's words.
constexpr int kEtherOutOctets = 0;     // npc_ph_statis_t::outOctets
constexpr int kEtherInOctets = 9;      // npc_ph_statis_t::inOctets
constexpr int kPortClasses = 10;       // first class word of a bridge port
constexpr int kPortClassWords = 3;     // inOctets, inFrames, inDiscards
constexpr int kPvInOctets = 0;
constexpr int kPvOutOctets = 3;
constexpr int kStreamClassWords = 10;  // flags, outOctets, outFrames, outDiscards, 3 colours
constexpr int kStreamOutOctets = 1;    // within a class
constexpr int kMeminfoStatus = 0;
constexpr int kMeminfoPools = 1;       // two pools of 6 words follow

// The slot of bridge port 1-10 or 101-164 (0-73), or -1.
int bport_slot(int32_t port);

uint32_t *ether_counters(npsim_counters_t &c, int32_t ether);    // 1-4
uint32_t *port_counters(npsim_counters_t &c, int32_t port);      // bridge port
uint32_t *stream_counters(npsim_counters_t &c, int32_t stream);  // 0-1023
uint32_t *l3_counters(npsim_counters_t &c, int32_t l3if);        // 1-64
uint32_t *meminfo_counters(npsim_counters_t &c);
// A (VID, port) pair's words for reading: a block of zeros while the pair
// was never set. Null when the VID (0-8191) or the port is out of range.
const uint32_t *pv_counters(const npsim_counters_t &c, int32_t vid, int32_t port);
// The same for writing: the pair takes a free slot when it has none; null
// also when the table is full.
uint32_t *pv_counters_take(npsim_counters_t &c, int32_t vid, int32_t port);

// Zeroes the families whose NPC_STATIS_ bits are set in `mask`.
void counters_clear(npsim_counters_t &c, uint32_t mask);

}  // namespace npsim
