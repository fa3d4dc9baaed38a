// The simulated NP's inner pieces: the command buffer, the table of command
// kinds that the families fill, the segment and its lock, the trace text.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Everything the two public headers declare is exported; the rest of the
// library stays hidden.
#pragma GCC visibility push(default)
#include "npc.h"
#include "npsim.h"
#pragma GCC visibility pop
#include "tarn/shmlock.h"

// A command buffer (process-local heap memory, never shared).
//
//  offset size  field
//   0      4    magic: kCmdMagic while the buffer is live
//   4      2    kind: family << 8 | row (see Kind)
//   6      2    nparts: parts of a joint command
//   8      2    status: reply status, 0 success, -1 failure (callers read it)
//  10      2    reserved
//  12      4    err: error code of a failed reply (NPC_ERR_*)
//  16     64    args: the family's argument record
//  80     24    reply: six reply words
// 104      4    cap: room for parts of a joint command
// then          parts: the parts of a joint command (heap array)
struct npc_cmd {
    uint32_t magic;
    uint16_t kind;
    uint16_t nparts;
    int16_t status;
    uint16_t reserved;
    int32_t err;
    alignas(4) unsigned char args[64];
    uint32_t reply[6];
    uint32_t cap;
    npc_cmd **parts;
};
static_assert(offsetof(npc_cmd, status) == NPC_STATUS_OFFSET);
static_assert(offsetof(npc_cmd, err) == 12);
static_assert(offsetof(npc_cmd, args) == 16);
static_assert(offsetof(npc_cmd, reply) == 80);
static_assert(offsetof(npc_cmd, cap) == 104);

namespace npsim {

constexpr uint32_t kCmdMagic = 0x4E50434Du;  // "NPCM"

// Command kinds: the family in the high byte, the row of the family's table
// in the low byte. A new family takes the next number and adds its table to
// kinds.cpp.
enum Family : uint16_t {
    kCore = 0,    // joint
    kPort = 1,    // port.cpp
    kPhport = 2,  // phport.cpp
    kFdb = 3,     // fdb.cpp
    kVlan = 4,    // vlan.cpp
    kStream = 5,  // stream.cpp
    kClassify = 6,  // classify.cpp
    kStatis = 7,    // statis.cpp
    kL3if = 8,      // l3if.cpp
    kDebug = 9,     // debug.cpp
    kStatpack = 10, // statpack.cpp
    kFamilies
};
constexpr uint16_t kind_of(Family f, uint16_t row) { return static_cast<uint16_t>(f << 8 | row); }
constexpr uint16_t kJoint = kind_of(kCore, 0);

// Bounded text in a caller's buffer; never overflows, always terminated.
struct Text {
    char *buf;
    size_t cap;
    size_t len = 0;

    Text(char *b, size_t c) : buf(b), cap(c) { if (cap) buf[0] = 0; }
    void add(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void mac(const uint8_t m[6]);
};

// One row of a family's table.
struct KindRow {
    const char *name;  // the operation without npc_mk_, as traced and faulted
    // Apply to the NP state; answers 0 or an NPC_ERR_* code and may fill the
    // command's reply words.
    int32_t (*apply)(npsim_state_t &st, npc_cmd &c);
    // The arguments as trace text (after the name).
    void (*format)(const npc_cmd &c, Text &t);
};

struct FamilyTable {
    const KindRow *rows;
    uint16_t count;
};

extern const FamilyTable port_family;
extern const FamilyTable phport_family;
extern const FamilyTable fdb_family;
extern const FamilyTable vlan_family;
extern const FamilyTable stream_family;
extern const FamilyTable classify_family;
extern const FamilyTable statis_family;
extern const FamilyTable l3if_family;
extern const FamilyTable debug_family;
extern const FamilyTable statpack_family;

// The row of a kind, or null.
const KindRow *kind_row(uint16_t kind);
// The kind of a name, or -1.
int kind_by_name(const char *name);

// A new command of one kind with its arguments, status "not answered".
// `extra` bytes after the buffer carry what does not fit the argument record
// or the reply words; cmd_extra() finds them.
npc_cmd *cmd_new(uint16_t kind, size_t extra = 0);
inline unsigned char *cmd_extra(npc_cmd &c) { return reinterpret_cast<unsigned char *>(&c + 1); }
inline const unsigned char *cmd_extra(const npc_cmd &c) { return reinterpret_cast<const unsigned char *>(&c + 1); }
template <class A>
npc_cmd *cmd_make(uint16_t kind, const A &args)
{
    static_assert(sizeof(A) <= sizeof(npc_cmd::args));
    npc_cmd *c = cmd_new(kind);
    if (c)
        memcpy(c->args, &args, sizeof args);
    return c;
}
template <class A>
A cmd_args(const npc_cmd &c)
{
    static_assert(sizeof(A) <= sizeof(npc_cmd::args));
    A a;
    memcpy(&a, c.args, sizeof a);
    return a;
}
bool cmd_valid(const npc_cmd *c);

// The segment, attached once per process; null when it cannot be had.
npsim_state_t *segment();

// Holds the NP's lock for its lifetime and hands out the state, which
// it initialises when it finds it blank. ok() is false when the segment or
// its lock cannot be had.
class Lock {
public:
    Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    bool ok() const { return st_ != nullptr; }
    npsim_state_t &state() { return *st_; }

private:
    tarn::SharedLock::Holder hold_;
    npsim_state_t *st_ = nullptr;
};

// Clear the whole state (inside the lock).
void state_reset(npsim_state_t &st);
void fdb_reset(npsim_fdb_t &fdb);
void qos_reset(npsim_qos_t &qos);
// The streams and queues part of the state display.
void qos_dump(FILE *out, const npsim_state_t &st);
int fdb_lookup(const npsim_fdb_t &fdb, uint16_t fid, const uint8_t mac[6]);
// Slot of the VLAN `vid` or of the protocol group `group`; -1 when not held.
int vlan_lookup(const npsim_state_t &st, uint16_t vid);
int protgroup_lookup(const npsim_state_t &st, uint16_t group);
// Prints the VLANs and protocol groups (nothing while the NP holds none).
void print_vlans(FILE *out, const npsim_state_t &st);
// Prints the classify profiles, bindings, rules and mirrors (nothing while
// the NP holds none).
void print_classify(FILE *out, const npsim_state_t &st);
// Prints the L3 interfaces and the debug state (nothing while the NP holds
// no interface and its debug state is as at power-up).
void print_l3if(FILE *out, const npsim_state_t &st);
void print_debug(FILE *out, const npsim_state_t &st);

// Notes a processed command in the debug counter's records while the
// counter runs (inside the lock).
void debug_note(npsim_state_t &st, const npc_cmd &c);

// Faults (inside the lock): the mode to apply to this send of `name`, or 0.
int fault_take(npsim_state_t &st, const char *name);

// Trace (inside the lock): reserve the next entry, fill it later.
npsim_trace_entry_t &trace_append(npsim_state_t &st);

}  // namespace npsim
