// histlogd's shared memory: the control segment, the three long-log rings
// and the short log, each with one semaphore (1 when free) under its key.

#include <cerrno>
#include <cstring>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include "histlogd.h"
#include "segments.h"

namespace histlogd {
namespace {

// Builds, fills, clears and removes the shared memory segments. seg_create makes one segment with
// its semaphore, and create_long calls it for the three rings, undoing them together on failure.
// store_click writes one round of readings at a ring's current position and moves on, while
// empty_log and zero_slot wipe a whole ring or one slot of it. publish copies the process's state
// into the control segment. Once a segment is set up, its contents are changed here only under its
// semaphore.
union SemArg {
    int val;
    struct semid_ds *buf;
};

char *base(const State &s, int n) { return static_cast<char *>(s.segs[n].addr); }
slog_loghdr_t *hdr(const State &s, int n) { return reinterpret_cast<slog_loghdr_t *>(base(s, n)); }
slog_ringent_t *entry(const State &s, int n, uint32_t pos)
{
    return reinterpret_cast<slog_ringent_t *>(base(s, n) + sizeof(slog_loghdr_t)) + pos;
}
slog_sample_t *sample(const State &s, int n, uint32_t pos, uint32_t slot)
{
    // block is a byte offset from the start of the segment, not from the entry; pos and slot count
    // from 0.
    return reinterpret_cast<slog_sample_t *>(base(s, n) + entry(s, n, pos)->block) + slot;
}
uint32_t slots_of(const State &s, int n)
{
    return n == SLOG_SEG_SHORT ? s.defaults[kSLMaxsel] : s.defaults[kLLMaxsel];
}

}  // namespace

int seg_lock(const Seg &g, bool wait)
{
    return g.semid < 0 ? -1 : perfmon::sem_p(g.semid, wait);
}

void seg_unlock(const Seg &g)
{
    if (g.semid >= 0)
        perfmon::sem_v(g.semid);
}

bool seg_create(State &s, int n, uint64_t size, uint32_t clicks, uint32_t slots)
{
    Seg &g = s.segs[n];
    g.number = n;
    g.key = libslog_getshmkey(n);
    // Tested before any system call is made, so errno says nothing about it and EINVAL is logged
    // instead.
    if (size > kMaxSegment) {
        hlog(s, n == 0 ? "ERROR:create_CntlDB:shmget(%d)" : "ERROR:shmget(%d)", EINVAL);
        return false;
    }
    g.size = size;
    g.shmid = perfmon::create_exclusive_shm(g.key, static_cast<size_t>(size), SLOG_SHM_MODE);
    if (g.shmid < 0) {
        hlog(s, n == 0 ? "ERROR:create_CntlDB:shmget(%d)" : "ERROR:shmget(%d)", errno);
        return false;
    }
    void *at = shmat(g.shmid, nullptr, 0);
    // shmat reports failure as -1, not null. addr is set only after this test, so seg_remove does
    // not try to detach a bad address.
    if (at == reinterpret_cast<void *>(-1)) {
        hlog(s, "ERROR:shmat(%d)", errno);
        return false;
    }
    g.addr = at;
    memset(at, 0, static_cast<size_t>(size));
    g.semid = perfmon::create_exclusive_sem(g.key, SLOG_SHM_MODE);
    if (g.semid < 0) {
        hlog(s, "ERROR:semget(%d)", errno);
        return false;
    }
    SemArg arg;
    arg.val = 1;
    if (semctl(g.semid, 0, SETVAL, arg) != 0) {
        hlog(s, "ERROR:semctl(%d)", errno);
        return false;
    }
    if (n != SLOG_SEG_CNTL) {
        slog_loghdr_t *h = hdr(s, n);
        h->clicks = clicks;
        h->ring = sizeof(slog_loghdr_t);
        // Samples lie behind the entry array, one block of slots per click. With 744 clicks of 50
        // slots, block 0 starts at 16 + 744 * 20 = 14896 and block 1 at 14896 + 50 * 12 = 15496.
        // The sums are done in 64 bits and narrowed at the end.
        for (uint32_t k = 0; k < clicks; ++k)
            entry(s, n, k)->block = static_cast<uint32_t>(16 + uint64_t{clicks} * 20 + uint64_t{k} * slots * 12);
    }
    hlog(s, "MAIN:shm[%d] key=0x%X id=%d addr=0x%X dbsize=%d\n", n, static_cast<unsigned>(g.key), g.shmid,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(g.addr)), static_cast<int>(g.size));
    if (n != SLOG_SEG_CNTL)
        hlog(s, "    :[%d] entnum=%d valesize=%d\n", n, static_cast<int>(clicks),
             static_cast<int>(sizeof(slog_sample_t)));
    return true;
}

void seg_remove(State &s, int n)
{
    // Each part is released only if it exists, so a half-built segment can be passed too. A failed
    // step is logged and the rest still runs.
    Seg &g = s.segs[n];
    if (g.addr && shmdt(g.addr) != 0)
        hlog(s, "ERROR:serverClose:shmdt(%d)", errno);
    if (g.shmid >= 0 && shmctl(g.shmid, IPC_RMID, nullptr) != 0)
        hlog(s, "ERROR:serverClose:shmctl(%d)", errno);
    if (g.semid >= 0 && semctl(g.semid, 0, IPC_RMID) != 0)
        hlog(s, "ERROR:serverClose:semctl(%d)", errno);
    g = Seg{};
}

int create_long(State &s)
{
    const uint32_t slots = s.defaults[kLLMaxsel];
    // Clicks for the detailed, weekly and monthly rings. A weekly period of 1800 s gives 48 * 7 =
    // 336 and a monthly one of 7200 s gives 12 * 31 = 372. Neither period may be 0.
    const uint32_t clicks[3] = {s.defaults[kLLEntries], (86400u / s.defaults[kLLWeekly]) * 7u,
                                (86400u / s.defaults[kLLMonthly]) * 31u};
    for (int i = 0; i < 3; ++i) {
        const int n = SLOG_SEG_LONG + i;
        if (!seg_create(s, n, SLOG_LOG_SIZE(clicks[i], slots), clicks[i], slots)) {
            // Up to and including n, because seg_create leaves what it had made of the failed
            // segment in place.
            for (int k = SLOG_SEG_LONG; k <= n; ++k)
                seg_remove(s, k);
            return SLOG_ERR_SHM;
        }
    }
    return 0;
}

int empty_log(State &s, int n)
{
    const Seg &g = s.segs[n];
    if (!g.addr || seg_lock(g) != 0)
        return -1;
    slog_loghdr_t *h = hdr(s, n);
    const uint32_t slots = slots_of(s, n);
    for (uint32_t k = 0; k < h->clicks; ++k) {
        slog_ringent_t *e = entry(s, n, k);
        // Stops short of block: the entry must keep its sample offset, which only seg_create
        // computes.
        memset(e, 0, offsetof(slog_ringent_t, block));
        memset(sample(s, n, k, 0), 0, size_t{slots} * sizeof(slog_sample_t));
    }
    // count is left alone, so it goes on telling how many clicks were ever written to this
    // segment.
    h->current = 0;
    seg_unlock(g);
    return 0;
}

void zero_slot(State &s, int n, uint32_t slot)
{
    // The entries' times and the other slots stay. slot counts from 0 and is not checked against
    // the ring's width here.
    const Seg &g = s.segs[n];
    if (!g.addr || seg_lock(g) != 0)
        return;
    const slog_loghdr_t *h = hdr(s, n);
    for (uint32_t k = 0; k < h->clicks; ++k)
        memset(sample(s, n, k, slot), 0, sizeof(slog_sample_t));
    seg_unlock(g);
}

void store_click(State &s, int n, const slog_counter_t *table, uint32_t slots, uint32_t seqno)
{
    const Seg &g = s.segs[n];
    if (!g.addr)
        return;
    if (seg_lock(g) != 0) {
        hlog(s, "ERROR:SampleDB Lock (%d).\n", errno);
        return;
    }
    slog_loghdr_t *h = hdr(s, n);
    slog_ringent_t *e = entry(s, n, h->current);
    e->seqno = seqno;
    // The time comes from the exported descriptor, so the caller must have set it for this round
    // beforehand.
    e->sec = s.exp.last_sec;
    e->usec = s.exp.last_usec;
    for (uint32_t i = 0; i < slots; ++i) {
        const slog_counter_t &c = table[i];
        if (!(c.flags & SLOG_DEF_INUSE))
            continue;
        slog_sample_t *x = sample(s, n, h->current, i);
        x->low = c.low;
        x->high = c.high;
        // A failed reading is still marked valid, with the failed bit added; that tells it from a
        // slot with no sample.
        x->flags = static_cast<uint16_t>(SLOG_SAMPLE_VALID | (c.flags & SLOG_DEF_FAILED ? SLOG_SAMPLE_FAILED : 0));
        hlog(s, "             :[%d]=val[%lu][%lu]\n", static_cast<int>(i), static_cast<unsigned long>(c.low),
             static_cast<unsigned long>(c.high));
    }
    // Moves to the click to be overwritten next: in a ring of 336, position 335 is followed by 0.
    h->current = h->current + 1 >= h->clicks ? 0 : h->current + 1;
    h->count += 1;
    hlog(s, "             :curEnt[%d]curSeqno[%lu]\n", static_cast<int>(h->current),
         static_cast<unsigned long>(seqno));
    seg_unlock(g);
}

namespace {

slog_cntl_t *cntl(const State &s) { return reinterpret_cast<slog_cntl_t *>(s.segs[SLOG_SEG_CNTL].addr); }

}  // namespace

void publish(State &s)
{
    const Seg &g = s.segs[SLOG_SEG_CNTL];
    if (!g.addr || seg_lock(g) != 0)
        return;
    slog_cntl_t *c = cntl(s);
    char *b = base(s, SLOG_SEG_CNTL);
    const uint32_t ll = s.defaults[kLLMaxsel], sl = s.defaults[kSLMaxsel];
    // The sampler and the daemon each export their own descriptor from s.exp, so neither
    // overwrites the other's run state. The daemon still sets the short log's interval and slot
    // count.
    if (s.in_sampler) {
        c->sl = s.exp;
    } else {
        c->ll = s.exp;
        c->sl.interval = s.defaults[kSLInterval];
        c->sl.slots = sl;
        memcpy(b + c->ll_table, s.ll_table, size_t{ll} * sizeof(slog_counter_t));
    }
    memcpy(b + c->sl_table, s.sl_table, size_t{sl} * sizeof(slog_counter_t));
    seg_unlock(g);
}

bool publish_desc_nowait(State &s)
{
    const Seg &g = s.segs[SLOG_SEG_CNTL];
    // Does not wait: false means that nothing was written, and the caller may try again later. The
    // counter tables are not copied.
    if (!g.addr || seg_lock(g, false) != 0)
        return false;
    if (s.in_sampler)
        cntl(s)->sl = s.exp;
    else
        cntl(s)->ll = s.exp;
    seg_unlock(g);
    return true;
}

}  // namespace histlogd
