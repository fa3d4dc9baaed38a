// The daemon's segments seen from a client: attaching with trust checks, the
// kept attachments of the queries, the semaphores, the directory's tables.

#include "segments.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include "tarn/export.h"

namespace perfmon {

// Reaches System V shared memory segments and their one-semaphore sets by key, and turns offsets
// stored inside them into pointers once they have been checked against the segment's size.
// open_seg and kept_seg both look up the ids and hand them to attach_id, which tests creator,
// owner and mode before it maps anything; open_seg gives the caller an attachment to close, while
// kept_seg reuses the entries of g_kept, shared by the whole process. The create functions work
// from the daemon's side, and the exported functions at the end wrap open_seg and the semaphore
// calls in a heap-allocated handle.
bool trusted(const struct ipc_perm &p)
{
    return (p.cuid == 0 || p.cuid == geteuid()) && (p.uid == 0 || p.uid == geteuid()) &&
           (p.mode & 0002) == 0;
}

namespace {

// Writes to out only after the checks and the mapping have succeeded, so a false return leaves it
// as it was.
bool attach_id(int n, int shmid, int semid, bool read_only, Seg &out)
{
    struct shmid_ds ds;
    if (shmctl(shmid, IPC_STAT, &ds) != 0 || !trusted(ds.shm_perm) ||
        ds.shm_segsz < expected_size(n))
        return false;
    struct semid_ds sds;
    union {
        int val;
        struct semid_ds *buf;
    } arg;
    arg.buf = &sds;
    if (semctl(semid, 0, IPC_STAT, arg) != 0 || !trusted(sds.sem_perm))
        return false;
    void *at = shmat(shmid, nullptr, read_only ? SHM_RDONLY : 0);
    if (at == reinterpret_cast<void *>(-1))
        return false;
    out.shmid = shmid;
    out.semid = semid;
    out.addr = at;
    // A larger segment passes the size check above, but only the expected size is recorded; later
    // offset checks measure against that.
    out.size = expected_size(n);
    return true;
}

Seg g_kept[SMTNCE_SEGMENTS];

}  // namespace

uint32_t expected_size(int n)
{
    return n == SMTNCE_DIRECTORY ? SMTNCE_DIR_SIZE : sample_seg_size(n + 1);
}

bool open_seg(int n, bool read_only, Seg &out)
{
    if (n < 0 || n >= SMTNCE_SEGMENTS)
        return false;
    const key_t key = SMTNCE_SHM_KEY_BASE + n;
    const int shmid = shmget(key, 0, 0);
    const int semid = shmid < 0 ? -1 : semget(key, 1, 0);
    return semid >= 0 && attach_id(n, shmid, semid, read_only, out);
}

void close_seg(Seg &s)
{
    if (s.addr)
        shmdt(s.addr);
    s = Seg{};
}

// n indexes g_kept directly and must lie in 0 to SMTNCE_SEGMENTS - 1. A later call may detach the
// old mapping, so pointers into the segment must not outlive the next call for the same n.
const Seg *kept_seg(int n)
{
    const key_t key = SMTNCE_SHM_KEY_BASE + n;
    Seg &k = g_kept[n];
    const int shmid = shmget(key, 0, 0);
    const int semid = shmid < 0 ? -1 : semget(key, 1, 0);
    // A segment removed and made again gets a new id under the same key, while the old memory
    // stays mapped here; comparing the ids is what notices the change.
    if (k.addr && shmid == k.shmid && semid == k.semid)
        return &k;
    close_seg(k);
    if (semid < 0 || !attach_id(n, shmid, semid, true, k))
        return nullptr;
    return &k;
}

int sem_p(int semid, bool wait)
{
    struct sembuf op = {0, -1, static_cast<short>(SEM_UNDO | (wait ? 0 : IPC_NOWAIT))};
    for (;;) {
        if (semop(semid, &op, 1) == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

int sem_v(int semid)
{
    // SEM_UNDO here cancels the adjustment that sem_p recorded; without it the kernel would raise
    // the semaphore a second time when the process exits.
    struct sembuf op = {0, 1, SEM_UNDO};
    for (;;) {
        if (semop(semid, &op, 1) == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

smtnce_counter_t *Directory::table(int m, unsigned *slots) const
{
    char *base = static_cast<char *>(seg->addr);
    uint32_t off;
    memcpy(&off, base + SMTNCE_DIR_OFFSETS + 4 * (m - 1), 4);
    const unsigned n = desc(m)->slots;
    // off is compared with the size first so that the subtraction cannot wrap, and dividing avoids
    // an overflowing n * 100. With a size of 213120 and off 161920, 51200 bytes remain, enough for
    // 512 records of 100 bytes.
    if (off < SMTNCE_DIR_TABLES || off > seg->size || (seg->size - off) / 100 < n)
        return nullptr;
    *slots = n;
    return reinterpret_cast<smtnce_counter_t *>(base + off);
}

int find_counter(const Directory &dir, int m, const char *group, const char *statistic,
                 const char *index)
{
    unsigned slots = 0;
    const smtnce_counter_t *t = dir.table(m, &slots);
    if (!t)
        return -1;
    // The three names as the daemon keeps them: each cut to its field and
    // padded with NULs, side by side, so that one comparison of the whole
    // key decides.
    constexpr size_t kKey = SMTNCE_GROUP_LEN + SMTNCE_STAT_LEN + SMTNCE_INDEX_LEN;
    // The memcmp below runs across three fields at once, which works only while they lie side by
    // side without padding.
    static_assert(offsetof(smtnce_counter_t, index) + SMTNCE_INDEX_LEN -
                      offsetof(smtnce_counter_t, group) == kKey);
    char key[kKey];
    copy_name(key, SMTNCE_GROUP_LEN, group);
    copy_name(key + SMTNCE_GROUP_LEN, SMTNCE_STAT_LEN, statistic);
    copy_name(key + SMTNCE_GROUP_LEN + SMTNCE_STAT_LEN, SMTNCE_INDEX_LEN, index);
    for (unsigned i = 0; i < slots; ++i) {
        const smtnce_counter_t &c = t[i];
        if ((c.flags & SMTNCE_DEF_INUSE) && memcmp(c.group, key, kKey) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// A leftover of this user's own that nobody else could have written.
static bool own_leftover(const struct ipc_perm &p)
{
    // Stricter than trusted(): an object that root made is not removed on behalf of another user.
    return p.cuid == geteuid() && p.uid == geteuid() && (p.mode & 0002) == 0;
}

int create_exclusive_shm(key_t key, size_t size, int mode)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int id = shmget(key, size, IPC_CREAT | IPC_EXCL | mode);
        if (id >= 0 || errno != EEXIST)
            return id;
        int old = shmget(key, 0, 0);
        struct shmid_ds ds;
        if (old < 0 || shmctl(old, IPC_STAT, &ds) != 0 || !own_leftover(ds.shm_perm) ||
            shmctl(old, IPC_RMID, nullptr) != 0) {
            errno = EEXIST;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

int create_exclusive_sem(key_t key, int mode)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int id = semget(key, 1, IPC_CREAT | IPC_EXCL | mode);
        if (id >= 0 || errno != EEXIST)
            return id;
        int old = semget(key, 0, 0);
        struct semid_ds ds;
        union {
            int val;
            struct semid_ds *buf;
        } arg;
        arg.buf = &ds;
        if (old < 0 || semctl(old, 0, IPC_STAT, arg) != 0 || !own_leftover(ds.sem_perm) ||
            semctl(old, 0, IPC_RMID) != 0) {
            errno = EEXIST;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

smtnce_ringent_t *ring_at(void *base, uint32_t size, unsigned pos)
{
    auto *h = static_cast<smtnce_samplehdr_t *>(base);
    // Widened to 64 bits before multiplying, so a large stored offset cannot wrap past the size
    // check. With the ring at 12 and 12-byte entries, position 6 starts at 84 and ends at 96.
    const uint64_t off = uint64_t{h->ring} + uint64_t{pos} * sizeof(smtnce_ringent_t);
    if (pos >= h->clicks || off + sizeof(smtnce_ringent_t) > size)
        return nullptr;
    return reinterpret_cast<smtnce_ringent_t *>(static_cast<char *>(base) + off);
}

smtnce_sample_t *sample_at(void *base, uint32_t size, unsigned pos, unsigned slot)
{
    smtnce_ringent_t *e = ring_at(base, size, pos);
    if (!e)
        return nullptr;
    const uint64_t off = uint64_t{e->block} + uint64_t{slot} * sizeof(smtnce_sample_t);
    if (off + sizeof(smtnce_sample_t) > size)
        return nullptr;
    return reinterpret_cast<smtnce_sample_t *>(static_cast<char *>(base) + off);
}

}  // namespace perfmon

using namespace perfmon;

TARN_EXPORT int libsmtnce_getshmkey(int segment)
{
    return SMTNCE_SHM_KEY_BASE + segment;
}

TARN_EXPORT smtnce_shm_t *libsmtnce_shm_attach(int segment, int read_only)
{
    Seg s;
    if (!open_seg(segment, read_only != 0, s))
        return nullptr;
    auto *h = static_cast<smtnce_shm_t *>(calloc(1, sizeof(smtnce_shm_t)));
    if (!h) {
        close_seg(s);
        return nullptr;
    }
    h->key = libsmtnce_getshmkey(segment);
    h->shmid = s.shmid;
    h->semid = s.semid;
    h->addr = s.addr;
    return h;
}

TARN_EXPORT int libsmtnce_shm_detach(smtnce_shm_t *shm)
{
    if (!shm)
        return -1;
    // The handle is freed even when shmdt fails, so shm must not be used again whatever is
    // returned.
    int r = shm->addr && shmdt(shm->addr) == 0 ? 0 : -1;
    free(shm);
    return r;
}

TARN_EXPORT int libsmtnce_semLock(smtnce_shm_t *shm, int wait)
{
    return shm ? sem_p(shm->semid, wait != 0) : -1;
}

TARN_EXPORT int libsmtnce_semULock(smtnce_shm_t *shm, int wait)
{
    (void)wait;
    return shm ? sem_v(shm->semid) : -1;
}
