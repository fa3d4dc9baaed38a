// vrrpsetup's modes over the configuration table.
//
// The table is changed only under its write lock and read under its read
// lock. The running daemon is told about a new priority only after the
// table's lock is released, so the command never holds both write locks.
#include "setup.hpp"

#include "errtext.h"
#include "gatelock.h"
#include "tarn/sysv.h"
#include "vigil.h"

#include <cerrno>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

extern int32_t vrrp_semid;

namespace vrrpsetup {

int conf_semid = -1;

namespace {

// The table holds passwords: only its owner reads it.
constexpr int kShmMode = 0600;

// The table's lock, taken for one mode. take() and release() report their
// failures; a lock still held at the end of an error path is given back.
class TableLock {
public:
    explicit TableLock(bool write) : write_(write) {}
    ~TableLock()
    {
        if (held_)
            write_ ? sem_wt_unlock(conf_semid) : sem_rd_unlock(conf_semid);
    }
    TableLock(const TableLock &) = delete;
    TableLock &operator=(const TableLock &) = delete;

    bool take()
    {
        held_ = (write_ ? sem_wt_lock(conf_semid) : sem_rd_lock(conf_semid)) >= 0;
        if (!held_)
            report_errno(write_ ? kWriteLock : kReadLock);
        return held_;
    }
    bool release()
    {
        held_ = false;
        if ((write_ ? sem_wt_unlock(conf_semid) : sem_rd_unlock(conf_semid)) >= 0)
            return true;
        report_errno(write_ ? kWriteUnlock : kReadUnlock);
        return false;
    }

private:
    bool write_;
    bool held_ = false;
};

// The process's attachment of the table; detached when the command ends.
class Attachment {
public:
    ~Attachment()
    {
        if (table_ != nullptr)
            shmdt(table_);
    }
    // Attaches segment `id` when it can hold the table; reports 101.
    ConfTable *attach(int id, bool read_only)
    {
        void *at = tarn::sysv::attach(id, sizeof(ConfTable), read_only);
        if (at == nullptr) {
            report_errno(kShmAttach);
            return nullptr;
        }
        table_ = static_cast<ConfTable *>(at);
        return table_;
    }

private:
    ConfTable *table_ = nullptr;
};

void put_header(ConfTable &t)
{
    std::memset(&t, 0, sizeof t);
    t.head.shmem_key = kConfKey;
    t.head.sem_key = kConfSemKey;
    t.head.shmem_size = kConfSize;
    t.head.top_addr_offset = offsetof(ConfTable, entry);
    t.head.max_cnt = kEntries;
}

// The table's id when it exists and is the system's own (tarn/sysv.h);
// -1 otherwise, a foreign table reported as the failure to get it.
int existing_table(bool quiet = false)
{
    const int id = tarn::sysv::open_existing(kConfKey, 0);
    if (id < 0 && errno != ENOENT && !quiet)
        report_errno(kShmGet);
    return id;
}

// Opens configuration n: the table must exist and entry n be used.
ConfTable *open_config(Attachment &a, int n, bool read_only)
{
    int id = existing_table();
    if (id < 0) {
        if (errno == ENOENT)
            report_config(kNotExist, n);
        return nullptr;
    }
    ConfTable *t = a.attach(id, read_only);
    if (t == nullptr)
        return nullptr;
    TableLock lock(false);
    if (!lock.take())
        return nullptr;
    const bool used = t->entry[n - 1].config_no != 0;
    if (!lock.release())
        return nullptr;
    if (!used) {
        report_config(kNotExist, n);
        return nullptr;
    }
    return t;
}

// Configuration n opened for a change: the table attached and its write
// lock held until finish() or the end of the mode.
class Change {
public:
    explicit Change(int n) : n_(n)
    {
        table_ = open_config(attachment_, n, false);
        held_ = table_ != nullptr && lock_.take();
    }
    bool ok() const { return held_; }
    ConfTable &table() { return *table_; }
    ConfEntry &entry() { return table_->entry[n_ - 1]; }
    // Gives the lock back, then reports error `code` of this configuration.
    void refuse(int code, const char *third = nullptr)
    {
        lock_.release();
        report_config(code, n_, third);
    }
    // Gives the lock back; false when that failed (reported).
    bool finish() { return lock_.release(); }

private:
    int n_;
    Attachment attachment_;
    ConfTable *table_ = nullptr;
    TableLock lock_{true};
    bool held_ = false;
};

void instance_name(int n, char (&name)[16])
{
    std::snprintf(name, sizeof name, "%d", n);
}

void create(const Request &r)
{
    // A table that another user made first is removed and made afresh.
    const tarn::sysv::Segment seg =
        tarn::sysv::create_or_open(kConfKey, sizeof(ConfTable), kShmMode, tarn::sysv::Foreign::replace);
    const int id = seg.id;
    const bool created = seg.created;
    if (id < 0) {
        report_errno(kShmGet);
        return;
    }
    Attachment a;
    ConfTable *t = a.attach(id, false);
    if (t == nullptr)
        return;
    ConfEntry &e = t->entry[r.config_no - 1];
    {
        TableLock lock(true);
        if (!lock.take())
            return;
        if (created || t->head.shmem_key != kConfKey) {
            put_header(*t);
        } else if (e.config_no != 0) {
            lock.release();
            report_config(kExists, r.config_no);
            return;
        }
        t->head.used_cnt++;
        std::memset(&e, 0, sizeof e);
        e.config_no = r.config_no;
        if (!lock.release())
            return;
    }
    char name[16];
    instance_name(r.config_no, name);
    if (vigil_register("vrrp", name, -1) != 0) {
        report(kRegister);
        TableLock lock(true);
        if (lock.take()) {
            t->head.used_cnt--;
            std::memset(&e, 0, sizeof e);
            lock.release();
        }
        return;
    }
    print_ok();
}

bool other_uses_ifname(const ConfTable &t, int n, const char *ifname)
{
    for (const ConfEntry &o : t.entry)
        if (o.config_no != 0 && o.config_no != n && std::strncmp(o.ifname, ifname, sizeof o.ifname) == 0)
            return true;
    return false;
}

// Applies the item to `c`; 0, or the error code (reported).
int apply(const Request &r, Tcl_Interp *interp, ConfEntry &c)
{
    auto set_value = [&](uint32_t flag, int32_t &field) {
        field = r.clear ? 0 : r.number;
        c.flags = r.clear ? c.flags & ~flag : c.flags | flag;
    };
    auto set_choice = [&](uint32_t flag, int32_t &field) {
        field = r.clear ? 0 : r.choice;
        c.flags = r.clear ? c.flags & ~flag : c.flags | flag;
    };
    switch (r.item) {
    case Item::ifname:
        if (r.clear) {
            c.flags &= ~kSetIfname;
            std::memset(c.ifname, 0, sizeof c.ifname);
            return 0;
        }
        std::memset(c.ifname, 0, sizeof c.ifname);
        std::strncpy(c.ifname, r.ifname, sizeof c.ifname - 1);
        c.flags |= kSetIfname;
        if (c.flags & kSetAddrs)
            return compute_prefixes(interp, c, c.v_ipaddr, c.v_ipaddrnum, c.prefix, false);
        return 0;
    case Item::addrs:
        if (r.clear) {
            // With the addresses go the marks that describe them, so a
            // replay of the saved configuration rebuilds what is held.
            c.flags &= ~(kSetAddrs | kOwner | kOwnAddr);
            c.v_ipaddrnum = 0;
            std::memset(c.v_ipaddr, 0, sizeof c.v_ipaddr);
            std::memset(c.prefix, 0, sizeof c.prefix);
            return 0;
        }
        if (r.ownaddr) {
            std::memset(c.v_ipaddr, 0, sizeof c.v_ipaddr);
            std::memset(c.prefix, 0, sizeof c.prefix);
            c.v_ipaddrnum = 0;
            if (c.flags & kSetIfname) {
                uint32_t primary = 0;
                if (!primary_address(c.ifname, &primary)) {
                    report_config(kNoInterface, c.config_no, c.ifname);
                    return kNoInterface;
                }
                c.v_ipaddr[0] = primary;
                c.v_ipaddrnum = 1;
            }
            c.flags |= kSetAddrs | kOwner | kOwnAddr;
            return 0;
        } else {
            uint8_t prefix[8] = {};
            if (c.flags & kSetIfname) {
                int code = compute_prefixes(interp, c, r.addrs, r.naddr, prefix, false);
                if (code != 0)
                    return code;
            } else {
                c.flags &= ~kOwner;
            }
            std::memset(c.v_ipaddr, 0, sizeof c.v_ipaddr);
            std::memcpy(c.v_ipaddr, r.addrs, sizeof r.addrs[0] * static_cast<size_t>(r.naddr));
            std::memcpy(c.prefix, prefix, sizeof c.prefix);
            c.v_ipaddrnum = r.naddr;
            c.flags = (c.flags | kSetAddrs) & ~kOwnAddr;
            return 0;
        }
    case Item::vrid: set_value(kSetVrid, c.vrid); return 0;
    case Item::priority: set_value(kSetPriority, c.priority); return 0;
    case Item::interval: set_value(kSetInterval, c.adver_int); return 0;
    case Item::auth:
        std::memset(c.auth_data, 0, sizeof c.auth_data);
        if (r.clear) {
            c.flags &= ~kSetAuth;
        } else {
            std::strncpy(c.auth_data, r.text, 8);
            c.flags |= kSetAuth;
        }
        return 0;
    case Item::preempt: set_choice(kSetPreempt, c.preempt); return 0;
    case Item::vmac: set_choice(kSetVmac, c.vmac_addr); return 0;
    case Item::none: break;
    }
    return 0;
}

// Leaves a change-priority request for the running daemon; a missing
// runtime table or entry is no error.
void tell_priority(int n, int priority)
{
    vrrp_semid = sem_open(VRRP_SEM_KEY);
    if (vrrp_semid >= 0)
        vrrp_shm_request(n, VRRP_REQ_CHANGEPRI, priority, VRRP_MODE_LOCK);
}

void set(const Request &r, Tcl_Interp *interp)
{
    {
        Change ch(r.config_no);
        if (!ch.ok())
            return;
        ConfEntry &e = ch.entry();
        if (r.item != Item::priority && e.enabled == 1 && daemon_running(e))
            return ch.refuse(kEnabledNoModify);
        if (r.item == Item::ifname && !r.clear && other_uses_ifname(ch.table(), r.config_no, r.ifname))
            return ch.refuse(kIfnameTaken, r.ifname);
        // The change is made on a copy: a refused one leaves the entry as it was.
        ConfEntry c = e;
        if (apply(r, interp, c) != 0)
            return;
        e = c;
        if (!ch.finish())
            return;
    }
    if (r.item == Item::priority)
        tell_priority(r.config_no, r.clear ? kDefaultPriority : r.number);
    print_ok();
}

// Refreshes the owner flag, the own address and the prefix lengths before
// a start; 0, or the error code.
int refresh_addresses(Tcl_Interp *interp, ConfEntry &c, bool quiet)
{
    if (c.flags & kOwnAddr) {
        uint32_t primary = 0;
        if (!primary_address(c.ifname, &primary)) {
            if (!quiet)
                report_config(kNoInterface, c.config_no, c.ifname);
            return kNoInterface;
        }
        c.v_ipaddr[0] = primary;
        c.v_ipaddrnum = 1;
    }
    return compute_prefixes(interp, c, c.v_ipaddr, c.v_ipaddrnum, c.prefix, quiet);
}

void enable(const Request &r, Tcl_Interp *interp)
{
    Change ch(r.config_no);
    if (!ch.ok())
        return;
    ConfEntry &e = ch.entry();
    if (e.enabled == 1 && daemon_running(e))
        return ch.refuse(kAlreadyEnabled);
    if ((e.flags & (kSetIfname | kSetAddrs | kSetVrid)) != (kSetIfname | kSetAddrs | kSetVrid))
        return ch.refuse(kCannotEnable);
    if (!interface_exists(e.ifname))
        return ch.refuse(kIfnameGone, e.ifname);
    ConfEntry c = e;
    if (refresh_addresses(interp, c, false) != 0)
        return;
    c.enabled = 0;
    const int status = start_daemon(c);
    if (status == 0)
        c.enabled = 1;
    e = c;
    if (!ch.finish())
        return;
    if (status != 0)
        return report(kDaemonStart);
    print_ok();
}

// Stops the daemon and marks the configuration not enabled. With `force`
// every failure is passed over and the mark is cleared in any case.
int disable_entry(ConfEntry &e, bool force)
{
    bool read_failed = false;
    int code = stop_daemon(e.config_no, force, &read_failed);
    if (force || code == 0 || read_failed)
        e.enabled = 0;
    return force ? 0 : code;
}

void disable(const Request &r, bool force)
{
    Change ch(r.config_no);
    if (!ch.ok())
        return;
    ConfEntry &e = ch.entry();
    if (e.enabled != 1) {
        if (!force)
            return ch.refuse(kAlreadyDisabled);
        ch.finish();
        return print_ok();
    }
    const int code = disable_entry(e, force);
    if (!ch.finish() || code != 0)
        return;
    print_ok();
}

void remove(const Request &r)
{
    {
        Change ch(r.config_no);
        if (!ch.ok())
            return;
        ConfEntry &e = ch.entry();
        if (e.enabled == 1 && daemon_running(e))
            return ch.refuse(kEnabledNoModify);
        if (ch.table().head.used_cnt > 0)
            ch.table().head.used_cnt--;
        std::memset(&e, 0, sizeof e);
        if (!ch.finish())
            return;
    }
    char name[16];
    instance_name(r.config_no, name);
    if (vigil_unregister("vrrp", name) != 0)
        return report(kUnregister);
    print_ok();
}

// A copy of the whole table taken under the read lock; false when an error
// was reported.
bool copy_table(ConfTable *t, ConfTable &copy)
{
    TableLock lock(false);
    if (!lock.take())
        return false;
    std::memcpy(&copy, t, sizeof copy);
    return lock.release();
}

void show(const Request &r)
{
    Attachment a;
    ConfTable *t = nullptr;
    if (r.config_no != 0) {
        t = open_config(a, r.config_no, true);
        if (t == nullptr)
            return;
    } else {
        int id = existing_table(true);
        if (id < 0) {
            if (errno == ENOENT)
                print_ok();
            else
                report_errno(kShmGet);
            return;
        }
        t = a.attach(id, true);
        if (t == nullptr)
            return;
    }
    static ConfTable copy;
    if (copy_table(t, copy))
        print_show(copy, r.config_no);
}

void showconf(const Request &r)
{
    Attachment a;
    ConfTable *t = open_config(a, r.config_no, true);
    static ConfTable copy;
    if (t != nullptr && copy_table(t, copy))
        print_showconf(copy.entry[r.config_no - 1], r.progname);
}

// An interface changed: an enabled configuration on it whose interface is
// gone, or whose addresses the interface no longer holds, is stopped.
void checkaddr(const Request &r, Tcl_Interp *interp)
{
    int id = r.ifname != nullptr ? existing_table(true) : -1;
    Attachment a;
    ConfTable *t = nullptr;
    static ConfTable copy;
    if (id >= 0 && (t = a.attach(id, false)) != nullptr && copy_table(t, copy)) {
        for (const ConfEntry &c : copy.entry) {
            if (c.config_no == 0 || std::strncmp(c.ifname, r.ifname, sizeof c.ifname) != 0)
                continue;
            ConfEntry probe = c;
            if (c.enabled == 1 &&
                (!interface_exists(c.ifname) || refresh_addresses(interp, probe, true) != 0)) {
                TableLock lock(true);
                if (lock.take()) {
                    disable_entry(t->entry[c.config_no - 1], true);
                    lock.release();
                }
            }
            break;
        }
    }
    print_ok();
}

}  // namespace

void run(const Request &r, Tcl_Interp *interp)
{
    switch (r.mode) {
    case Mode::create: create(r); break;
    case Mode::set: set(r, interp); break;
    case Mode::enable: enable(r, interp); break;
    case Mode::disable: disable(r, false); break;
    case Mode::disableforce: disable(r, true); break;
    case Mode::del: remove(r); break;
    case Mode::show: show(r); break;
    case Mode::showconf: showconf(r); break;
    case Mode::checkaddr: checkaddr(r, interp); break;
    case Mode::none: break;
    }
}

}  // namespace vrrpsetup
