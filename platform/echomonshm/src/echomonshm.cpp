// libechomonshm: the keepalive store in one SysV segment, guarded by a
// read/write lock of libgatelock with the same key.
#include "echomonshm.h"

#include "gatelock.h"

#include "tarn/export.h"
#include "tarn/sysv.h"

#include <cstddef>
#include <cstring>


// The record layouts the command and the daemon rely on.
static_assert(sizeof(echomon_time_t) == 8);
static_assert(offsetof(echomon_master_t, groupcount) == 4);
static_assert(offsetof(echomon_master_t, debuglevel) == 8);
static_assert(sizeof(echomon_master_t) == 16);

static_assert(offsetof(echomon_group_t, number) == 0);
static_assert(offsetof(echomon_group_t, hostcount) == 1);
static_assert(offsetof(echomon_group_t, hostlist) == 2);
static_assert(offsetof(echomon_group_t, downcondition) == 12);
static_assert(offsetof(echomon_group_t, adminstate) == 13);
static_assert(offsetof(echomon_group_t, state) == 14);
static_assert(offsetof(echomon_group_t, uphost) == 15);
static_assert(offsetof(echomon_group_t, downhost) == 16);
static_assert(offsetof(echomon_group_t, inithost) == 17);
// The two reserved bytes at 18 bring this counter to offset 20, a multiple of 4, so the compiler
// has no padding of its own to insert.
static_assert(offsetof(echomon_group_t, upcount) == 20);
static_assert(offsetof(echomon_group_t, downcount) == 24);
static_assert(offsetof(echomon_group_t, lastuptime) == 28);
static_assert(offsetof(echomon_group_t, lastdowntime) == 36);
static_assert(offsetof(echomon_group_t, change) == 44);
static_assert(offsetof(echomon_group_t, valid) == 45);
static_assert(offsetof(echomon_group_t, startflag) == 46);
static_assert(sizeof(echomon_group_t) == 48);

static_assert(offsetof(echomon_host_t, number) == 0);
static_assert(offsetof(echomon_host_t, groupnumber) == 1);
static_assert(offsetof(echomon_host_t, dstaddr) == 4);
static_assert(offsetof(echomon_host_t, srcaddr) == 8);
static_assert(offsetof(echomon_host_t, gwaddr) == 12);
static_assert(offsetof(echomon_host_t, interface) == 16);
static_assert(offsetof(echomon_host_t, ifindex) == 32);
static_assert(offsetof(echomon_host_t, uint_) == 36);
static_assert(offsetof(echomon_host_t, uwint) == 38);
static_assert(offsetof(echomon_host_t, dint) == 40);
static_assert(offsetof(echomon_host_t, dwint) == 42);
static_assert(offsetof(echomon_host_t, ucnt) == 44);
static_assert(offsetof(echomon_host_t, dcnt) == 45);
static_assert(offsetof(echomon_host_t, state) == 47);
static_assert(offsetof(echomon_host_t, recvflag) == 48);
static_assert(offsetof(echomon_host_t, nexttxtime) == 52);
static_assert(offsetof(echomon_host_t, lastseqno) == 54);
// 56 plus 12 reserved bytes gives 68. Nine 4-byte counters follow, ending at 104, where lastuptime
// starts.
static_assert(offsetof(echomon_host_t, upcount) == 68);
static_assert(offsetof(echomon_host_t, downcount) == 72);
static_assert(offsetof(echomon_host_t, upwaitcount) == 76);
static_assert(offsetof(echomon_host_t, downwaitcount) == 80);
static_assert(offsetof(echomon_host_t, sendcount) == 84);
static_assert(offsetof(echomon_host_t, sendngcount) == 88);
static_assert(offsetof(echomon_host_t, recvcount) == 92);
static_assert(offsetof(echomon_host_t, curokcount) == 96);
static_assert(offsetof(echomon_host_t, curngcount) == 100);
static_assert(offsetof(echomon_host_t, lastuptime) == 104);
static_assert(offsetof(echomon_host_t, lastdowntime) == 112);
static_assert(offsetof(echomon_host_t, valid) == 120);
static_assert(offsetof(echomon_host_t, adminstate) == 121);
static_assert(offsetof(echomon_host_t, change) == 122);
// The size counts as much as the offsets: records lie in an array in the segment, so a different
// size would shift each record after the first.
static_assert(sizeof(echomon_host_t) == 124);

namespace {

// The key of the segment and of its lock ("ECMN").
constexpr key_t kKey = 0x45434d4e;
// Read and write for the owning user only.
constexpr int kMode = 0600;
constexpr uint32_t kMagic = 0x45434d31;

// The segment: a small header that tells a whole store from a foreign or
// half-made one, then the records.
struct Store {
    uint32_t magic;
    // Holds sizeof(Store), so a segment laid out with other record sizes or counts is not taken
    // for this one.
    uint32_t size;
    echomon_master_t master;
    // One element more than the maximum lets a record number serve directly as the index: group 64
    // is group[64].
    echomon_group_t group[ECHOMON_MAX_GROUPS + 1];  // [0] unused
    echomon_host_t host[ECHOMON_MAX_HOSTS + 1];     // [0] unused
};

// Null means detached, and the exported calls that touch the store test it first. It is set
// together with g_semid at the end of attach() and reset with it in echomonshm_close().
Store *g_store = nullptr;
int g_semid = -1;

// Both fields must match. A fresh segment, being all zeros, fails on the magic and so gets set up
// by a creating call.
bool whole(const Store &s)
{
    return s.magic == kMagic && s.size == sizeof(Store);
}

// Attaches the segment; with `create` it is made when missing and set up
// when new. 1 created, 2 found, 0 failure.
int attach(bool create)
{
    // A second attach in the same process changes nothing and answers 2, even when creation was
    // asked for.
    if (g_store != nullptr)
        return 2;
    bool made = false;
    int shmid;
    // Creating the store (echomonctl init) makes the segment and its lock
    // afresh when another user made them first; opening refuses them.
    if (create) {
        tarn::sysv::Segment seg = tarn::sysv::create_or_open(kKey, sizeof(Store), kMode, tarn::sysv::Foreign::replace);
        shmid = seg.id;
        made = seg.created;
    } else {
        shmid = tarn::sysv::open_existing(kKey, sizeof(Store));
    }
    if (shmid < 0)
        return 0;
    // This sem_open takes a key and answers an int, so it is not the POSIX function of that name.
    // Segment and lock share the key but are separate objects; both must be obtained before the
    // store is used.
    int semid = create ? gatelock_sem_create(kKey) : sem_open(kKey);
    if (semid < 0)
        return 0;
    Store *s = static_cast<Store *>(tarn::sysv::attach(shmid, sizeof(Store)));
    if (s == nullptr)
        return 0;
    if (create && !whole(*s)) {
        // A new segment is all zeros; give it its initial records before
        // anyone can read them.
        sem_wt_lock(semid);
        // Checked again under the lock: another process may have finished the setup while this one
        // waited, and clearing the store now would wipe its records.
        if (!whole(*s)) {
            std::memset(s, 0, sizeof *s);
            for (int i = 1; i <= ECHOMON_MAX_GROUPS; ++i)
                echomonshm_group_clear(i, &s->group[i]);
            for (int i = 1; i <= ECHOMON_MAX_HOSTS; ++i)
                echomonshm_host_clear(i, &s->host[i]);
            s->size = sizeof(Store);
            // The magic goes last. A setup cut short before this point leaves whole() false, and
            // the next creating call clears and fills everything again.
            s->magic = kMagic;
        }
        sem_wt_unlock(semid);
    } else if (!whole(*s)) {
        // Opening never repairs a store. It lets go of the mapping and fails with the globals
        // untouched, so the process stays detached.
        tarn::sysv::detach(s);
        return 0;
    }
    g_store = s;
    g_semid = semid;
    // A segment that existed but had to be set up here also answers 2; only a newly made segment
    // gives 1.
    return made ? 1 : 2;
}

// Shared body of the read and write lock calls, which pass in their own take and release
// functions. Any nonzero result becomes -1, as does a `how` other than 1 or 2.
int lock(int how, int (*take)(int), int (*release)(int))
{
    if (g_store == nullptr)
        return -1;
    if (how == 1)
        return take(g_semid) == 0 ? 0 : -1;
    if (how == 2)
        return release(g_semid) == 0 ? 0 : -1;
    return -1;
}

// Bounds are inclusive and tested before the table is indexed. No lock is taken here; the caller
// holds it around the copy, or it could read a record while another process is halfway through
// writing it.
template <typename R> int copy_out(R *table, int no, int lo, int hi, R *rec)
{
    if (g_store == nullptr || rec == nullptr || no < lo || no > hi)
        return -1;
    std::memcpy(rec, &table[no], sizeof *rec);
    return 0;
}

// Replaces the whole record, counters and state included. Reading, changing and writing back must
// therefore happen under one hold of the write lock, or fields another process wrote in between
// are lost.
template <typename R> int copy_in(R *table, int no, int lo, int hi, const R *rec)
{
    if (g_store == nullptr || rec == nullptr || no < lo || no > hi)
        return -1;
    std::memcpy(&table[no], rec, sizeof *rec);
    return 0;
}

}  // namespace

// Works on a record in the segment or in a caller's buffer alike. `valid` stays 0, so the cleared
// group does not exist for echomon_group_exists().
TARN_EXPORT void echomonshm_group_clear(int no, echomon_group_t *g)
{
    std::memset(g, 0, sizeof *g);
    g->number = static_cast<uint8_t>(no);
    // Zero is not the empty marker, so the slots need their own fill after the memset; 0xFF in
    // each byte marks all ten empty.
    std::memset(g->hostlist, ECHOMON_EMPTY, sizeof g->hostlist);
    g->downcondition = ECHOMON_DOWN_ALL;
    g->adminstate = ECHOMON_DISABLED;
    g->state = ECHOMON_G_STOP;
}

// Gives the probe options usable defaults although the host is not yet created: `valid` stays 0
// until someone sets it.
TARN_EXPORT void echomonshm_host_clear(int no, echomon_host_t *h)
{
    std::memset(h, 0, sizeof *h);
    h->number = static_cast<uint8_t>(no);
    h->groupnumber = ECHOMON_EMPTY;
    h->uint_ = ECHOMON_DEF_UINT;
    h->uwint = ECHOMON_DEF_UWINT;
    h->dint = ECHOMON_DEF_DINT;
    h->dwint = ECHOMON_DEF_DWINT;
    h->ucnt = ECHOMON_DEF_UCNT;
    h->dcnt = ECHOMON_DEF_DCNT;
    h->state = ECHOMON_H_INIT;
}

TARN_EXPORT int echomonshm_whole_init(void)
{
    return attach(true);
}

// The argument is ignored. attach(false) answers 2 or 0, which is reduced here to 1 or 0.
TARN_EXPORT int echomonshm_whole_open(int)
{
    return attach(false) != 0 ? 1 : 0;
}

// Ends only this process's attachment, so the records remain for a later open. Calling it while
// detached does nothing.
TARN_EXPORT void echomonshm_close(void)
{
    if (g_store != nullptr)
        tarn::sysv::detach(g_store);
    g_store = nullptr;
    g_semid = -1;
}

TARN_EXPORT int echomonshm_write_lock(int how)
{
    return lock(how, sem_wt_lock, sem_wt_unlock);
}

TARN_EXPORT int echomonshm_read_lock(int how)
{
    return lock(how, sem_rd_lock, sem_rd_unlock);
}

TARN_EXPORT int echomonshm_write_trylock(void)
{
    if (g_store == nullptr)
        return -1;
    // Does not go through lock(), which would turn the busy answer 1 into -1.
    int rc = sem_wt_trylock(g_semid);
    return rc < 0 ? -1 : rc;
}

// Overwrites the records in place without taking the lock, which is left to the caller. Options,
// states and counters of every host go back to their initial values.
TARN_EXPORT int echomonshm_host_initall(void)
{
    if (g_store == nullptr)
        return 0;
    for (int i = 1; i <= ECHOMON_MAX_HOSTS; ++i)
        echomonshm_host_clear(i, &g_store->host[i]);
    return 1;
}

TARN_EXPORT int echomonshm_master_initall(void)
{
    if (g_store == nullptr)
        return 0;
    std::memset(&g_store->master, 0, sizeof g_store->master);
    return 1;
}

TARN_EXPORT int echomonshm_group_initall(void)
{
    if (g_store == nullptr)
        return 0;
    for (int i = 1; i <= ECHOMON_MAX_GROUPS; ++i)
        echomonshm_group_clear(i, &g_store->group[i]);
    return 1;
}

TARN_EXPORT int echomonshm_cmd_master_read(int no, echomon_master_t *rec)
{
    // The single master record is passed as a table whose bounds are both 0, so any other number
    // is refused. g_store is tested here because the member's address is formed before copy_out
    // can make its own check.
    return g_store ? copy_out(&g_store->master, no, 0, 0, rec) : -1;
}

TARN_EXPORT int echomonshm_cmd_master_write(int no, const echomon_master_t *rec)
{
    return g_store ? copy_in(&g_store->master, no, 0, 0, rec) : -1;
}

TARN_EXPORT int echomonshm_cmd_group_read(int no, echomon_group_t *rec)
{
    return g_store ? copy_out(g_store->group, no, 1, ECHOMON_MAX_GROUPS, rec) : -1;
}

TARN_EXPORT int echomonshm_cmd_group_write(int no, const echomon_group_t *rec)
{
    return g_store ? copy_in(g_store->group, no, 1, ECHOMON_MAX_GROUPS, rec) : -1;
}

TARN_EXPORT int echomonshm_cmd_host_read(int no, echomon_host_t *rec)
{
    return g_store ? copy_out(g_store->host, no, 1, ECHOMON_MAX_HOSTS, rec) : -1;
}

TARN_EXPORT int echomonshm_cmd_host_write(int no, const echomon_host_t *rec)
{
    return g_store ? copy_in(g_store->host, no, 1, ECHOMON_MAX_HOSTS, rec) : -1;
}

// Returns string literals, so the caller neither frees nor changes them.
TARN_EXPORT const char *echomonshm_group_state_name(int state)
{
    switch (state) {
    case ECHOMON_G_INIT: return "INIT";
    case ECHOMON_G_UP: return "UP";
    case ECHOMON_G_DOWN: return "DOWN";
    case ECHOMON_G_STOP: return "STOP";
    case ECHOMON_G_STARTWAIT: return "STARTWAIT";
    default: return "unknown";
    }
}

TARN_EXPORT const char *echomonshm_host_state_name(int state)
{
    switch (state) {
    case ECHOMON_H_STOP: return "STOP";
    case ECHOMON_H_UP: return "UP";
    case ECHOMON_H_DOWNWAIT: return "DOWNWAIT";
    case ECHOMON_H_DOWN: return "DOWN";
    case ECHOMON_H_UPWAIT: return "UPWAIT";
    // Also covers ECHOMON_H_INIT, which has no case of its own. Unlike the group names, an
    // unlisted value cannot be told from INIT here.
    default: return "INIT";
    }
}
