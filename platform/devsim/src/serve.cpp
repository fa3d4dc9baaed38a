// The simulated drivers' answers: one row per request code, each reading
// and writing the caller's block in the caller's byte order.

#include <cerrno>
#include <cstring>

#include "npsim.h"
#include "state.h"

namespace devsim {
namespace {

// The caller's block, read and written in the caller's byte order.
struct Block {
    // The request arrives in this buffer and the answer is written over it, so a handler must read
    // an argument before it writes to the same offset.
    uint8_t *p;
    uint32_t n;
    bool swap;

    // The accessors do not check offsets, apart from put_words. They rely on devsim_serve having
    // compared n with the row's need before the handler runs.
    uint8_t u8(uint32_t off) const { return p[off]; }
    void put8(uint32_t off, uint8_t v) { p[off] = v; }
    uint16_t u16(uint32_t off) const
    {
        uint16_t v;
        // Copied with memcpy because a plain byte buffer promises no alignment for wider types.
        std::memcpy(&v, p + off, 2);
        return swap ? __builtin_bswap16(v) : v;
    }
    void put16(uint32_t off, uint16_t v)
    {
        v = swap ? __builtin_bswap16(v) : v;
        std::memcpy(p + off, &v, 2);
    }
    uint32_t u32(uint32_t off) const
    {
        uint32_t v;
        std::memcpy(&v, p + off, 4);
        return swap ? __builtin_bswap32(v) : v;
    }
    void put32(uint32_t off, uint32_t v)
    {
        v = swap ? __builtin_bswap32(v) : v;
        std::memcpy(p + off, &v, 4);
    }
    void put_words(uint32_t off, const uint32_t *w, uint32_t count)
    {
        // Writes only words that fit whole: with off 0 and n 10, words 0 and 1 go in and word 2,
        // which would end at byte 12, stops the loop.
        for (uint32_t i = 0; i < count && off + 4 * i + 4 <= n; ++i)
            put32(off + 4 * i, w[i]);
    }
};

using Handler = int (*)(devsim_state_t &st, Block &b);

// Device and code together select a row. A handler returns 0 or a positive errno value, which
// devsim_serve turns into -1 and the error.
struct Row {
    int device;
    uint32_t code;
    uint32_t need; // bytes of the block the driver reads or writes
    Handler handler;
};

// ---- vifs and their map ---------------------------------------------------

int create_vif(devsim_state_t &st, Block &b)
{
    const uint32_t vif = b.u32(0);
    if (vif >= DEVSIM_VIFS)
        return EINVAL;
    devsim_vif_t &v = st.vifs[vif];
    if (v.exists)
        return EEXIST;
    // Clearing the whole entry also zeroes its counters and mapping, so a new vif starts unmapped.
    v = {};
    v.exists = 1;
    return 0;
}

int delete_vif(devsim_state_t &st, Block &b)
{
    const uint32_t vif = b.u32(0);
    if (vif >= DEVSIM_VIFS)
        return EINVAL;
    devsim_vif_t &v = st.vifs[vif];
    if (!v.exists)
        return ENOENT;
    // A mapped vif must be unmapped first, or a slot in st.hash would go on naming a vif that is
    // gone.
    if (v.mapped)
        return EBUSY;
    v = {};
    return 0;
}

int query_vif(devsim_state_t &st, Block &b)
{
    const uint32_t vif = b.u32(0);
    if (vif >= DEVSIM_VIFS)
        return EINVAL;
    return st.vifs[vif].exists ? 0 : ENOENT;
}

// Valid ports run from 1 to DEVSIM_NPPORTS - 1, and only blade 0 is present. The port is checked
// first, so a bad port on a bad blade gives EINVAL, not ENXIO.
int check_port(uint8_t blade, uint32_t npport)
{
    if (npport < 1 || npport >= DEVSIM_NPPORTS)
        return EINVAL;
    return blade == 0 ? 0 : ENXIO;
}

int map_vif(devsim_state_t &st, Block &b)
{
    const uint8_t vif = b.u8(0), blade = b.u8(1), npport = b.u8(2);
    devsim_vif_t &v = st.vifs[vif];
    if (!v.exists)
        return ENOENT;
    if (v.mapped)
        return EEXIST;
    if (const int e = check_port(blade, npport))
        return e;
    // The mapping is kept twice, in the first free slot of the port's hash row and in the vif's
    // own entry, and unmap_vif has to undo both. Nothing is written before a free slot is found,
    // so a full row gives ENOSPC with the state unchanged.
    for (devsim_slot_t &s : st.hash[devsim_port_hash(blade, npport)]) {
        if (s.used)
            continue;
        s = {1, vif, blade, npport};
        v.mapped = 1;
        v.blade = blade;
        v.npport = npport;
        return 0;
    }
    return ENOSPC;
}

int unmap_vif(devsim_state_t &st, Block &b)
{
    const uint8_t vif = b.u8(0), blade = b.u8(1), npport = b.u8(2);
    devsim_vif_t &v = st.vifs[vif];
    // The caller must name the very blade and port the vif is mapped to. This also means the hash
    // below leads to the row map_vif used.
    if (!v.exists || !v.mapped || v.blade != blade || v.npport != npport)
        return ENOENT;
    devsim_slot_t *slots = st.hash[devsim_port_hash(blade, npport)];
    int i = 0;
    while (i < DEVSIM_SLOTS && !(slots[i].used && slots[i].vif == vif))
        ++i;
    // Later slots move up: a hash's slots end at the first empty one.
    for (; i < DEVSIM_SLOTS; ++i)
        slots[i] = i + 1 < DEVSIM_SLOTS ? slots[i + 1] : devsim_slot_t{};
    v.mapped = 0;
    v.blade = 0;
    v.npport = 0;
    return 0;
}

int get_vif_map(devsim_state_t &st, Block &b)
{
    const devsim_vif_t &v = st.vifs[b.u8(0)];
    if (!v.exists)
        return ENOENT;
    // An unmapped vif succeeds too and answers port 0, which check_port never lets into a mapping.
    b.put8(1, v.blade);
    b.put8(2, v.npport);
    return 0;
}

int get_hash_slot(devsim_state_t &st, Block &b)
{
    const uint32_t hash = b.u32(0), slot = b.u32(4);
    if (hash >= DEVSIM_HASHES || slot >= DEVSIM_SLOTS)
        return EINVAL;
    const devsim_slot_t &s = st.hash[hash][slot];
    if (!s.used)
        return ENOENT;
    // The answer replaces the question: the vif lands on the hash argument and the blade on the
    // slot argument, both read above.
    b.put32(0, s.vif);
    b.put32(4, s.blade);
    b.put32(8, s.npport);
    return 0;
}

int get_port_hash(devsim_state_t &, Block &b)
{
    // Uses no state. It is the same hash map_vif applies, so the answer names the row of st.hash
    // in which that blade and port would be placed.
    b.put8(0, devsim_port_hash(b.u8(1), b.u8(2)));
    return 0;
}

// ---- QoS maps -------------------------------------------------------------

devsim_qos_t *qos_entry(devsim_state_t &st, const Block &b)
{
    // The priority is byte 0 and the vif byte 4, while the table is indexed by vif first. Out of
    // range gives null, which the callers turn into EINVAL.
    const uint8_t pri = b.u8(0), vif = b.u8(4);
    return pri < DEVSIM_QOS_PRIS && vif < DEVSIM_QOS_VIFS ? &st.qos[vif][pri] : nullptr;
}

int set_qos(devsim_state_t &st, Block &b)
{
    devsim_qos_t *q = qos_entry(st, b);
    // The stream must leave its top bit clear, so 0x7fff is the largest accepted.
    if (!q || b.u16(2) >= 0x8000)
        return EINVAL;
    q->clscol = b.u8(1);
    q->stream = b.u16(2);
    return 0;
}

int delete_qos(devsim_state_t &st, Block &b)
{
    // An entry carries no mark of having been set, so deleting one that never was succeeds as
    // well, and get_qos then reads zeros.
    devsim_qos_t *q = qos_entry(st, b);
    if (!q)
        return EINVAL;
    *q = {};
    return 0;
}

int get_qos(devsim_state_t &st, Block &b)
{
    const devsim_qos_t *q = qos_entry(st, b);
    if (!q)
        return EINVAL;
    b.put8(1, q->clscol);
    b.put16(2, q->stream);
    b.put8(5, 0);
    return 0;
}

// ---- bridge ports ---------------------------------------------------------

// The NP port of a bridge-port argument, or -1 with *error set.
int bp_port(const Block &b, int *error)
{
    // The low 16 bits are the port, the next 8 the blade, and the top 8 must be zero. So
    // 0x00000005 is port 5 on blade 0, 0x00010005 fails with ENXIO for blade 1, and 0x01000005
    // fails with EINVAL.
    const uint32_t arg = b.u32(0);
    const uint32_t npport = arg & 0xffff;
    if ((arg >> 24) != 0) {
        *error = EINVAL;
        return -1;
    }
    *error = check_port(static_cast<uint8_t>(arg >> 16), npport);
    return *error ? -1 : static_cast<int>(npport);
}

int change_bp(devsim_state_t &st, Block &b, uint32_t bit, bool on)
{
    int error;
    const int port = bp_port(b, &error);
    if (port < 0)
        return error;
    uint32_t &s = st.bpstate[port];
    // Only the given bit changes, so the admin and link states stay independent. The call below is
    // made even when the bit already had the wanted value.
    s = on ? (s | bit) : (s & ~bit);
    // The NP sees the port's new state where it holds the port.
    npsim_port_hif_state(static_cast<uint16_t>(port), static_cast<uint8_t>(s));
    return 0;
}

int admin_up(devsim_state_t &st, Block &b) { return change_bp(st, b, DEVSIM_BP_ADMIN_UP, true); }
int admin_down(devsim_state_t &st, Block &b) { return change_bp(st, b, DEVSIM_BP_ADMIN_UP, false); }
int link_up(devsim_state_t &st, Block &b) { return change_bp(st, b, DEVSIM_BP_LINK_UP, true); }
int link_down(devsim_state_t &st, Block &b) { return change_bp(st, b, DEVSIM_BP_LINK_UP, false); }

int get_bp_state(devsim_state_t &st, Block &b)
{
    int error;
    const int port = bp_port(b, &error);
    if (port < 0)
        return error;
    // The state is written over the argument word, so the caller loses the port it asked about.
    b.put32(0, st.bpstate[port]);
    return 0;
}

// ---- counters and parameters ----------------------------------------------

int clear_stats(devsim_state_t &st, Block &b)
{
    const uint32_t what = b.u32(0), vif = b.u32(4);
    switch (what) {
    // Here the vif word is ignored. The count devsim_serve added for this very request is wiped
    // too, since it was made before the handler ran.
    case 0xf0033:
        std::memset(st.stats, 0, sizeof st.stats);
        for (devsim_vif_t &v : st.vifs)
            v.rx = v.tx = 0;
        return 0;
    case 16:
        if (vif >= DEVSIM_VIFS)
            return EINVAL;
        st.vifs[vif].rx = st.vifs[vif].tx = 0;
        return 0;
    case 32:
        // Both ends are included, so this relies on the counters to be cleared lying next to each
        // other in the index order.
        for (int i = DEVSIM_ST_FBQ_BUSY; i <= DEVSIM_ST_IBRX_DISC; ++i)
            st.stats[i] = 0;
        return 0;
    default:
        return EINVAL;
    }
}

int get_stats(devsim_state_t &st, Block &b)
{
    // The figures already include this request, which devsim_serve counted beforehand.
    b.put_words(0, st.stats, DEVSIM_ST_WORDS);
    return 0;
}

int get_params(devsim_state_t &st, Block &b)
{
    b.put_words(0, st.params, DEVSIM_PA_WORDS);
    return 0;
}

int dump_device(devsim_state_t &st, Block &b)
{
    const uint32_t devno = b.u32(0);
    if (devno > 2)
        return ENODEV;
    // Done after devno has been read, since it wipes the argument. Whatever the chosen table does
    // not fill then reads as zero.
    std::memset(b.p, 0, b.n);
    if (devno == 0) {
        b.put_words(0, st.params, DEVSIM_PA_WORDS);
    } else if (devno == 1) {
        b.put_words(0, st.stats, DEVSIM_ST_WORDS);
    } else {
        // Each vif takes four single bytes, which need no swapping. Vifs that do not fit in the
        // block are left out: 1024 bytes hold 256 of them.
        for (uint32_t i = 0; i < DEVSIM_VIFS && 4 * i + 4 <= b.n; ++i) {
            const devsim_vif_t &v = st.vifs[i];
            const uint8_t rec[4] = {v.exists, v.mapped, v.blade, v.npport};
            std::memcpy(b.p + 4 * i, rec, 4);
        }
    }
    return 0;
}

devsim_cdev_t *cdev_of(devsim_state_t &st, const Block &b)
{
    const uint32_t type = b.u32(0), num = b.u32(4);
    return type < DEVSIM_CDEV_TYPES && num < DEVSIM_CDEV_NUMS ? &st.cdev[type][num] : nullptr;
}

int set_cdev(devsim_state_t &st, Block &b)
{
    devsim_cdev_t *c = cdev_of(st, b);
    if (!c)
        return ENODEV;
    // Only the limit at byte 16 is taken; the counters a caller may have sent after it are
    // ignored.
    c->rqcntmax = b.u32(16);
    return 0;
}

int get_cdev(devsim_state_t &st, Block &b)
{
    devsim_cdev_t *c = cdev_of(st, b);
    if (!c)
        return ENODEV;
    b.put32(16, c->rqcntmax);
    b.put32(20, c->rqdisccnt);
    b.put32(24, c->rqokcnt);
    b.put32(28, c->rqcnt);
    return 0;
}

int set_debug(devsim_state_t &st, Block &b)
{
    st.params[DEVSIM_PA_DEBUG] = b.u32(0);
    return 0;
}

int set_rx_limit(devsim_state_t &st, Block &b)
{
    st.params[DEVSIM_PA_RXCNTMAX] = b.u32(0);
    st.params[DEVSIM_PA_RXCNTAVE] = b.u32(4);
    return 0;
}

int set_rx_control(devsim_state_t &st, Block &b)
{
    st.params[DEVSIM_PA_KAINTERVAL] = b.u32(0);
    st.params[DEVSIM_PA_UP_WAIT] = b.u32(4);
    // These two are single bytes in the block, widened to words here. With the two words before
    // them they make the 10 bytes the row asks for.
    st.params[DEVSIM_PA_DOWN_VAL] = b.u8(8);
    st.params[DEVSIM_PA_UP_VAL] = b.u8(9);
    return 0;
}

int keepalive(devsim_state_t &st, Block &b)
{
    // Raised before it is answered, so the first call after a reset gives 1.
    b.put32(0, ++st.params[DEVSIM_PA_KASTAMP]);
    return 0;
}

// ---- buffer descriptors ---------------------------------------------------

// Bytes each kind's descriptors hold: kind 1 takes two fragments, kind 2
// exactly two full ones (its third answers size 0), kind 4 none.
constexpr uint32_t kBdBytes[DEVSIM_BD_KINDS + 1] = {0, 3000, 3840, 512, 0, 64, 1920, 100};

int dump_bd(devsim_state_t &st, Block &b)
{
    const uint32_t kind = b.u32(0), offset = b.u32(4);
    if (kind < 1 || kind > DEVSIM_BD_KINDS)
        return EINVAL;
    const uint32_t total = kBdBytes[kind];
    // The test against total comes first because the subtraction is unsigned and would wrap. Kind
    // 1 holds 3000 bytes: offset 0 gives a full 1920, offset 1920 gives 1080, and offset 3000
    // gives 0, which ends the dump.
    const uint32_t size = offset >= total ? 0
                          : total - offset > DEVSIM_BD_FRAGMENT ? DEVSIM_BD_FRAGMENT
                                                                : total - offset;
    // Kinds lie 0x10000 apart. With the default base 0xf0600000, kind 1 at offset 1920 answers
    // 0xf0610780. The defaults in state.cpp place the ring bases on the same grid, so the two must
    // change together.
    const uint32_t address = st.params[DEVSIM_PA_IO_BDBUFF] + 0x10000 * kind + offset;
    b.put32(8, size);
    b.put32(12, address);
    // The row demands 16 + DEVSIM_BD_FRAGMENT bytes, so n - 16 cannot wrap. Bytes past size stay
    // zero.
    std::memset(b.p + 16, 0, b.n - 16);
    // A descriptor is 16 bytes: its index, its kind and its buffer address.
    for (uint32_t i = 0; i + 4 <= size; i += 4) {
        // Counted from the start of the ring, not of the fragment, so descriptors run on across
        // fragments. At byte 40, 40 % 16 is 8 and 40 / 16 is 2, giving the buffer address
        // 0x01001000.
        const uint32_t at = offset + i;
        const uint32_t word = (at % 16 == 0)   ? at / 16
                              : (at % 16 == 4) ? kind
                              : (at % 16 == 8) ? 0x01000000 + 0x800 * (at / 16)
                                               : 0;
        b.put32(16 + i, word);
    }
    return 0;
}

// ---- the PHY and environment devices --------------------------------------

int phy_status(devsim_state_t &st, Block &b)
{
    const uint32_t first = b.u32(0), count = b.u32(4);
    if (first < 1 || count > DEVSIM_PHYS || first - 1 + count > DEVSIM_PHYS)
        return EINVAL;
    // Ports count from 1 and the array from 0. First 2 with count 2 puts st.phy[1] at byte 8 and
    // st.phy[2] at byte 10, behind the two arguments.
    for (uint32_t i = 0; i < count; ++i)
        b.put16(8 + 2 * i, st.phy[first - 1 + i]);
    return 0;
}

int cpu_info(devsim_state_t &st, Block &b)
{
    b.put32(0, st.cpuinfo[0]);
    b.put32(4, st.cpuinfo[1]);
    return 0;
}

// A new request needs a handler and a row here. The third column is a minimum: longer blocks are
// accepted, shorter ones get EFAULT without reaching the handler.
constexpr Row kRows[] = {
    {DEVSIM_DEV_WREN, 0x80044b01, 4, create_vif},
    {DEVSIM_DEV_WREN, 0x80044b02, 4, delete_vif},
    {DEVSIM_DEV_WREN, 0xc0044b03, 4, query_vif},
    {DEVSIM_DEV_WREN, 0x80034b04, 3, map_vif},
    {DEVSIM_DEV_WREN, 0x80034b05, 3, unmap_vif},
    {DEVSIM_DEV_WREN, 0xc0034b06, 3, get_vif_map},
    {DEVSIM_DEV_WREN, 0x40604b07, 96, get_stats},
    {DEVSIM_DEV_WREN, 0xc4004b08, 1024, dump_device},
    {DEVSIM_DEV_WREN, 0x410c4b09, 268, get_params},
    {DEVSIM_DEV_WREN, 0x80064b0a, 6, set_qos},
    {DEVSIM_DEV_WREN, 0x80064b0b, 6, delete_qos},
    {DEVSIM_DEV_WREN, 0xc0064b0c, 6, get_qos},
    {DEVSIM_DEV_WREN, 0x80044b0d, 4, admin_up},
    {DEVSIM_DEV_WREN, 0x80044b0e, 4, admin_down},
    {DEVSIM_DEV_WREN, 0x80044b0f, 4, link_up},
    {DEVSIM_DEV_WREN, 0x80044b10, 4, link_down},
    {DEVSIM_DEV_WREN, 0xc0044b11, 4, get_bp_state},
    {DEVSIM_DEV_WREN, 0x80084b12, 8, clear_stats},
    {DEVSIM_DEV_WREN, 0x80204b13, 32, set_cdev},
    {DEVSIM_DEV_WREN, 0xc0204b14, 32, get_cdev},
    {DEVSIM_DEV_WREN, 0xc0044b15, 4, set_debug},
    {DEVSIM_DEV_WREN, 0x80084b16, 8, set_rx_limit},
    {DEVSIM_DEV_WREN, 0x800c4b18, 10, set_rx_control},
    {DEVSIM_DEV_WREN, 0xc0044b19, 4, keepalive},
    {DEVSIM_DEV_WREN, 0xc00c4b1a, 12, get_hash_slot},
    {DEVSIM_DEV_WREN, 0xc0034b1b, 3, get_port_hash},
    {DEVSIM_DEV_WREN, 0xc7904b1c, 16 + DEVSIM_BD_FRAGMENT, dump_bd},
    {DEVSIM_DEV_EPHY, 11, 8 + 2 * DEVSIM_PHYS, phy_status},
    {DEVSIM_DEV_MOSSENV, 0x80045607, 8, cpu_info},
};

// The device must match as well, so a code known to one device is ENOTTY on another.
const Row *row_of(int device, uint32_t code)
{
    for (const Row &r : kRows)
        if (r.device == device && r.code == code)
            return &r;
    return nullptr;
}

// The error an armed fault gives this request, or 0.
int take_fault(devsim_state_t &st, uint32_t code)
{
    for (devsim_fault_t &f : st.faults) {
        if (f.remaining == 0 || f.code != code)
            continue;
        // A negative count is never used up and fails every matching request until it is disarmed.
        // A count of 2 fails two requests, then the slot is free again.
        if (f.remaining > 0)
            --f.remaining;
        return f.error;
    }
    return 0;
}

} // namespace
} // namespace devsim

extern "C" int devsim_serve(int device, uint32_t code, uint8_t *block, uint32_t n, int swapped,
                            int32_t *error)
{
    // Held until return, so the trace entry, the counters and the handler's changes form one step
    // for everyone else who takes the lock.
    devsim::Lock lock;
    devsim_state_t *st = lock.state();
    if (!st) {
        *error = EIO;
        return -1;
    }
    // The trace is a ring in which the newest entry replaces the oldest. It is filled before the
    // handler runs, because the handler overwrites the block and head must keep the request.
    devsim_trace_entry_t &t = st->trace[st->trace_total % DEVSIM_TRACE_SLOTS];
    t = {};
    t.seq = st->trace_total++;
    t.device = static_cast<uint8_t>(device);
    t.swapped = swapped ? 1 : 0;
    t.size = n > 0xffff ? 0xffff : static_cast<uint16_t>(n);
    t.code = code;
    // Kept in the caller's byte order; devsim_trace_word uses the swapped mark to undo it. The
    // rest of a short request's head stays zero from the clearing above.
    std::memcpy(t.head, block, n < DEVSIM_TRACE_BYTES ? n : DEVSIM_TRACE_BYTES);
    ++st->stats[DEVSIM_ST_IBRX_COUNT];
    ++st->stats[DEVSIM_ST_IBTX_COUNT];

    const devsim::Row *row = devsim::row_of(device, code);
    // The order matters: take_fault is reached only by a known code with a long enough block, so a
    // malformed request does not use up an armed fault. A fault's error is non-zero, which keeps
    // the handler from running.
    int e = !row ? ENOTTY : n < row->need ? EFAULT : devsim::take_fault(*st, code);
    if (e == 0) {
        devsim::Block b = {block, n, swapped != 0};
        e = row->handler(*st, b);
    }
    t.result = e ? -1 : 0;
    t.error = e;
    *error = e;
    return e ? -1 : 0;
}
