// The database core: segments, initial state, index ranges, name hash,
// critical sections, descriptors and the NP send convention.
#include <csignal>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include "blocks/journal.h"
#include "fixture.h"

using namespace tarn::db;
using tarn::test::DbTest;
using tarn::test::FakeClock;

namespace {
size_t segment_size(key_t key)
{
    int id = shmget(key, 0, 0);
    struct shmid_ds ds{};
    if (id < 0 || shmctl(id, IPC_STAT, &ds) < 0)
        return 0;
    return ds.shm_segsz;
}
} // namespace

TEST_F(DbTest, SegmentsHaveTheirSizesAndTablesTheirPlaces)
{
    EXPECT_EQ(segment_size(TARNFDB_CONFIG_KEY), 3544176u);
    EXPECT_EQ(segment_size(TARNFDB_FDB_KEY), 90112u);
    EXPECT_EQ(segment_size(TARNFDB_JOURNAL_KEY), journal_bytes(2048));
    Header &h = db().hdr();
    EXPECT_EQ(h.cap_port, 200u);
    EXPECT_EQ(h.cap_vlan, 64u);
    EXPECT_EQ(h.cap_fil, 2048u);
    EXPECT_EQ(h.queue_pool, 65536u);
    const Layout l = layout(db().cfg);
    // The last record of each table is handed out first.
    EXPECT_EQ(h.port_free, l.ports + 199 * sizeof(PortRec));
    EXPECT_EQ(h.stream_free, l.streams + 1023 * sizeof(StreamRec));
    EXPECT_EQ(h.vlan_free, l.vlans + 63 * sizeof(VlanBlock));
    EXPECT_EQ(h.fil_free, 2047 * sizeof(FilRec));
    EXPECT_EQ(h.action_free, l.actions + 16383 * sizeof(ActionRec));
    // The phports 1-4, created at initialisation from the end of the table.
    uint32_t n = 0;
    for (PhportRec *p = PhportT::List::at(db().cfg, h.phport_head); p;
         p = PhportT::List::at(db().cfg, p->next))
        EXPECT_EQ(p->number, ++n);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(h.phport_index[0], l.phports + 3 * sizeof(PhportRec));
}

TEST_F(DbTest, SemaphoresAreForPrivilegedProcessesOnly)
{
    for (key_t key : {TARNFDB_CONFIG_KEY, TARNFDB_FDB_KEY}) {
        int id = semget(key, 1, 0);
        ASSERT_GE(id, 0);
        struct semid_ds ds{};
        union { int val; struct semid_ds *buf; } arg{};
        arg.buf = &ds;
        ASSERT_EQ(semctl(id, 0, IPC_STAT, arg), 0);
        EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u) << std::hex << key;
        EXPECT_EQ(semctl(id, 0, GETVAL), 1);
    }
}

TEST_F(DbTest, FirstPortTakesTheLastRecordAndInitClearsEverything)
{
    uint32_t err = 0;
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    const Layout l = layout(db().cfg);
    EXPECT_EQ(db().hdr().port_index[0], l.ports + 199 * sizeof(PortRec));

    int caps[3] = {200, 64, 2048};
    ASSERT_EQ(tarnfdb_init(caps), 0);
    np_may_differ = true; // initialisation clears the database, not the NP
    EXPECT_EQ(db().hdr().nport, 0u);
    EXPECT_EQ(db().hdr().port_head, NIL);
    unsigned hist[7];
    ASSERT_EQ(tarnfdb_get_history(hist), 0);
    for (unsigned v : hist)
        EXPECT_EQ(v, 0u);
    EXPECT_EQ(lookup_phport(db().cfg, 1)->inuse, 0u);
    EXPECT_EQ(integrity(), "");
}

TEST_F(DbTest, LookupsRefuseNumbersOutsideTheirRanges)
{
    uint8_t *cfg = db().cfg;
    // Port 200 has an index slot but is never found.
    header(cfg).port_index[199] = header(cfg).phport_index[0];
    EXPECT_EQ(lookup_port(cfg, 200), nullptr);
    header(cfg).port_index[199] = NIL;
    for (int64_t n : {-1, 0, 200, 1000})
        EXPECT_EQ(lookup_port(cfg, n), nullptr) << n;
    for (int64_t n : {0, 5})
        EXPECT_EQ(lookup_phport(cfg, n), nullptr) << n;
    EXPECT_NE(lookup_phport(cfg, 4), nullptr);
    EXPECT_EQ(lookup_stream(cfg, 1024), nullptr);
    EXPECT_EQ(lookup_queue(cfg, 8192), nullptr);
    EXPECT_EQ(lookup_vlan(cfg, 8192), nullptr);
    EXPECT_EQ(lookup_classify(cfg, 65), nullptr);
    // So nothing is created under such a number.
    uint32_t err = 0;
    for (int port : {0, 200, 255}) {
        EXPECT_EQ(tarnfdb_create_port(port, 1, 1, &err), -1);
        EXPECT_EQ(err, 102u);
    }
    EXPECT_EQ(db().hdr().nport, 0u);
}

TEST(NameHash, SumsBytesModuloBuckets)
{
    EXPECT_EQ(name_hash("ab", 256), uint32_t('a' + 'b'));
    EXPECT_EQ(name_hash("\x80\x80", 256), 0u); // sum 256
    EXPECT_EQ(name_hash("\xff\x01", 256), 0u);
    EXPECT_EQ(name_hash("office", -1), 0u);
    EXPECT_EQ(name_hash("", 256), 0u);
}

TEST_F(DbTest, SummaryAndHistory)
{
    unsigned s[4];
    ASSERT_EQ(tarnfdb_get_summary(s), 0);
    EXPECT_EQ(s[0], 1u);
    EXPECT_EQ(s[1], 4094u);
    EXPECT_EQ(s[2], 64u);
    EXPECT_EQ(s[3], 0u);
    uint32_t err;
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    ASSERT_EQ(tarnfdb_create_port(101, 0, 2, &err), 0);
    ASSERT_EQ(tarnfdb_delete_port(1, &err), 0);
    unsigned h[7];
    ASSERT_EQ(tarnfdb_get_history(h), 0);
    EXPECT_EQ(h[0], 2u);
    EXPECT_EQ(h[1], 1u);
}

TEST_F(DbTest, FreeVidSearch)
{
    EXPECT_EQ(search_free_DOT1QVID(db().cfg), 1);
    db().hdr().vid_index[1] = 0; // taken (any value but NIL)
    EXPECT_EQ(search_free_DOT1QVID(db().cfg), 2);
    for (int v = 1; v <= 4094; v++)
        db().hdr().vid_index[v] = 0;
    EXPECT_EQ(search_free_DOT1QVID(db().cfg), -1);
    for (int v = 1; v <= 4094; v++)
        db().hdr().vid_index[v] = NIL;
}

TEST_F(DbTest, ProcessKilledInsideACriticalSectionBlocksNobody)
{
    for (bool fdb : {false, true}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = fdb ? begin_critical() && begin_critical_fdb() : begin_critical();
            if (ok)
                raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    alarm(20); // a held section would hang here
    uint32_t err;
    EXPECT_EQ(tarnfdb_create_port(2, 2, 1, &err), 0);
    alarm(0);
}

TEST_F(DbTest, OpenFailsAfterTwentyNpAttempts)
{
    ASSERT_EQ(npsim_init_fault(-1), 0);
    const uint32_t before = npsim_init_attempts();
    EXPECT_EQ(tarnfdb_open_descriptor(), nullptr);
    EXPECT_EQ(npsim_init_attempts() - before, 20u);
    EXPECT_EQ(FakeClock::paused, 190u);
    // Operations then fail with code 1 and change nothing.
    uint32_t err = 0;
    EXPECT_EQ(tarnfdb_create_port(1, 1, 1, &err), -1);
    EXPECT_EQ(err, 1u);
    ASSERT_EQ(npsim_init_fault(0), 0);
    EXPECT_EQ(db().hdr().nport, 0u);
    // A descriptor without NP handle needs no NP.
    ASSERT_EQ(npsim_init_fault(-1), 0);
    tarnfdb_desc_t *d = tarnfdb_open_descriptor2();
    EXPECT_NE(d, nullptr);
    tarnfdb_close_descriptor(d);
    ASSERT_EQ(npsim_init_fault(0), 0);
}

TEST_F(DbTest, OpenFailsWithoutDatabase)
{
    int id = shmget(TARNFDB_CONFIG_KEY, 0, 0);
    ASSERT_GE(id, 0);
    ASSERT_EQ(shmctl(id, IPC_RMID, nullptr), 0);
    // The attached copy stays valid for the fixture; new opens fail.
    EXPECT_EQ(tarnfdb_open_descriptor2(), nullptr);
    unsigned s[4];
    EXPECT_EQ(tarnfdb_get_summary(s), -1);
    int caps[3] = {200, 64, 2048};
    ASSERT_EQ(tarnfdb_init(caps), 0);
}

TEST(NpPort, MapsBridgePortsToNpPorts)
{
    const struct { int port, np; } rows[] = {
        {1, 1}, {10, 10}, {11, -1}, {100, -1}, {101, 11}, {164, 74}, {165, -1}, {0, -1}, {-5, -1},
    };
    for (auto r : rows)
        EXPECT_EQ(np_port(r.port), r.np) << r.port;
}

TEST(RopeBuf, HeaderAndElements)
{
    static_assert(sizeof(void *) == 8 || sizeof(tarnfdb_ropebuf_t) == 20);
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(3, 992);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->capacity, 3u);
    EXPECT_EQ(rb->elem_size, 992u);
    EXPECT_EQ(rb->first, static_cast<void *>(rb + 1));
    tarnfdb_free_ropebuf(rb);
    EXPECT_EQ(tarnfdb_alloc_ropebuf(0, 10), nullptr);
    EXPECT_EQ(tarnfdb_alloc_ropebuf(0x7fffffff, 0x7fffffff), nullptr);
}

TEST_F(DbTest, IntegrityWalkerFindsBrokenLinks)
{
    uint32_t err;
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    ASSERT_EQ(tarnfdb_create_port(2, 2, 1, &err), 0);
    PortRec *p1 = lookup_port(db().cfg, 1);
    PortRec *p2 = lookup_port(db().cfg, 2);

    const uint32_t saved = p2->prev;
    p2->prev = NIL;
    EXPECT_NE(integrity().find("backward link"), std::string::npos) << integrity();
    p2->prev = saved;

    db().hdr().nport = 3;
    EXPECT_NE(integrity().find("counter"), std::string::npos) << integrity();
    db().hdr().nport = 2;

    db().hdr().port_index[1] = NIL;
    EXPECT_NE(integrity().find("slot"), std::string::npos) << integrity();
    db().hdr().port_index[1] = db().off(p2);

    p1->port_id = 3; // out of order and in the wrong slot
    EXPECT_NE(integrity(), "");
    p1->port_id = 1;

    p1->fdb.nfil++;
    EXPECT_NE(integrity().find("counters"), std::string::npos) << integrity();
    p1->fdb.nfil--;
    EXPECT_EQ(integrity(), "");
}

// A journal left by a dead holder belongs to the database it was written
// against: creating the database anew discards it unread.
TEST_F(DbTest, CreatingTheDatabaseClearsTheJournal)
{
    auto *j = reinterpret_cast<JournalHead *>(db().jnl);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->magic, kJournalMagic);
    j->used[kJournalConfig] = 12 + 4;
    j->used[kJournalFdb] = 12 + 4;
    int caps[3] = {200, 64, 2048};
    ASSERT_EQ(tarnfdb_init(caps), 0);
    EXPECT_EQ(j->used[kJournalConfig], 0u);
    EXPECT_EQ(j->used[kJournalFdb], 0u);
}
