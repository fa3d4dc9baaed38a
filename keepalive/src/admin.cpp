// echomonctl: the store-wide commands: init, set_debug and clear_stats.
#include "ctl.h"

#include <cstddef>
#include <cstring>

namespace tarn::keepalive {

int cmd_init(const Ctl &ctl, Args)
{
    // Zero means failure here, and the function then returns without calling close.
    int created = echomonshm_whole_init();
    if (created == 0)
        return ctl.inner(-1);
    int hosts = 0, master = 0, groups = 0;
    // If the lock is not obtained, the three results stay 0, so the check after the report turns
    // this into an error once the store is closed.
    if (echomonshm_write_lock(1) == 0) {
        hosts = echomonshm_host_initall();
        master = echomonshm_master_initall();
        groups = echomonshm_group_initall();
        echomonshm_write_lock(2);
    }
    echomonshm_close();
    if (ctl.text())
        std::printf("init(0x%x),(0x%x)(0x%x)(0x%x)\n", created, hosts, master, groups);
    if (hosts == 0 || master == 0 || groups == 0)
        return ctl.inner(-1);
    return 0;
}

int cmd_set_debug(const Ctl &ctl, Args args)
{
    int32_t level;
    if (int r = first_word_number(ctl, args, level))
        return r;
    // The range is checked before the store is opened, so a bad level takes no lock, and the later
    // narrowing to uint8_t loses nothing.
    if (level < 0 || level > 3)
        return ctl.fail(kOutOfRange, args[0]);
    Store store;
    echomon_master_t m;
    if (int r = open_master(ctl, store, m))
        return r;
    int old = m.debuglevel;
    m.debuglevel = static_cast<uint8_t>(level);
    if (int r = write_master(ctl, m))
        return r;
    if (ctl.text())
        std::printf("debug level %d -> %d\n", old, level);
    return ctl.done();
}

int cmd_clear_stats(const Ctl &ctl, Args)
{
    Store store;
    // One write lock covers both loops. A failure part way returns at once, and the records
    // already written stay cleared.
    if (int r = store.open(ctl, Store::Lock::write))
        return r;
    // The counters and times: offsets 20-43 of a group, 68-119 of a host.
    constexpr size_t kGroupFrom = offsetof(echomon_group_t, upcount);
    // The end is the offset of the first field to keep: 44 - 20 gives 24 bytes for a group, 120 -
    // 68 gives 52 for a host.
    constexpr size_t kGroupTo = offsetof(echomon_group_t, change);
    constexpr size_t kHostFrom = offsetof(echomon_host_t, upcount);
    constexpr size_t kHostTo = offsetof(echomon_host_t, valid);
    // Stops the build if a layout change would make the memset ranges cover a different number of
    // bytes.
    static_assert(kGroupTo - kGroupFrom == 24 && kHostTo - kHostFrom == 52);
    for (int no = 1; no <= ECHOMON_MAX_GROUPS; ++no) {
        echomon_group_t g;
        if (int r = read_group(ctl, no, g))
            return r;
        // Only this range is zeroed in the copy just read, so writing it back keeps the other
        // fields.
        std::memset(reinterpret_cast<char *>(&g) + kGroupFrom, 0, kGroupTo - kGroupFrom);
        if (int r = write_group(ctl, no, g))
            return r;
    }
    for (int no = 1; no <= ECHOMON_MAX_HOSTS; ++no) {
        echomon_host_t h;
        if (int r = read_host(ctl, no, h))
            return r;
        std::memset(reinterpret_cast<char *>(&h) + kHostFrom, 0, kHostTo - kHostFrom);
        if (int r = write_host(ctl, no, h))
            return r;
    }
    return ctl.done();
}

}  // namespace tarn::keepalive
