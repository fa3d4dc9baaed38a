// The simulated drivers' segment and its lock.
//
// The segment is created by whoever comes first and initialised by the first
// process that takes the lock and finds it blank (magic, version or size not
// ours). An existing segment is used only when this user owns it and nobody
// else may write it; one left by a build with a smaller layout is made anew.

#include "state.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace devsim {
namespace {

// The segment is shared between processes and may outlive a build, so the layout is pinned here
// and a moved field stops the build. A change that keeps the total size needs a new
// DEVSIM_VERSION, or blank() would accept an old segment.
static_assert(sizeof(devsim_vif_t) == 12);
static_assert(sizeof(devsim_qos_t) == 4);
static_assert(offsetof(devsim_qos_t, stream) == 2);
static_assert(sizeof(devsim_slot_t) == 4);
static_assert(sizeof(devsim_cdev_t) == 16);
static_assert(sizeof(devsim_fault_t) == 12);
static_assert(sizeof(devsim_trace_entry_t) == 36);
static_assert(offsetof(devsim_trace_entry_t, head) == 20);
static_assert(offsetof(devsim_state_t, phy) == 16);
static_assert(offsetof(devsim_state_t, cpuinfo) == 24);
static_assert(offsetof(devsim_state_t, bpstate) == 32);
static_assert(offsetof(devsim_state_t, stats) == 32 + 4 * DEVSIM_NPPORTS);
// These two sizes are also the block sizes that get_stats and get_params demand in serve.cpp.
static_assert(DEVSIM_ST_WORDS * 4 == 96);
static_assert(DEVSIM_PA_WORDS * 4 == 268);
static_assert(offsetof(devsim_state_t, params) == offsetof(devsim_state_t, stats) + 96);
static_assert(offsetof(devsim_state_t, faults) == offsetof(devsim_state_t, params) + 268);
static_assert(offsetof(devsim_state_t, vifs) ==
              offsetof(devsim_state_t, faults) + 12 * DEVSIM_FAULTS);
static_assert(offsetof(devsim_state_t, qos) == offsetof(devsim_state_t, vifs) + 12 * DEVSIM_VIFS);
static_assert(offsetof(devsim_state_t, hash) ==
              offsetof(devsim_state_t, qos) + 4 * DEVSIM_QOS_VIFS * DEVSIM_QOS_PRIS);
static_assert(offsetof(devsim_state_t, cdev) ==
              offsetof(devsim_state_t, hash) + 4 * DEVSIM_HASHES * DEVSIM_SLOTS);
static_assert(offsetof(devsim_state_t, trace) ==
              offsetof(devsim_state_t, cdev) + 16 * DEVSIM_CDEV_TYPES * DEVSIM_CDEV_NUMS);
static_assert(sizeof(devsim_state_t) ==
              offsetof(devsim_state_t, trace) + 36 * DEVSIM_TRACE_SLOTS);

// The lock lies in the segment beside the state it guards, but outside it, so state_reset can
// clear the state while the lock is held.
struct Layout {
    tarn::SharedLockSlot lock;
    devsim_state_t state;
};
static_assert(offsetof(Layout, state) == sizeof(tarn::SharedLockSlot));

Layout *g_segment; // attached once per process; inherited by fork
tarn::SharedLock g_lock(DEVSIM_SHM_KEY);

bool blank(const devsim_state_t &st)
{
    // The kernel hands out new segments filled with zeros, so the size field cannot match and a
    // fresh one counts as blank.
    return st.magic != DEVSIM_MAGIC || st.version != DEVSIM_VERSION ||
           st.size != sizeof(devsim_state_t);
}

// Whether segment `id` is ours alone: owned by this user, writable by nobody
// else.
bool trusted(int id)
{
    struct shmid_ds ds;
    if (shmctl(id, IPC_STAT, &ds) != 0)
        return false;
    // 022 covers the write bits of group and others: mode 0600 passes, 0620 does not. errno is set
    // by hand because shmctl succeeded and callers report the failure through it.
    if (ds.shm_perm.uid != geteuid() || (ds.shm_perm.mode & 022) != 0) {
        errno = EPERM;
        return false;
    }
    return true;
}

Layout *attach()
{
    if (g_segment)
        return g_segment;
    // IPC_EXCL tells a segment made here from one found. Only a found one needs the ownership
    // check.
    int id = shmget(DEVSIM_SHM_KEY, sizeof(Layout), IPC_CREAT | IPC_EXCL | 0600);
    if (id < 0 && errno == EEXIST) {
        id = shmget(DEVSIM_SHM_KEY, sizeof(Layout), 0);
        // EINVAL here means the existing segment is smaller than asked for. A larger one opens
        // normally and is reset later, when blank() sees the other size.
        if (id < 0 && errno == EINVAL) {
            // Left by a smaller layout: made anew, if it is ours to remove.
            const int old = shmget(DEVSIM_SHM_KEY, 0, 0);
            if (old < 0 || !trusted(old) || shmctl(old, IPC_RMID, nullptr) != 0)
                return nullptr;
            // Exclusive again: if another process makes the segment in between, this fails and
            // attach() gives null. g_segment is still unset then, so the next call starts over.
            id = shmget(DEVSIM_SHM_KEY, sizeof(Layout), IPC_CREAT | IPC_EXCL | 0600);
        } else if (id >= 0 && !trusted(id)) {
            return nullptr;
        }
    }
    if (id < 0)
        return nullptr;
    void *p = shmat(id, nullptr, 0);
    if (p == reinterpret_cast<void *>(-1))
        return nullptr;
    g_segment = static_cast<Layout *>(p);
    return g_segment;
}

// The parameter block a freshly loaded driver reports.
struct ParamDefault {
    int index;
    uint32_t value;
};
// Parameters not listed stay zero from state_reset, except the current and follow pointers, which
// it copies from the bases.
constexpr ParamDefault kParams[] = {
    {DEVSIM_PA_WREN_F, 0x1},         {DEVSIM_PA_TIMER_CNT, 0x0},
    {DEVSIM_PA_RX_ALIGN, 0x2},       {DEVSIM_PA_RX_OFFSET, 0x10},
    {DEVSIM_PA_UP_CHARDEV, 0x4},     {DEVSIM_PA_ETH, 0x1},
    {DEVSIM_PA_TIMEOUT, 0x64},       {DEVSIM_PA_TRANS, 0x1},
    {DEVSIM_PA_FRMHDRTRANS, 0x1},    {DEVSIM_PA_TX_HEADROOM, 0x20},
    {DEVSIM_PA_IO_COMMON, 0xf0000000}, {DEVSIM_PA_IO_BOOT, 0xf0100000},
    {DEVSIM_PA_IO_MOSSCOMMON, 0xf0200000}, {DEVSIM_PA_IO_WRENPRAM, 0xf0300000},
    {DEVSIM_PA_IO_PHY, 0xf0400000},  {DEVSIM_PA_IO_CONSOLE, 0xf0500000},
    {DEVSIM_PA_IO_BDBUFF, 0xf0600000}, {DEVSIM_PA_IBTLEN, 0x100},
    {DEVSIM_PA_OOBTLEN, 0x40},       {DEVSIM_PA_IBRLEN, 0x100},
    {DEVSIM_PA_OOB0RLEN, 0x40},      {DEVSIM_PA_OOB1RLEN, 0x40},
    {DEVSIM_PA_OOB2RLEN, 0x40},      {DEVSIM_PA_FREEBUFLEN, 0x400},
    {DEVSIM_PA_RXCNTMAX, 1000},      {DEVSIM_PA_TXQLEN, 0x100},
    {DEVSIM_PA_DEVCNT, 0x4},         {DEVSIM_PA_MAJOR, 0xf0},
    {DEVSIM_PA_DEVFS, 0x1},          {DEVSIM_PA_WREN_ETH, 0x1},
    {DEVSIM_PA_TFBQBASE, 0xf0610000}, {DEVSIM_PA_IBRBDBASE, 0xf0620000},
    {DEVSIM_PA_IBTBDBASE, 0xf0630000}, {DEVSIM_PA_OOB0RBDBASE, 0xf0640000},
    {DEVSIM_PA_OOB1RBDBASE, 0xf0650000}, {DEVSIM_PA_OOB2RBDBASE, 0xf0660000},
    {DEVSIM_PA_OOBTBDBASE, 0xf0670000}, {DEVSIM_PA_TFBQCNT, 0x400},
    {DEVSIM_PA_IBTBDCNT, 0x100},     {DEVSIM_PA_IBRBDCNT, 0x100},
    {DEVSIM_PA_OOBTBDCNT, 0x40},     {DEVSIM_PA_OOB0RBDCNT, 0x40},
    {DEVSIM_PA_OOB1RBDCNT, 0x40},    {DEVSIM_PA_OOB2RBDCNT, 0x40},
    {DEVSIM_PA_RXCNTAVE, 500},       {DEVSIM_PA_KAINTERVAL, 10},
    {DEVSIM_PA_UP_WAIT, 3},          {DEVSIM_PA_DOWN_VAL, 3},
    {DEVSIM_PA_UP_VAL, 1},
};

} // namespace

// Takes no lock and does not initialise; that is left to Lock.
devsim_state_t *segment()
{
    Layout *seg = attach();
    return seg ? &seg->state : nullptr;
}

Lock::Lock()
{
    Layout *seg = attach();
    if (!seg || !hold_.take(g_lock, seg->lock))
        return;
    // Set only once the lock is held, so callers must test state() for null before they touch
    // anything.
    st_ = &seg->state;
    // Checked under the lock, so when several processes start together one initialises and the
    // others find the state ready.
    if (blank(*st_))
        state_reset(*st_);
}

void state_reset(devsim_state_t &st)
{
    // The caller must hold the lock. This also drops armed faults, vifs and the trace, whose
    // numbering starts again at 0.
    std::memset(&st, 0, sizeof st);
    st.magic = DEVSIM_MAGIC;
    st.version = DEVSIM_VERSION;
    st.size = sizeof st;
    for (const ParamDefault &p : kParams)
        st.params[p.index] = p.value;
    // Current pointers start at their ring's base.
    st.params[DEVSIM_PA_TFBQCURRENT] = st.params[DEVSIM_PA_TFBQBASE];
    // These copies must follow the loop over kParams, which sets the bases. Rings with a follow
    // pointer start with both pointers equal.
    st.params[DEVSIM_PA_IBRBDCURRENT] = st.params[DEVSIM_PA_IBRBDBASE];
    st.params[DEVSIM_PA_IBTBDCURRENT] = st.params[DEVSIM_PA_IBTBDBASE];
    st.params[DEVSIM_PA_IBTBDFOLLOW] = st.params[DEVSIM_PA_IBTBDBASE];
    st.params[DEVSIM_PA_OOB0RBDCURRENT] = st.params[DEVSIM_PA_OOB0RBDBASE];
    st.params[DEVSIM_PA_OOB1RBDCURRENT] = st.params[DEVSIM_PA_OOB1RBDBASE];
    st.params[DEVSIM_PA_OOB2RBDCURRENT] = st.params[DEVSIM_PA_OOB2RBDBASE];
    st.params[DEVSIM_PA_OOBTBDCURRENT] = st.params[DEVSIM_PA_OOBTBDBASE];
    st.params[DEVSIM_PA_OOBTBDFOLLOW] = st.params[DEVSIM_PA_OOBTBDBASE];
    // The driver's default QoS entry: vif 0, priority 0, class 0, green.
    st.qos[0][0].clscol = 1 * 8;
    for (auto &row : st.cdev)
        for (devsim_cdev_t &c : row)
            c.rqcntmax = 64;
    st.cpuinfo[0] = 1;
    st.cpuinfo[1] = 0;
}

} // namespace devsim

using devsim::Lock;

extern "C" {

int devsim_reset(void)
{
    Lock lock;
    if (!lock.state())
        return -1;
    // The memory is cleared in place, so pointers handed out by devsim_state stay valid and show
    // the new contents.
    devsim::state_reset(*lock.state());
    return 0;
}

const devsim_state_t *devsim_state(void)
{
    // Taking the lock once initialises a blank segment.
    {
        // The inner scope releases the lock before the return. The caller gets a live view that
        // other processes may change while it reads.
        Lock lock;
        if (!lock.state())
            return nullptr;
    }
    return devsim::segment();
}

int devsim_set_phy(int port, uint16_t word)
{
    if (port < 1 || port > DEVSIM_PHYS)
        return -1;
    Lock lock;
    if (!lock.state())
        return -1;
    // Ports count from 1 here, as they do in phy_status.
    lock.state()->phy[port - 1] = word;
    return 0;
}

int devsim_set_cpuinfo(uint32_t first, uint32_t second)
{
    Lock lock;
    if (!lock.state())
        return -1;
    // Both words change under one lock, so cpu_info cannot answer one old and one new.
    lock.state()->cpuinfo[0] = first;
    lock.state()->cpuinfo[1] = second;
    return 0;
}

int devsim_fault(uint32_t code, int count, int error)
{
    // An armed fault needs an error from 1 to 4095, since 0 would let the request through in
    // devsim_serve. With count 0, which disarms, the error is not looked at.
    if (count != 0 && (error <= 0 || error > 4095))
        return -1;
    Lock lock;
    devsim_state_t *st = lock.state();
    if (!st)
        return -1;
    devsim_fault_t *free_slot = nullptr;
    for (devsim_fault_t &f : st->faults) {
        // A code already armed is overwritten, so it never holds two slots; count 0 frees its
        // slot. The search goes on past a free slot because the code may be armed further along.
        if (f.remaining != 0 && f.code == code) {
            f.remaining = count;
            f.error = error;
            return 0;
        }
        if (f.remaining == 0 && !free_slot)
            free_slot = &f;
    }
    // Disarming a code that is not armed counts as success.
    if (count == 0)
        return 0;
    if (!free_slot)
        return -1;
    *free_slot = {code, count, error};
    return 0;
}

uint32_t devsim_trace_count(void)
{
    const devsim_state_t *st = devsim_state();
    // Read after the lock is released, so it may be outdated at once. 0 also stands for a segment
    // that could not be had.
    return st ? st->trace_total : 0;
}

int devsim_trace_get(uint32_t i, devsim_trace_entry_t *entry)
{
    Lock lock;
    const devsim_state_t *st = lock.state();
    // Only the last DEVSIM_TRACE_SLOTS entries still exist. With 4 slots and 10 requests, 6 to 9
    // can be read: 10 - 6 is 4 and passes, 10 - 5 is 5 and fails. Testing i against the total
    // first keeps the subtraction from wrapping.
    if (!st || i >= st->trace_total || st->trace_total - i > DEVSIM_TRACE_SLOTS)
        return -1;
    *entry = st->trace[i % DEVSIM_TRACE_SLOTS];
    return 0;
}

uint32_t devsim_trace_word(const devsim_trace_entry_t *entry, unsigned index)
{
    // An index past the recorded head gives 0, the same as a word the request was too short to
    // fill.
    if (index >= DEVSIM_TRACE_BYTES / 4)
        return 0;
    uint32_t v;
    std::memcpy(&v, entry->head + 4 * index, 4);
    return entry->swapped ? __builtin_bswap32(v) : v;
}

} // extern "C"
