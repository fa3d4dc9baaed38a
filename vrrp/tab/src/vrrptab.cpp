// libvrrptab: taking, finding, reading and writing entries of the VRRP
// runtime table, and leaving requests for the daemons in it.
//
// The table is created by the first daemon instance and never removed. A
// process attaches it itself, at an address of the kernel's choosing; the
// library remembers the last attachment (vrrp_shmaddr), which close, allread
// and the range check of read and write use.
#include "vrrptab.h"

#include "gatelock.h"
#include "tarn/export.h"
#include "tarn/sysv.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

// The exported globals (see vrrptab.h).
extern "C" {
__attribute__((visibility("default"))) int32_t vrrp_shmid = -1;
__attribute__((visibility("default"))) void *vrrp_shmaddr = nullptr;
}

namespace {

// The table holds a password: only its owner reads it.
constexpr int kShmMode = 0600;

enum LockKind { kRead = 1, kWrite = 2 };

bool takes_lock(int mode)
{
    return (mode & 0x3) == 1;
}

template <typename T> T *failure(int code)
{
    return reinterpret_cast<T *>(static_cast<intptr_t>(code));
}

// A lock taken inside a call. release() gives the unlock's result; a lock
// still held when the call returns early is released on the way out.
class CallLock {
public:
    CallLock(bool take, LockKind kind) : kind_(kind), wanted_(take) {}
    ~CallLock()
    {
        if (held_)
            vrrp_shm_unlock(kind_);
    }
    CallLock(const CallLock &) = delete;
    CallLock &operator=(const CallLock &) = delete;

    // False when the lock was wanted and could not be taken.
    bool take()
    {
        if (!wanted_)
            return true;
        held_ = vrrp_shm_lock(kind_) >= 0;
        return held_;
    }
    // False when a lock taken here could not be released.
    bool release()
    {
        if (!held_)
            return true;
        held_ = false;
        return vrrp_shm_unlock(kind_) >= 0;
    }

private:
    LockKind kind_;
    bool wanted_;
    bool held_ = false;
};

// Attaches segment `id`, refusing one too small to hold the table.
vrrp_shm_t *attach(int id, bool read_only)
{
    void *at = tarn::sysv::attach(id, VRRP_SHM_SIZE, read_only);
    if (at == nullptr)
        return nullptr;
    vrrp_shmaddr = at;
    return static_cast<vrrp_shm_t *>(at);
}

// A failure after the attach: the segment is let go again.
template <typename T> T *failure_detached(int code)
{
    if (vrrp_shmaddr != nullptr)
        shmdt(vrrp_shmaddr);
    vrrp_shmaddr = nullptr;
    return failure<T>(code);
}

// Is `p` the start of an entry of the attached table?
bool is_entry(const void *p)
{
    if (vrrp_shmaddr == nullptr || p == nullptr)
        return false;
    const uintptr_t first = reinterpret_cast<uintptr_t>(vrrp_shmaddr) + VRRP_SHM_TOP;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    return at >= first && at < first + VRRP_SHM_MAX * VRRP_ENTRY_SIZE &&
           (at - first) % VRRP_ENTRY_SIZE == 0;
}

bool alive(int32_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

void put_header(vrrp_shm_t &t)
{
    std::memset(&t, 0, sizeof t);
    t.head.shmem_key = VRRP_SHM_KEY;
    t.head.sem_key = VRRP_SEM_KEY;
    t.head.shmem_size = VRRP_SHM_SIZE;
    t.head.top_addr_offset = VRRP_SHM_TOP;
    t.head.max_cnt = VRRP_SHM_MAX;
    t.head.used_cnt = 0;
}

// The low 32 bits of an address, as the record's pointer fields hold it.
uint32_t low_bits(const void *p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

TARN_EXPORT int vrrp_shm_lock(int mode)
{
    return mode == kRead ? sem_rd_lock(vrrp_semid) : sem_wt_lock(vrrp_semid);
}

TARN_EXPORT int vrrp_shm_unlock(int mode)
{
    return mode == kRead ? sem_rd_unlock(vrrp_semid) : sem_wt_unlock(vrrp_semid);
}

TARN_EXPORT vrrp_shm_entry_t *vrrp_shm_init(int config_no, const char *ifname, int vrid, int mode)
{
    // What another user made under the key first is removed and the table
    // made afresh (tarn/sysv.h).
    const tarn::sysv::Segment seg =
        tarn::sysv::create_or_open(VRRP_SHM_KEY, VRRP_SHM_SIZE, kShmMode, tarn::sysv::Foreign::replace);
    if (seg.id < 0)
        return failure<vrrp_shm_entry_t>(-1);
    const bool existed = !seg.created;
    const int id = seg.id;
    vrrp_shmid = id;
    vrrp_shm_t *t = attach(id, false);
    if (t == nullptr)
        return failure<vrrp_shm_entry_t>(-2);
    CallLock lock(true, kWrite);
    if (!lock.take())
        return failure_detached<vrrp_shm_entry_t>(-3);

    // A segment whose creator has not written the header yet is new too.
    if (!existed || t->head.shmem_key != VRRP_SHM_KEY)
        put_header(*t);
    else if (t->head.used_cnt > VRRP_SHM_MAX)
        return failure_detached<vrrp_shm_entry_t>(-5);

    vrrp_shm_entry_t *e = nullptr;
    if (config_no == 0) {
        for (int i = 0; i < VRRP_SHM_MAX && e == nullptr; ++i)
            if (t->entry[i].used == 0) {
                e = &t->entry[i];
                config_no = i + 1;
            }
        if (e == nullptr)
            return failure_detached<vrrp_shm_entry_t>(-5);
    } else {
        // A number that names no entry cannot be taken.
        if (config_no < 1 || config_no > VRRP_SHM_MAX)
            return failure_detached<vrrp_shm_entry_t>(-5);
        e = &t->entry[config_no - 1];
        if (e->used != 0 && e->vrrpd_pid != 0 && alive(e->vrrpd_pid))
            return failure_detached<vrrp_shm_entry_t>(-6);
    }

    // Only an entry that goes from free to used is counted: taking over the
    // entry of a dead owner leaves the count as it is.
    if (e->used == 0)
        t->head.used_cnt++;
    std::memset(e, 0, sizeof *e);
    e->config_no = config_no;
    e->used = 1;
    e->vrrpd_pid = mode == 1 ? static_cast<int32_t>(getpid()) : 0;
    e->vrid = vrid;
    if (ifname != nullptr)
        std::strncpy(e->ifname, ifname, sizeof e->ifname - 1);
    if (!lock.release())
        return failure_detached<vrrp_shm_entry_t>(-4);
    return e;
}

TARN_EXPORT vrrp_shm_entry_t *vrrp_shm_open(int config_no, const char *ifname, int vrid, int mode)
{
    int id = tarn::sysv::open_existing(VRRP_SHM_KEY, 0);
    if (id < 0)
        return failure<vrrp_shm_entry_t>(-1);
    vrrp_shmid = id;
    vrrp_shm_t *t = attach(id, (mode & 0x30) == VRRP_MODE_READONLY);
    if (t == nullptr)
        return failure<vrrp_shm_entry_t>(-2);
    CallLock lock(takes_lock(mode), kRead);
    if (!lock.take())
        return failure_detached<vrrp_shm_entry_t>(-3);

    vrrp_shm_entry_t *e = nullptr;
    int code = 0;
    if (config_no != 0) {
        if (config_no >= 1 && config_no <= VRRP_SHM_MAX)
            e = &t->entry[config_no - 1];
        else
            code = -6;
    } else if (ifname == nullptr || ifname[0] == '\0') {
        code = -5;
    } else {
        const size_t len = std::strlen(ifname);
        for (vrrp_shm_entry_t &cand : t->entry)
            if (cand.vrid == vrid && strnlen(cand.ifname, sizeof cand.ifname) == len &&
                std::memcmp(cand.ifname, ifname, len) == 0) {
                e = &cand;
                break;
            }
        if (e == nullptr)
            code = -6;
    }
    if (!lock.release())
        return failure_detached<vrrp_shm_entry_t>(-4);
    if (e == nullptr)
        return failure_detached<vrrp_shm_entry_t>(code);
    return e;
}

TARN_EXPORT vrrp_shm_t *vrrp_shm_allopen(void)
{
    int id = tarn::sysv::open_existing(VRRP_SHM_KEY, 0);
    if (id < 0)
        return failure<vrrp_shm_t>(-1);
    vrrp_shmid = id;
    vrrp_shm_t *t = attach(id, true);
    if (t == nullptr)
        return failure<vrrp_shm_t>(-2);
    return t;
}

TARN_EXPORT int vrrp_shm_close(void)
{
    if (vrrp_shmaddr == nullptr)
        return -1;
    int r = shmdt(vrrp_shmaddr);
    vrrp_shmaddr = nullptr;
    return r == 0 ? 0 : -1;
}

TARN_EXPORT int vrrp_shm_delete(vrrp_shm_entry_t *entry, int mode)
{
    CallLock lock(takes_lock(mode), kWrite);
    if (!lock.take() || !is_entry(entry))
        return -1;
    vrrp_shm_t *t = static_cast<vrrp_shm_t *>(vrrp_shmaddr);
    if (entry->used != 0 && t->head.used_cnt > 0)
        t->head.used_cnt--;
    std::memset(entry, 0, sizeof *entry);
    lock.release();
    return vrrp_shm_close();
}

TARN_EXPORT int vrrp_shm_read(const vrrp_shm_entry_t *entry, vrrp_shm_entry_t *dst, int mode)
{
    CallLock lock(takes_lock(mode), kRead);
    if (!lock.take())
        return -1;
    if (!is_entry(entry) || dst == nullptr)
        return -2;
    std::memcpy(dst, entry, sizeof *dst);
    return lock.release() ? 0 : -3;
}

TARN_EXPORT int vrrp_shm_allread(vrrp_shm_t *dst)
{
    if (vrrp_shmaddr == nullptr || dst == nullptr)
        return -2;
    CallLock lock(true, kRead);
    if (!lock.take())
        return -1;
    std::memcpy(dst, vrrp_shmaddr, sizeof *dst);
    return lock.release() ? 0 : -3;
}

TARN_EXPORT int vrrp_shm_write2(const vrrp_req_t *req, const vrrp_state_t *state,
                                const vrrp_vaddr_t *vaddrs, vrrp_shm_entry_t *entry, int mode)
{
    CallLock lock(takes_lock(mode), kWrite);
    if (!lock.take())
        return -1;
    if (!is_entry(entry))
        return -2;
    if (req != nullptr)
        std::memcpy(&entry->req, req, sizeof entry->req);
    if (state != nullptr) {
        std::memmove(&entry->state, state, sizeof entry->state);
        int32_t n = entry->state.naddr;
        if (n < 0)
            n = 0;
        if (n > VRRP_ADDR_MAX)
            n = VRRP_ADDR_MAX;
        if (vaddrs != nullptr && n > 0)
            std::memmove(entry->vaddr, vaddrs, static_cast<size_t>(n) * sizeof entry->vaddr[0]);
        entry->state.vaddr_ptr = low_bits(entry->vaddr);
        entry->state.ifname_ptr = low_bits(entry->ifname);
    }
    return lock.release() ? 0 : -3;
}

TARN_EXPORT int vrrp_shm_write(const vrrp_req_t *req, const vrrp_state_t *state,
                               vrrp_shm_entry_t *entry, int mode)
{
    const vrrp_vaddr_t *vaddrs = nullptr;
    if constexpr (sizeof(void *) == sizeof(uint32_t)) {
        if (state != nullptr && state->vaddr_ptr != 0)
            vaddrs = reinterpret_cast<const vrrp_vaddr_t *>(static_cast<uintptr_t>(state->vaddr_ptr));
    }
    return vrrp_shm_write2(req, state, vaddrs, entry, mode);
}

TARN_EXPORT int vrrp_shm_request(int config_no, uint32_t bit, int32_t priority, int mode)
{
    CallLock lock(takes_lock(mode), kWrite);
    if (!lock.take())
        return -3;
    int result = 1;
    vrrp_shm_entry_t *e = vrrp_shm_open(config_no, nullptr, 0, VRRP_MODE_UPDATE);
    if (VRRP_SHM_FAILED(e)) {
        result = VRRP_SHM_CODE(e) == -1 ? -1 : 1;
    } else {
        vrrp_shm_entry_t copy;
        if (vrrp_shm_read(e, &copy, kWrite) == 0 && copy.used != 0) {
            vrrp_req_t req = copy.req;
            req.pending = 1;
            req.bits |= bit;
            if (bit & VRRP_REQ_CHANGEPRI)
                req.priority = priority;
            if (vrrp_shm_write2(&req, nullptr, nullptr, e, kWrite) == 0)
                result = 0;
        }
        vrrp_shm_close();
    }
    if (!lock.release())
        return -4;
    return result;
}
