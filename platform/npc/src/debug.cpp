// The debug family: the debug mode (0-5), the debug counter, which notes
// every command the NP processes while it runs in a ring of records, and the
// Ethernet controllers' software control tables, registers and buffer
// descriptors, drawn from the state of Ethernet ports 1-4.

#include "counters.h"

// Fixed sizes and offsets of the records that callers read straight out of a command's reply area.
static_assert(sizeof(npc_debug_rec_t) == 24);
static_assert(offsetof(npc_debug_rec_t, family) == 8);
static_assert(offsetof(npc_debug_rec_t, mode) == 16);
static_assert(offsetof(npsim_debug_t, recs) == 16);
static_assert(offsetof(npsim_state_t, debug) % 4 == 0);
static_assert(offsetof(npc_ph_devspec_t, rx_frames) == 16);
static_assert(offsetof(npc_ph_devspec_t, mac_if_mode) == 32);
static_assert(sizeof(npc_ph_devspec_t) == 36);
static_assert(offsetof(npc_ph_devregs_t, rbase) == 32);
static_assert(offsetof(npc_ph_devregs_t, rfcr) == 44);
static_assert(sizeof(npc_ph_devregs_t) == 48);
static_assert(sizeof(npc_bd_t) == 8);
static_assert(offsetof(npc_ph_devbd_t, rx) == 64);
// Two rings of 64 bytes each, at 8 bytes a descriptor, so NPC_BDS is 8.
static_assert(sizeof(npc_ph_devbd_t) == 128);

namespace npsim {
namespace {

// The row is the command's number within the family and also the index into kReplyBytes and
// `rows`; all three must keep the same order.
enum Row : uint16_t {
    kDebugMode,
    kDebugCounter,
    kGetDebugBuff,
    kGetPhDevspec,
    kGetPhDevregs,
    kGetPhDevbd,
    kRows
};
constexpr uint16_t kind(Row r) { return kind_of(kDebug, r); }

// Every command of the family carries both words. For the mode and counter commands `a` says
// whether to set and `b` is the new value; for the controller queries `a` is the Ethernet port.
struct Args {
    int32_t a;
    int32_t b;
};

// Bytes of extra reply area per row. The first two are 0 because they answer in reply word 0
// alone.
constexpr size_t kReplyBytes[kRows] = {
    0, 0, NPC_DEBUG_RECS * sizeof(npc_debug_rec_t), sizeof(npc_ph_devspec_t), sizeof(npc_ph_devregs_t),
    sizeof(npc_ph_devbd_t),
};

// Where the controllers of the simulated NP keep their rings and buffers.
constexpr uint32_t kBdBase = 0x00200000u;   // descriptors, 0x1000 per port
constexpr uint32_t kBufBase = 0x01000000u;  // buffers, 0x10000 per port
constexpr uint32_t kBufSize = 0x600u;
constexpr uint16_t kBdEmpty = 0x8000u;      // receive: free for the controller
constexpr uint16_t kBdWrap = 0x2000u;       // the ring's last descriptor
constexpr uint16_t kMaxFrame = 1518;

// The reply is taken before the write, so a set answers the previous mode. The range is checked
// only when setting, and a bad mode leaves the state unchanged.
int32_t apply_mode(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<Args>(c);
    if (a.a && (a.b < 0 || a.b >= NPC_DEBUG_MODES))
        return NPC_ERR_ARG;
    c.reply[0] = st.debug.mode;
    if (a.a)
        st.debug.mode = static_cast<uint32_t>(a.b);
    return 0;
}

int32_t apply_counter(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<Args>(c);
    c.reply[0] = st.debug.counter_on;
    if (!a.a)
        return 0;
    // Only a change from stopped to started empties the ring. Starting it again while it runs
    // keeps the records, and stopping keeps them readable afterwards.
    if (a.b && !st.debug.counter_on) {
        st.debug.nrecs = 0;
        memset(st.debug.recs, 0, sizeof st.debug.recs);
    }
    st.debug.counter_on = a.b ? 1 : 0;
    return 0;
}

// The records held, oldest first; reply word 0 their number.
int32_t apply_buff(npsim_state_t &st, npc_cmd &c)
{
    const npsim_debug_t &d = st.debug;
    const uint32_t n = d.nrecs < NPC_DEBUG_RECS ? d.nrecs : NPC_DEBUG_RECS;
    auto *out = reinterpret_cast<npc_debug_rec_t *>(cmd_extra(c));
    // nrecs counts every record since the start, so nrecs - n is the oldest one still held. With a
    // ring of 4 and 6 records, n is 4 and the slots are read as 2, 3, 0, 1.
    for (uint32_t i = 0; i < n; ++i)
        out[i] = d.recs[(d.nrecs - n + i) % NPC_DEBUG_RECS];
    c.reply[0] = n;
    return 0;
}

// Ports index phports by their own number, so element 0 is never answered here.
const npsim_phport_t *ether_of(const npsim_state_t &st, int32_t e)
{
    return e >= 1 && e <= NPSIM_PHPORTS ? &st.phports[e] : nullptr;
}

int32_t apply_devspec(npsim_state_t &st, npc_cmd &c)
{
    const int32_t e = cmd_args<Args>(c).a;
    const npsim_phport_t *p = ether_of(st, e);
    if (!p)
        return NPC_ERR_ARG;
    // Views the counter words through the reply struct, whose layout is asserted in counters.cpp.
    // The pointer is used without a null test, so each port ether_of accepts must also have a
    // counter block.
    const npc_ph_statis_t *cnt = reinterpret_cast<const npc_ph_statis_t *>(ether_counters(st.counters, e));
    npc_ph_devspec_t s{};
    // Each port has 0x1000 bytes of descriptors with the send ring in the upper half: port 3 gets
    // 0x00202000 for receive and 0x00202800 for send.
    s.rx_bd_base = kBdBase + 0x1000u * static_cast<uint32_t>(e - 1);
    s.tx_bd_base = s.rx_bd_base + 0x800u;
    s.max_frame = kMaxFrame;
    s.rx_frames = cnt->inFrames;
    s.tx_frames = cnt->outFrames;
    s.shaping_rate = p->shaping_rate;
    s.shaping_burst = p->shaping_burst;
    s.mac_if_mode = static_cast<uint8_t>(p->mac_if_mode);
    s.recept_pause = p->recept_pause ? 1 : 0;
    s.state = 1;
    s.debug_mode = static_cast<uint8_t>(st.debug.mode);
    memcpy(cmd_extra(c), &s, sizeof s);
    return 0;
}

int32_t apply_devregs(npsim_state_t &st, npc_cmd &c)
{
    const int32_t e = cmd_args<Args>(c).a;
    const npsim_phport_t *p = ether_of(st, e);
    if (!p)
        return NPC_ERR_ARG;
    const uint32_t mode = static_cast<uint32_t>(p->mac_if_mode);
    npc_ph_devregs_t r{};
    r.maccfg1 = 0x5u | (p->recept_pause ? 0x20u : 0u);          // receive, transmit, pause
    // Bit 1 of the interface mode selects full duplex and bit 0 the gigabit interface, the same
    // coding dump.cpp prints. Mode 3 gives 0x7201 and mode 0 gives 0x7100.
    r.maccfg2 = 0x7000u | (mode & 2 ? 0x1u : 0u) | (mode & 1 ? 0x200u : 0x100u);  // duplex, interface
    r.ipgifg = 0x40605060u;
    r.hafdup = 0x00A1F037u;
    r.maxfrm = 1536;
    r.ifstat = 0;
    r.macstnaddr1 = 0x0000A0DEu;                                  // the port's address
    r.macstnaddr2 = 0x00000000u | static_cast<uint32_t>(e);
    // The low 16 bits of the ring addresses apply_devspec reports, as kBdBase has none of those
    // bits set. Port 3 gives 0x2000 and 0x2800; change both functions together.
    r.rbase = static_cast<uint16_t>(0x1000u * static_cast<uint32_t>(e - 1));
    r.tbase = static_cast<uint16_t>(r.rbase + 0x800u);
    r.mrblr = kBufSize;
    r.maxflr = kMaxFrame;
    r.minflr = 64;
    r.pausetime = p->recept_pause ? 0xF000u : 0u;
    r.rfcr = 0x10;
    r.tfcr = 0x10;
    r.retlim = 15;
    memcpy(cmd_extra(c), &r, sizeof r);
    return 0;
}

// Builds both rings from the port number alone, as if idle: lengths are 0 and each receive
// descriptor is marked empty.
int32_t apply_devbd(npsim_state_t &st, npc_cmd &c)
{
    const int32_t e = cmd_args<Args>(c).a;
    if (!ether_of(st, e))
        return NPC_ERR_ARG;
    npc_ph_devbd_t b{};
    const uint32_t base = kBufBase + 0x10000u * static_cast<uint32_t>(e - 1);
    for (uint32_t i = 0; i < NPC_BDS; ++i) {
        const uint16_t wrap = i == NPC_BDS - 1 ? kBdWrap : 0;
        b.tx[i] = npc_bd_t{wrap, 0, base + kBufSize * i};
        // Receive buffers follow the send buffers. For port 2 the first is 0x01010000 + 0x600 * 8
        // = 0x01013000. The last descriptor carries both flags, 0xA000. All 16 buffers take 0x6000
        // bytes, well within the port's 0x10000.
        b.rx[i] = npc_bd_t{static_cast<uint16_t>(kBdEmpty | wrap), 0, base + kBufSize * (NPC_BDS + i)};
    }
    memcpy(cmd_extra(c), &b, sizeof b);
    return 0;
}

void format_none(const npc_cmd &, Text &) {}
void format_one(const npc_cmd &c, Text &t) { t.add(" %d", cmd_args<Args>(c).a); }
void format_two(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<Args>(c);
    t.add(" %d %d", a.a, a.b);
}

const KindRow rows[kRows] = {
    {"debug_mode", apply_mode, format_two},
    {"debug_counter", apply_counter, format_two},
    {"get_debug_buff", apply_buff, format_none},
    {"get_ph_devspec", apply_devspec, format_one},
    {"get_ph_devregs", apply_devregs, format_one},
    {"get_ph_devbd", apply_devbd, format_one},
};

// Fills in both arguments, zero when not given, and returns null when no command could be made.
npc_cmd *make(Row r, int32_t a = 0, int32_t b = 0)
{
    npc_cmd *c = cmd_new(kind(r), kReplyBytes[r]);
    if (c) {
        const Args args{a, b};
        memcpy(c->args, &args, sizeof args);
    }
    return c;
}

bool answered(const npc_cmd_t *cmd, Row r) { return cmd_valid(cmd) && cmd->kind == kind(r) && cmd->status == 0; }

// On success *out points into the command itself, so it's usable only as long as the command is.
// On failure it is set to null, and a null `out` just tests the answer.
template <class T>
int read_reply(const npc_cmd_t *cmd, Row r, const T **out)
{
    const bool ok = answered(cmd, r);
    if (out)
        *out = ok ? reinterpret_cast<const T *>(cmd_extra(*cmd)) : nullptr;
    return ok ? 0 : -1;
}

}  // namespace

const FamilyTable debug_family = {rows, kRows};

void debug_note(npsim_state_t &st, const npc_cmd &c)
{
    npsim_debug_t &d = st.debug;
    // Debug commands aren't noted, so reading the ring or the mode doesn't push out the records
    // being looked at. kJoint commands are left out too.
    if (!d.counter_on || c.kind >> 8 == kDebug || c.kind == kJoint)
        return;
    int32_t first;
    memcpy(&first, c.args, sizeof first);
    // Once the ring is full the modulo wraps and the newest record replaces the oldest.
    npc_debug_rec_t &r = d.recs[d.nrecs % NPC_DEBUG_RECS];
    r = npc_debug_rec_t{};
    r.seq = static_cast<int32_t>(d.nrecs);
    r.time_ms = st.clock_ms;
    r.family = static_cast<uint16_t>(c.kind >> 8);
    r.op = static_cast<uint16_t>(c.kind & 0xFFu);
    r.err = static_cast<uint16_t>(c.err);
    // Keeps the low 16 bits of the first argument: 70000 is recorded as 4464.
    r.arg = static_cast<uint16_t>(first);
    r.mode = static_cast<uint16_t>(d.mode);
    d.nrecs++;
}

void print_debug(FILE *out, const npsim_state_t &st)
{
    const npsim_debug_t &d = st.debug;
    // Prints nothing while the family is unused. The number shown is nrecs, which can exceed what
    // the ring still holds.
    if (!d.mode && !d.counter_on && !d.nrecs)
        return;
    fprintf(out, "\ndebug: mode %u, counter %s, %u records\n", d.mode, d.counter_on ? "started" : "stopped", d.nrecs);
}

}  // namespace npsim

using namespace npsim;

// The flags become 0 or 1 and a query sends 0 as its value. The mode itself goes through
// unchecked; apply_mode rejects one out of range.
npc_cmd_t *npc_mk_debug_mode(int set, int mode) { return make(kDebugMode, set ? 1 : 0, set ? mode : 0); }
npc_cmd_t *npc_mk_debug_counter(int set, int on) { return make(kDebugCounter, set ? 1 : 0, set && on ? 1 : 0); }
npc_cmd_t *npc_mk_get_debug_buff(void) { return make(kGetDebugBuff); }
npc_cmd_t *npc_mk_get_ph_devspec(int ether) { return make(kGetPhDevspec, ether); }
npc_cmd_t *npc_mk_get_ph_devregs(int ether) { return make(kGetPhDevregs, ether); }
npc_cmd_t *npc_mk_get_ph_devbd(int ether) { return make(kGetPhDevbd, ether); }

int npc_rd_debug_mode(const npc_cmd_t *cmd)
{
    return answered(cmd, kDebugMode) ? static_cast<int>(cmd->reply[0]) : -1;
}

int npc_rd_debug_counter(const npc_cmd_t *cmd)
{
    return answered(cmd, kDebugCounter) ? static_cast<int>(cmd->reply[0]) : -1;
}

// The count comes from reply word 0 and is set to 0 on failure, together with a null record
// pointer.
int npc_rd_get_debug_buff(const npc_cmd_t *cmd, const npc_debug_rec_t **recs, int *count)
{
    const int rc = read_reply(cmd, kGetDebugBuff, recs);
    if (count)
        *count = rc == 0 ? static_cast<int>(cmd->reply[0]) : 0;
    return rc;
}

int npc_rd_get_ph_devspec(const npc_cmd_t *cmd, const npc_ph_devspec_t **out)
{
    return read_reply(cmd, kGetPhDevspec, out);
}

int npc_rd_get_ph_devregs(const npc_cmd_t *cmd, const npc_ph_devregs_t **out)
{
    return read_reply(cmd, kGetPhDevregs, out);
}

int npc_rd_get_ph_devbd(const npc_cmd_t *cmd, const npc_ph_devbd_t **out)
{
    return read_reply(cmd, kGetPhDevbd, out);
}
