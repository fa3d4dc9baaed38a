// histlogd's segments seen from a client: always attached read-only, with
// the trust checks of libperfmon; the control segment's copies.

#include <cstdlib>
#include <cstring>
#include <sys/sem.h>
#include <sys/shm.h>

#include "internal.h"
#include "segments.h"
#include "tarn/export.h"

namespace histlog {

const slog_ringent_t *LogView::entry(uint32_t pos) const
{
    // Computed in 64 bits, so large 32-bit header values cannot wrap past the size test. With ring
    // 16, position 3 starts at 16 + 3 * 20 = 76 and needs a segment of at least 96 bytes.
    const uint64_t off = uint64_t{hdr()->ring} + uint64_t{pos} * sizeof(slog_ringent_t);
    if (pos >= hdr()->clicks || off + sizeof(slog_ringent_t) > size)
        return nullptr;
    return reinterpret_cast<const slog_ringent_t *>(base + off);
}

const slog_sample_t *LogView::sample(uint32_t pos, uint32_t slot) const
{
    const slog_ringent_t *e = entry(pos);
    if (!e)
        return nullptr;
    // block counts from the segment's base, not from the entry. Only the segment's end is checked
    // here; keeping slot within the counter table is up to the caller.
    const uint64_t off = uint64_t{e->block} + uint64_t{slot} * sizeof(slog_sample_t);
    if (off + sizeof(slog_sample_t) > size)
        return nullptr;
    return reinterpret_cast<const slog_sample_t *>(base + off);
}

namespace {

// A copy of `n` counter definitions at `off`, null when they lie outside
// the segment.
slog_counter_t *copy_table(const char *base, uint64_t size, uint32_t off, uint32_t n, bool &nomem)
{
    // A table must lie behind the control record and end inside the segment. Passing this test
    // also bounds n, so the size_t products below stay within the segment's size.
    if (uint64_t{off} + uint64_t{n} * sizeof(slog_counter_t) > size || off < sizeof(slog_cntl_t))
        return nullptr;
    // An empty table still gets one byte, so a null result means a refused table or, with nomem
    // set, a failed allocation.
    auto *t = static_cast<slog_counter_t *>(malloc(n ? n * sizeof(slog_counter_t) : 1));
    if (!t) {
        nomem = true;
        return nullptr;
    }
    memcpy(t, base + off, n * sizeof(slog_counter_t));
    return t;
}

}  // namespace

int read_control(Control &c)
{
    memset(&c, 0, sizeof c);
    slog_shm_t *s = libslog_shm_attach(SLOG_SEG_CNTL, 1);
    if (!s)
        return SLOG_ERR_SHM;
    struct shmid_ds ds;
    if (shmctl(s->shmid, IPC_STAT, &ds) != 0 || ds.shm_segsz < sizeof(slog_cntl_t) ||
        libslog_semLock(s, 1) != 0) {
        libslog_shm_detach(s);
        return SLOG_ERR_SHM;
    }
    const char *base = static_cast<const char *>(s->addr);
    slog_cntl_t head;
    // Offsets and counts are taken from this one copy, so the values checked are the values used.
    memcpy(&head, base, sizeof head);
    c.ll = head.ll;
    c.sl = head.sl;
    bool nomem = false;
    c.ll_table = copy_table(base, ds.shm_segsz, head.ll_table, head.ll.slots, nomem);
    c.sl_table = copy_table(base, ds.shm_segsz, head.sl_table, head.sl.slots, nomem);
    // A table that lay outside the segment counts as having no slots and is not an error; loops
    // over the slots then never touch the null pointer.
    c.ll_slots = c.ll_table ? head.ll.slots : 0;
    c.sl_slots = c.sl_table ? head.sl.slots : 0;
    libslog_semULock(s, 1);
    libslog_shm_detach(s);
    if (nomem) {
        free_control(c);
        return SLOG_ERR_NOMEM;
    }
    return 0;
}

void free_control(Control &c)
{
    free(c.ll_table);
    free(c.sl_table);
    c.ll_table = c.sl_table = nullptr;
}

}  // namespace histlog

TARN_EXPORT int libslog_getshmkey(int segment)
{
    return SLOG_SHM_KEY_BASE + segment;
}

TARN_EXPORT slog_shm_t *libslog_shm_attach(int segment, int read_only)
{
    (void)read_only;
    if (segment < 0 || segment >= SLOG_SEGMENTS)
        return nullptr;
    const key_t key = libslog_getshmkey(segment);
    // Size 0 and no flags look up an existing segment and never create one. A missing segment
    // makes semid -1 too, so one test covers both lookups.
    const int shmid = shmget(key, 0, 0);
    const int semid = shmid < 0 ? -1 : semget(key, 1, 0);
    if (semid < 0)
        return nullptr;
    struct shmid_ds ds;
    struct semid_ds sds;
    union {
        int val;
        struct semid_ds *buf;
    } arg;
    arg.buf = &sds;
    // Both permission records are checked before the segment is mapped.
    if (shmctl(shmid, IPC_STAT, &ds) != 0 || !perfmon::trusted(ds.shm_perm) ||
        semctl(semid, 0, IPC_STAT, arg) != 0 || !perfmon::trusted(sds.sem_perm))
        return nullptr;
    void *at = shmat(shmid, nullptr, SHM_RDONLY);
    if (at == reinterpret_cast<void *>(-1))
        return nullptr;
    auto *h = static_cast<slog_shm_t *>(calloc(1, sizeof(slog_shm_t)));
    if (!h) {
        shmdt(at);
        return nullptr;
    }
    h->key = key;
    h->shmid = shmid;
    h->semid = semid;
    h->addr = at;
    return h;
}

TARN_EXPORT int libslog_shm_detach(slog_shm_t *shm)
{
    return libsmtnce_shm_detach(shm);
}

TARN_EXPORT int libslog_semLock(slog_shm_t *shm, int wait)
{
    return libsmtnce_semLock(shm, wait);
}

TARN_EXPORT int libslog_semULock(slog_shm_t *shm, int wait)
{
    return libsmtnce_semULock(shm, wait);
}
