// Queries that read the daemon's shared memory: a counter's 64-bit value,
// its throughput, and the one write, clearing the values of whole groups.

#include <cstring>

#include "segments.h"
#include "tarn/export.h"

namespace perfmon {

double rate_kbps(const smtnce_sample_t &n, const smtnce_sample_t &o)
{
    // Comparing both bits with VALID alone demands in one test that the valid flag is set and the
    // failed flag is clear.
    constexpr uint16_t usable = SMTNCE_SAMPLE_VALID | SMTNCE_SAMPLE_FAILED;
    if ((n.flags & usable) != SMTNCE_SAMPLE_VALID || (o.flags & usable) != SMTNCE_SAMPLE_VALID)
        return 0;
    if ((n.sec == 0 && n.ms == 0) || (o.sec == 0 && o.ms == 0))
        return 0;
    // Widened to signed 64 bits first, because a difference of unsigned 32-bit times would wrap
    // instead of going negative.
    int64_t ds = int64_t{n.sec} - int64_t{o.sec};
    int64_t dms = int64_t{n.ms} - int64_t{o.ms};
    if (ds <= 0)
        return 0;
    // Borrows a second: from 8 s 900 ms to 10 s 200 ms gives 2 s and -700 ms, which becomes 1 s
    // and 300 ms, 1300 ms in all.
    if (dms < 0) {
        dms += 1000;
        ds -= 1;
    }
    const int64_t elapsed = ds * 1000 + dms;
    // The borrow can use up the only second: 9 s 900 ms to 10 s 100 ms leaves 200 ms, which is too
    // short to count.
    if (ds <= 0 || elapsed <= 0)
        return 0;
    const uint64_t nv = uint64_t{n.high} << 32 | n.low;
    const uint64_t ov = uint64_t{o.high} << 32 | o.low;
    if (nv < ov)
        return 0;
    // Bits per millisecond equal kilobits per second: 1,000,000 octets in 8000 ms are 1000.
    return (static_cast<double>(nv) - static_cast<double>(ov)) * 8 / static_cast<double>(elapsed);
}

unsigned newest_click(const smtnce_samplehdr_t &h)
{
    // At position 0 the newest click is the last one of the ring, 6 of 7, provided something was
    // counted. An empty ring also gives 0, so callers check the entry's sequence number before
    // they use it.
    if (h.current > 0)
        return h.current - 1u;
    return h.count > 0 && h.clicks > 0 ? h.clicks - 1u : 0;
}

namespace {

// The names of a query, terminated within their fields.
struct Names {
    char group[SMTNCE_GROUP_LEN];
    char statistic[SMTNCE_STAT_LEN];
    char index[SMTNCE_INDEX_LEN];
    // The query's fields may lack a NUL, while the lookups compare whole strings. Cutting them
    // with copy_name also matches how names are cut when a counter is registered.
    explicit Names(const mainte_query_t &q)
    {
        copy_name(group, sizeof group, q.group);
        copy_name(statistic, sizeof statistic, q.statistic);
        copy_name(index, sizeof index, q.index);
    }
};

// The slot of the counter in mtype m: -1 when the directory cannot be had
// (SMTNCE_ERR_SHM), -2 when it is not registered.
int look_up(int m, const Names &n)
{
    const Seg *d = kept_seg(SMTNCE_DIRECTORY);
    if (!d)
        return -1;
    SegLock lock(d->semid);
    if (!lock.held())
        return -1;
    const int slot = find_counter(Directory{d}, m, n.group, n.statistic, n.index);
    return slot < 0 ? -2 : slot;
}

// Resolves the query's mtype and slot; 0, or the result to answer.
int resolve(const mainte_query_t &q, bool rate, int *m, int *slot)
{
    const Names n(q);
    *m = libsmtnce_get_mtntype(n.group, n.statistic, n.index);
    // A throughput query needs a rate type, 6 or above; a value query takes any type. The -1 of an
    // unknown name fails here too.
    if (*m < (rate ? SMTNCE_RATE_OFFSET + 1 : 1) || *m > SMTNCE_MTYPES)
        return SMTNCE_ERR_NOTREG;
    *slot = look_up(*m, n);
    if (*slot == -1)
        return SMTNCE_ERR_SHM;
    if (*slot < 0)
        return SMTNCE_ERR_NOTREG;
    return 0;
}

}  // namespace
}  // namespace perfmon

using namespace perfmon;

// Carries the stored sample forward to the caller's fresh reading `q->raw` and returns the 64-bit
// result in two words. Only a local copy is changed, so repeated queries do not count a wrap twice
// in shared memory.
TARN_EXPORT int libsmtnce_get_mainteVal(mainte_query_t *q)
{
    int m, slot;
    if (int r = resolve(*q, false, &m, &slot))
        return r;
    const Seg *s = kept_seg(m - 1);
    if (!s)
        return SMTNCE_ERR_SHM;
    smtnce_sample_t copy;
    {
        SegLock lock(s->semid);
        if (!lock.held())
            return SMTNCE_ERR_SHM;
        const auto *h = static_cast<const smtnce_samplehdr_t *>(s->addr);
        const unsigned pos = is_rate_type(m) ? h->current : 0;
        const smtnce_sample_t *sample = sample_at(s->addr, s->size, pos, static_cast<unsigned>(slot));
        if (!sample)
            return SMTNCE_ERR_SHM;
        copy = *sample;
    }
    // With the 32-bit rule, a stored low word of 0xFFFFFFF0 and a reading of 0x10 raise the high
    // word by one and leave 0x10 as the low word.
    if (m == SMTNCE_OV1)
        libsmtnce_ovtype1_octet_mainte(&copy, q->raw);
    else
        libsmtnce_ovtype2_octet_mainte(&copy, q->raw);
    q->u.value.high = copy.high;
    q->u.value.low = copy.low;
    return 0;
}

TARN_EXPORT int libsmtnce_get_throughput(mainte_query_t *q)
{
    int m, slot;
    if (int r = resolve(*q, true, &m, &slot))
        return r;
    const Seg *s = kept_seg(m - 1);
    if (!s)
        return SMTNCE_ERR_SHM;
    SegLock lock(s->semid);
    if (!lock.held())
        return SMTNCE_ERR_SHM;
    const auto *h = static_cast<const smtnce_samplehdr_t *>(s->addr);
    const unsigned clicks = h->clicks;
    const unsigned p = newest_click(*h);
    double rates[2] = {0, 0};
    // The short rate looks one click back and the long rate six, the whole span of a ring of 7:
    // with the newest at 2 they compare against positions 1 and 3. At 30 seconds per click that is
    // 30 and 180 seconds.
    const unsigned back[2] = {1, 6};
    const smtnce_ringent_t *e = ring_at(s->addr, s->size, p);
    // With no sampling yet, or an entry outside the segment, both rates stay 0 and the call still
    // succeeds.
    for (int i = 0; i < 2 && e && e->seqno != 0 && clicks > 0; ++i) {
        const unsigned qpos = (p + clicks - back[i] % clicks) % clicks;
        const smtnce_sample_t *n = sample_at(s->addr, s->size, p, static_cast<unsigned>(slot));
        const smtnce_sample_t *o = sample_at(s->addr, s->size, qpos, static_cast<unsigned>(slot));
        if (n && o)
            rates[i] = rate_kbps(*n, *o);
    }
    // Shares its bytes with `u.value`, so a 64-bit value left in the query by an earlier call is
    // overwritten.
    q->u.rate_short = rates[0];
    q->rate_long = rates[1];
    return 0;
}

namespace {

// Group selection of libsmtnce_Clear_Stats: bits of the groups, 0 for none.
constexpr const char *kClearGroups[] = {"ether", "classify", "portvlan", "stream", "class"};

// A mask of -1 selects all five groups, and any other nonzero mask wins over the name. Bits above
// the fifth are dropped, so a mask of 32 selects nothing; the name "class" alone gives 16.
unsigned selected_groups(int mask, const char *group)
{
    constexpr unsigned all = (1u << 5) - 1;
    if (mask == -1)
        return all;
    if (mask != 0)
        return static_cast<unsigned>(mask) & all;
    for (unsigned i = 0; group && i < 5; ++i) {
        if (strcmp(group, kClearGroups[i]) == 0)
            return 1u << i;
    }
    return 0;
}

bool group_selected(unsigned groups, const char *field)
{
    for (unsigned i = 0; i < 5; ++i) {
        // Bounded by the field's length in case it has no NUL, yet still a comparison of whole
        // names: "class" does not select "classify".
        if ((groups & (1u << i)) && strncmp(field, kClearGroups[i], SMTNCE_GROUP_LEN) == 0)
            return true;
    }
    return false;
}

}  // namespace

TARN_EXPORT int libsmtnce_Clear_Stats(int mask, const char *group)
{
    const unsigned groups = selected_groups(mask, group);
    if (groups == 0)
        return SMTNCE_ERR_NOTREG;
    Seg d;
    if (!open_seg(SMTNCE_DIRECTORY, false, d))
        return SMTNCE_ERR_SHM;
    int result = 0;
    {
        // The inner block releases the semaphore before close_seg lets go of the segment below.
        SegLock dlock(d.semid);
        if (!dlock.held()) {
            close_seg(d);
            return SMTNCE_ERR_SHM;
        }
        const Directory dir{&d};
        // The directory stays locked while each sample segment is locked in turn; code that needs
        // both must keep this order or risk a deadlock. The first failure ends the loop, and types
        // already cleared stay cleared.
        for (int m = 1; m <= SMTNCE_MTYPES && result == 0; ++m) {
            Seg s;
            if (!open_seg(m - 1, false, s)) {
                result = SMTNCE_ERR_SHM;
                break;
            }
            {
                SegLock slock(s.semid);
                unsigned slots = 0;
                const smtnce_counter_t *t = dir.table(m, &slots);
                if (!slock.held() || !t) {
                    result = SMTNCE_ERR_SHM;
                } else {
                    const unsigned clicks = static_cast<smtnce_samplehdr_t *>(s.addr)->clicks;
                    for (unsigned i = 0; i < slots; ++i) {
                        if (!(t[i].flags & SMTNCE_DEF_INUSE) || !group_selected(groups, t[i].group))
                            continue;
                        // Every click is cleared, not just the newest, so old and new values are
                        // equal and rates between them are 0. Times and flags are kept.
                        for (unsigned c = 0; c < clicks; ++c) {
                            if (smtnce_sample_t *x = sample_at(s.addr, s.size, c, i)) {
                                x->low = 0;
                                x->high = 0;
                            }
                        }
                    }
                }
            }
            close_seg(s);
        }
    }
    close_seg(d);
    return result;
}
