// libvrrptab: taking entries, finding them, range checks, writes and
// requests, on the real segment inside the test's sandbox.
#include "vrrptab.h"

#include "gatelock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

// Exercises the table library mostly in one process: a fixture starts without a segment, helpers
// take entries or copy the table, and the tests compare return codes and table bytes. vrrp_semid
// is the semaphore id that the library's lock calls use, so it must be set before an entry is
// taken, and spoiling it makes locking fail. The attachment behind vrrp_shmaddr is shared state:
// taking, opening, deleting and closing change it, and with it which entry pointers the library
// accepts. A child process serves where a test needs an owner that has died.
int32_t vrrp_semid = -1;

namespace {

class VrrpTab : public testing::Test {
protected:
    void SetUp() override
    {
        // Detaching comes first because a removed System V segment lives on until its last
        // attachment is gone. With nothing attached this returns -1, which does not matter here.
        vrrp_shm_close();
        // Without IPC_CREAT this only looks the key up; a negative id means there is no table to
        // remove.
        int id = shmget(VRRP_SHM_KEY, 0, 0);
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
        // Opened afresh for each test, since LockFailuresGiveEachCallsCode leaves vrrp_semid at
        // -1.
        vrrp_semid = sem_open(VRRP_SEM_KEY);
        ASSERT_GE(vrrp_semid, 0);
    }
    void TearDown() override { vrrp_shm_close(); }

    // Takes entry n for this process and keeps the table attached.
    vrrp_shm_entry_t *take(int n, const char *ifname, int vrid, int mode = 0)
    {
        // A take attaches the segment anew and moves vrrp_shmaddr, so read, write and delete
        // accept just the pointer from the latest one. An earlier pointer can still be
        // dereferenced while its mapping stands, but is_entry refuses it.
        vrrp_shm_entry_t *e = vrrp_shm_init(n, ifname, vrid, mode);
        EXPECT_FALSE(VRRP_SHM_FAILED(e)) << VRRP_SHM_CODE(e);
        return e;
    }

    // A copy of the whole table, read through a fresh attach.
    vrrp_shm_t snapshot()
    {
        vrrp_shm_t t;
        std::memset(&t, 0, sizeof t);
        // vrrp_shm_allopen overwrites vrrp_shmaddr with its own read-only attachment. Saving the
        // old value and putting it back after the close detaches only the new mapping, so entry
        // pointers held by the test stay in range. A null value is put back as null.
        void *keep = vrrp_shmaddr;
        vrrp_shm_t *all = vrrp_shm_allopen();
        EXPECT_FALSE(VRRP_SHM_FAILED(all));
        EXPECT_EQ(vrrp_shm_allread(&t), 0);
        vrrp_shm_close();
        vrrp_shmaddr = keep;
        return t;
    }

    // Takes entry n in a child process that records its pid and ends.
    void take_in_dead_child(int n)
    {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Mode 1 stores the child's own pid as the entry's owner.
            vrrp_shm_entry_t *e = vrrp_shm_init(n, "eth0", 7, 1);
            // _exit skips the exit handlers inherited from the test process; the child's
            // attachments go with it.
            _exit(VRRP_SHM_FAILED(e) ? 1 : 0);
        }
        int status = 0;
        // The wait also reaps the child. A zombie still answers kill(pid, 0), so without it the
        // owner would count as alive and the next take would get -6.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

TEST_F(VrrpTab, FirstTakeCreatesTheTableOwnerOnly)
{
    vrrp_shm_entry_t *e = take(2, "eth1", 9, 1);
    const vrrp_shm_t *t = static_cast<const vrrp_shm_t *>(vrrp_shmaddr);
    // Entry n starts n - 1 entry sizes after the top, so entry 2 lies one size in.
    EXPECT_EQ(reinterpret_cast<const char *>(e) - reinterpret_cast<const char *>(t),
              VRRP_SHM_TOP + VRRP_ENTRY_SIZE);
    EXPECT_EQ(t->head.shmem_key, VRRP_SHM_KEY);
    EXPECT_EQ(t->head.sem_key, VRRP_SEM_KEY);
    EXPECT_EQ(t->head.shmem_size, VRRP_SHM_SIZE);
    EXPECT_EQ(t->head.top_addr_offset, VRRP_SHM_TOP);
    EXPECT_EQ(t->head.max_cnt, VRRP_SHM_MAX);
    EXPECT_EQ(t->head.used_cnt, 1);
    EXPECT_EQ(e->config_no, 2);
    EXPECT_EQ(e->used, 1);
    EXPECT_EQ(e->vrrpd_pid, getpid());
    EXPECT_EQ(e->vrid, 9);
    EXPECT_STREQ(e->ifname, "eth1");

    struct shmid_ds ds;
    ASSERT_EQ(shmctl(vrrp_shmid, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_segsz, static_cast<size_t>(VRRP_SHM_SIZE));
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
}

TEST_F(VrrpTab, NumberZeroTakesTheFirstFreeEntryUntilFull)
{
    for (int n = 1; n <= 4; ++n) {
        vrrp_shm_entry_t *e = take(0, "eth0", n);
        EXPECT_EQ(e->config_no, n);
        EXPECT_EQ(e->vrrpd_pid, 0);  // mode 0 records no owner
    }
    vrrp_shm_t before = snapshot();
    EXPECT_EQ(before.head.used_cnt, 4);
    // The refusal comes before an entry is written and leaves vrrp_shmaddr null; snapshot attaches
    // for itself.
    EXPECT_EQ(VRRP_SHM_CODE(vrrp_shm_init(0, "eth0", 5, 1)), -5);
    vrrp_shm_t after = snapshot();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(VrrpTab, LiveOwnerIsRefusedDeadOwnerIsTakenOverWithoutCountingAgain)
{
    take(2, "eth0", 7, 1);  // this process owns entry 2
    // The recorded pid is this running process, so alive() holds and the call returns before it
    // touches the count.
    EXPECT_EQ(VRRP_SHM_CODE(vrrp_shm_init(2, "eth0", 7, 1)), -6);
    EXPECT_EQ(snapshot().head.used_cnt, 1);

    // A daemon that keeps dying without freeing its entry: each restart
    // takes the entry over, and the count stays right, so the next start
    // of another number still finds room.
    take_in_dead_child(3);
    // With the take above, entry 3 is taken seven times. Were each one counted, used_cnt would
    // pass VRRP_SHM_MAX, which is 4, and the header check in vrrp_shm_init would answer -5.
    for (int restart = 0; restart < 6; ++restart)
        take_in_dead_child(3);
    EXPECT_EQ(snapshot().head.used_cnt, 2);
    vrrp_shm_entry_t *e = take(4, "eth2", 1);
    EXPECT_EQ(e->config_no, 4);
    EXPECT_EQ(snapshot().head.used_cnt, 3);
}

TEST_F(VrrpTab, OutOfRangeNumbersNameNoEntry)
{
    take(1, "eth0", 1);
    vrrp_shm_t before = snapshot();
    // 5 is one past the last entry. 0 is left out because it names no entry but asks for a search.
    for (int n : {-1, 5, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(VRRP_SHM_CODE(vrrp_shm_init(n, "eth0", 1, 0)), -5);
        EXPECT_EQ(VRRP_SHM_CODE(vrrp_shm_open(n, nullptr, 0, 0x10)), -6);
    }
    vrrp_shm_t after = snapshot();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(VrrpTab, OpenFindsByNumberOrByNameAndVrid)
{
    EXPECT_EQ(VRRP_SHM_CODE(vrrp_shm_open(1, nullptr, 0, 0x10)), -1);  // no table yet
    take(1, "eth0", 5);
    take(2, "eth1", 5);
    take(3, "eth1", 5);
    vrrp_shm_close();

    // The low two bits of mode decide on locking: 0x11 gives 1 and takes the read lock, while 0x10
    // and 0x22 give 0 and 2 and take none. Names must agree in length too, so neither "eth" nor
    // "eth10" finds "eth1".
    struct Case {
        int n;
        const char *ifname;
        int vrid;
        int mode;
        int want;  // the entry's number, or the error code
    } cases[] = {
        {0, "eth1", 5, 0x10, 2},  // the first of two matches
        {0, "eth1", 5, 0x11, 2},  // the same under the call's read lock
        {0, "eth0", 5, 0x22, 1},
        {0, "eth1", 6, 0x10, -6},
        {0, "eth", 5, 0x10, -6},
        {0, "eth10", 5, 0x10, -6},
        {0, nullptr, 5, 0x10, -5},
        {0, "", 5, 0x10, -5},
        {4, nullptr, 0, 0x10, 4},  // a number gives its entry, used or not
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << (c.ifname ? c.ifname : "(null)") << " "
                                        << c.vrid);
        vrrp_shm_entry_t *e = vrrp_shm_open(c.n, c.ifname, c.vrid, c.mode);
        if (c.want < 0) {
            EXPECT_EQ(VRRP_SHM_CODE(e), c.want);
            // A failed open lets its attachment go, so there is nothing to close on this path.
            EXPECT_EQ(vrrp_shmaddr, nullptr);
        } else {
            ASSERT_FALSE(VRRP_SHM_FAILED(e));
            vrrp_shm_entry_t copy;
            ASSERT_EQ(vrrp_shm_read(e, &copy, 1), 0);
            // The difference counts in entries, so entry 2 gives 1.
            EXPECT_EQ(e - static_cast<vrrp_shm_t *>(vrrp_shmaddr)->entry, c.want - 1);
            EXPECT_EQ(vrrp_shm_close(), 0);
        }
    }
    EXPECT_EQ(vrrp_shm_close(), -1);
}

TEST_F(VrrpTab, ReadAndWriteRefusePointersThatAreNoEntry)
{
    take(1, "eth0", 1);
    char *base = static_cast<char *>(vrrp_shmaddr);
    vrrp_shm_t before = snapshot();
    vrrp_req_t req = {1, 1, 1, 1};
    vrrp_shm_entry_t dst;
    // In turn: one byte before the first entry, two places inside an entry but not at its start,
    // the end of the table, and its header.
    const ptrdiff_t offsets[] = {VRRP_SHM_TOP - 1, VRRP_SHM_TOP + 1, VRRP_SHM_TOP + 100,
                                 VRRP_SHM_SIZE, 0};
    for (ptrdiff_t off : offsets) {
        SCOPED_TRACE(off);
        auto *p = reinterpret_cast<vrrp_shm_entry_t *>(base + off);
        EXPECT_EQ(vrrp_shm_read(p, &dst, 1), -2);
        EXPECT_EQ(vrrp_shm_write(&req, nullptr, p, 1), -2);
    }
    // An error code taken for a pointer.
    auto *code = reinterpret_cast<vrrp_shm_entry_t *>(intptr_t{-6});
    // As an unsigned address -6 lies near the top of the address space, beyond the last entry.
    EXPECT_EQ(vrrp_shm_read(code, &dst, 1), -2);
    vrrp_shm_t after = snapshot();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    for (int i = 0; i < VRRP_SHM_MAX; ++i)
        EXPECT_EQ(vrrp_shm_read(reinterpret_cast<vrrp_shm_entry_t *>(
                                    base + VRRP_SHM_TOP + i * VRRP_ENTRY_SIZE),
                                &dst, 1),
                  0);
}

TEST_F(VrrpTab, WriteStoresTheGivenPartsOnly)
{
    vrrp_shm_entry_t *e = take(3, "vlan9", 4);
    vrrp_state_t st;
    std::memset(&st, 0, sizeof st);
    st.vrid = 4;
    st.priority = 120;
    st.naddr = 2;
    st.status = VRRP_STATE_MASTER;
    st.err_ttl_cnt = 3;
    vrrp_vaddr_t list[2] = {{inet_addr("10.0.0.1"), {1, 2, 3, 4, 5, 6, 7, 8}},
                            {inet_addr("10.0.0.2"), {}}};
    // The list is passed through write2 because vrrp_shm_write follows state->vaddr_ptr only where
    // pointers have 32 bits. naddr is 2, so two addresses are copied.
    ASSERT_EQ(vrrp_shm_write2(nullptr, &st, list, e, 1), 0);
    EXPECT_EQ(e->state.priority, 120);
    EXPECT_EQ(e->state.err_ttl_cnt, 3u);
    EXPECT_EQ(std::memcmp(e->vaddr, list, sizeof list), 0);
    // The library replaces the caller's pointer fields with the low 32 bits of the entry's own
    // addresses, as mapped in the writing process.
    EXPECT_EQ(e->state.vaddr_ptr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e->vaddr)));
    EXPECT_EQ(e->state.ifname_ptr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e->ifname)));

    // A request alone leaves the state record and the address list as they are.
    vrrp_shm_entry_t before;
    ASSERT_EQ(vrrp_shm_read(e, &before, 1), 0);
    vrrp_req_t req = {1, 2, 150, 77};
    ASSERT_EQ(vrrp_shm_write(&req, nullptr, e, 1), 0);
    EXPECT_EQ(std::memcmp(&e->req, &req, sizeof req), 0);
    EXPECT_EQ(std::memcmp(&e->state, &before.state, sizeof before.state), 0);
    EXPECT_EQ(std::memcmp(e->vaddr, before.vaddr, sizeof before.vaddr), 0);
}

TEST_F(VrrpTab, RequestsAccumulateBitsAndSkipFreeEntries)
{
    EXPECT_EQ(vrrp_shm_request(1, VRRP_REQ_CLEARSTAT, 0, 1), -1);  // no table
    vrrp_shm_entry_t *e = take(2, "eth0", 1);
    // Set directly through the mapping, to show later that a request keeps the words it does not
    // change.
    e->req.priority = 90;
    e->req.daemon = 5;
    vrrp_shm_close();

    EXPECT_EQ(vrrp_shm_request(2, VRRP_REQ_CLEARSTAT, 0, 1), 0);
    vrrp_shm_entry_t got = snapshot().entry[1];
    EXPECT_EQ(got.req.pending, 1);
    EXPECT_EQ(got.req.bits, 1u);
    EXPECT_EQ(got.req.priority, 90);  // clearing keeps the priority word
    EXPECT_EQ(got.req.daemon, 5);

    // Mode 2 tells vrrp_shm_request that the caller holds the write lock, so it takes none itself.
    ASSERT_EQ(vrrp_shm_lock(2), 0);  // the caller's own lock
    EXPECT_EQ(vrrp_shm_request(2, VRRP_REQ_CHANGEPRI, 150, 2), 0);
    ASSERT_EQ(vrrp_shm_unlock(2), 0);
    got = snapshot().entry[1];
    // Bit 1 from the first request is still pending and 2 is added: 1 | 2 is 3.
    EXPECT_EQ(got.req.bits, 3u);
    EXPECT_EQ(got.req.priority, 150);
    EXPECT_EQ(got.req.daemon, 5);

    vrrp_shm_t before = snapshot();
    // Entries 1 and 3 open by number, but their copy shows used as 0; 9 fails in the open. The
    // three give the same code, 1.
    for (int n : {1, 3, 9}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(vrrp_shm_request(n, VRRP_REQ_CHANGEPRI, 150, 1), 1);
    }
    vrrp_shm_t after = snapshot();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(vrrp_shmaddr, nullptr);
}

TEST_F(VrrpTab, DeleteFreesTheEntryAndCountsItOnce)
{
    take(1, "eth0", 1);
    vrrp_shm_entry_t *e = take(2, "eth0", 2);
    // Deleting also detaches, so e is dead afterwards.
    ASSERT_EQ(vrrp_shm_delete(e, 1), 0);
    EXPECT_EQ(vrrp_shmaddr, nullptr);
    vrrp_shm_t t = snapshot();
    EXPECT_EQ(t.head.used_cnt, 1);
    vrrp_shm_entry_t zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&t.entry[1], &zero, sizeof zero), 0);

    // Deleting a free entry again leaves the count alone.
    e = vrrp_shm_open(2, nullptr, 0, 0x22);
    ASSERT_FALSE(VRRP_SHM_FAILED(e));
    // used is already 0 here, so the count is not lowered a second time.
    ASSERT_EQ(vrrp_shm_delete(e, 1), 0);
    EXPECT_EQ(snapshot().head.used_cnt, 1);
}

TEST_F(VrrpTab, LockFailuresGiveEachCallsCode)
{
    vrrp_shm_entry_t *e = take(1, "eth0", 1);
    // With no valid semaphore id the lock calls fail, while the table itself stays attached.
    vrrp_semid = -1;
    vrrp_shm_entry_t dst;
    vrrp_req_t req = {};
    EXPECT_EQ(vrrp_shm_read(e, &dst, 1), -1);
    EXPECT_EQ(vrrp_shm_write(&req, nullptr, e, 1), -1);
    vrrp_shm_t all;
    // This has to run before the failing vrrp_shm_init below, which detaches: with nothing
    // attached allread answers -2 before it tries the lock.
    EXPECT_EQ(vrrp_shm_allread(&all), -1);
    EXPECT_EQ(vrrp_shm_request(1, VRRP_REQ_CLEARSTAT, 0, 1), -3);
    EXPECT_EQ(VRRP_SHM_CODE(vrrp_shm_init(2, "eth0", 1, 0)), -3);
    EXPECT_EQ(VRRP_SHM_CODE(vrrp_shm_open(1, nullptr, 0, 0x11)), -3);
    // Without the call's own lock nothing needs the semaphore.
    EXPECT_FALSE(VRRP_SHM_FAILED(vrrp_shm_open(1, nullptr, 0, 0x12)));
    // The pointer is taken from the new attachment, as e belongs to one that is no longer current.
    // Mode 2 skips the lock.
    EXPECT_EQ(vrrp_shm_read(static_cast<vrrp_shm_t *>(vrrp_shmaddr)->entry, &dst, 2), 0);
}

}  // namespace
