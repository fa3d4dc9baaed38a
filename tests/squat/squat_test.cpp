// Every store of the system against a local user who made its SysV objects
// first, with mode 0666 (a segment full of zeros, a lock set held): the
// store's ordinary calls refuse them at once, never waiting on a foreign
// lock, and its create operation removes them and makes its own afresh.
#include "echomonshm.h"
#include "gatelock.h"
#include "linktab.h"
#include "npc.h"
#include "npsim.h"
#include "sntpstore.h"
#include "vrrptab.h"

#include "support/squat.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

int32_t vrrp_semid = -1;

namespace {

using tarn::test::remove_key;

struct Case {
    const char *store;
    key_t key;
    bool segment;         // the segment is squatted, else the lock set
    bool (*create)();     // the store's create operation succeeded
    bool (*refused)();    // the store's ordinary calls all failed
    bool replaced = true; // the create operation replaces the squatter's
};

bool linktab_create() { return linktab_whole_initopen() != nullptr; }
bool linktab_refused()
{
    return linktab_whole_open(1) == nullptr && linktab_create_port(5, 1, 1) == -1 &&
           linktab_add_port_vlan(5, 1, 10) == -1;
}

bool vrrp_create()
{
    vrrp_semid = gatelock_sem_create(VRRP_SEM_KEY);
    return vrrp_semid >= 0 && !VRRP_SHM_FAILED(vrrp_shm_init(1, "eth0", 10, 0));
}
bool vrrp_refused()
{
    vrrp_semid = sem_open(VRRP_SEM_KEY);
    if (vrrp_semid < 0)
        return true; // the lock is the squatter's: nothing goes further
    return VRRP_SHM_FAILED(vrrp_shm_open(1, nullptr, 0, VRRP_MODE_LOCK)) && VRRP_SHM_FAILED(vrrp_shm_allopen());
}

bool sntp_create() { return gatelock_sem_create(SNTPSTORE_SEM_KEY) >= 0 && create_sntpStore() == 0; }
bool sntp_refused()
{
    return sem_open(SNTPSTORE_SEM_KEY) < 0 || (open_sntpStore(0) == nullptr && open_sntpStore(1) == nullptr);
}

bool echomon_create() { return echomonshm_whole_init() != 0; }
bool echomon_refused() { return echomonshm_whole_open(1) == 0; }

bool np_create() { return npsim_reset() == 0; }
bool np_refused() { return npsim_reset() != 0 && npc_init() == nullptr; }

const Case kCases[] = {
    {"link table", LINKTAB_KEY, true, linktab_create, linktab_refused},
    {"link table lock", LINKTAB_KEY, false, linktab_create, linktab_refused},
    {"VRRP runtime table", VRRP_SHM_KEY, true, vrrp_create, vrrp_refused},
    {"VRRP runtime lock", VRRP_SEM_KEY, false, vrrp_create, vrrp_refused},
    {"SNTP record", SNTPSTORE_SHM_KEY, true, sntp_create, sntp_refused},
    {"SNTP lock", SNTPSTORE_SEM_KEY, false, sntp_create, sntp_refused},
    {"keepalive store", 0x45434d4e, true, echomon_create, echomon_refused},
    {"keepalive lock", 0x45434d4e, false, echomon_create, echomon_refused},
    {"simulated NP", NPSIM_SHM_KEY, true, np_create, np_refused, false},
};

// Removes every object of every store.
void remove_all()
{
    for (const Case &c : kCases)
        remove_key(c.key);
}

// Runs `what` in a child, whose attachments start afresh; a foreign lock
// waited on ends it. True when it answered true.
bool in_child(bool (*what)())
{
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        _exit(what() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The segment's size, or the set's semaphore count.
long extent(key_t key, bool segment)
{
    if (segment) {
        struct shmid_ds ds;
        return shmctl(shmget(key, 0, 0), IPC_STAT, &ds) == 0 ? static_cast<long>(ds.shm_segsz) : -1;
    }
    struct semid_ds ds;
    union {
        int val;
        struct semid_ds *buf;
    } arg{};
    arg.buf = &ds;
    return semctl(semget(key, 0, 0), 0, IPC_STAT, arg) == 0 ? static_cast<long>(ds.sem_nsems) : -1;
}

TEST(Squatting, EveryStoreRefusesAForeignObjectAndItsCreateReplacesIt)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.store);
        // The store's own object, for its size; then the squatter's in its
        // place, as big, before the system made any.
        remove_all();
        ASSERT_TRUE(in_child(c.create));
        const long n = extent(c.key, c.segment);
        ASSERT_GT(n, 0);
        remove_all();
        ASSERT_TRUE(c.segment ? tarn::test::squat_segment(c.key, static_cast<std::size_t>(n))
                              : tarn::test::squat_semset(c.key, static_cast<int>(n), 0666, 1));

        EXPECT_TRUE(in_child(c.refused));
        if (c.replaced) {
            EXPECT_TRUE(in_child(c.create));
            EXPECT_TRUE(c.segment ? tarn::test::segment_is_own(c.key) : tarn::test::semset_is_own(c.key));
        } else {
            EXPECT_FALSE(in_child(c.create));
        }
    }
    remove_all();
}

}  // namespace
