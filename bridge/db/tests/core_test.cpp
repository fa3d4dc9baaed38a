// The database core: segments, initial state, index ranges, name hash,
// critical sections, descriptors and the NP send convention.
#include <csignal>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "blocks/fil.h"
#include "blocks/journal.h"
#include "fixture.h"
#include "support/squat.h"
#include "tarnfdb_sentence.h"

using namespace tarn::db;
using tarn::test::DbTest;
using tarn::test::FakeClock;
using tarn::test::in_child;

namespace {
const uint8_t kMacA[6] = {0x02, 0, 0, 0, 0, 0x01};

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
    const int failed = in_child([] {
        int bad = 0;
        if (tarnfdb_open_descriptor() != nullptr)
            bad |= 1;
        if (FakeClock::paused != 190)
            bad |= 2;
        // Operations then fail with code 1.
        uint32_t err = 0;
        if (tarnfdb_create_port(1, 1, 1, &err) != -1 || err != 1)
            bad |= 4;
        // A descriptor without NP handle needs no NP.
        tarnfdb_desc_t *d = tarnfdb_open_descriptor2();
        if (!d)
            bad |= 8;
        tarnfdb_close_descriptor(d);
        return bad;
    });
    ASSERT_EQ(npsim_init_fault(0), 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(npsim_init_attempts() - before, 40u); // the open, then the creation's
    EXPECT_EQ(db().hdr().nport, 0u);
}

// A sentence that holds the sections when it first needs the NP does not
// wait for it there: one attempt, then the operation fails with code 1, and
// nobody else was held up meanwhile.
TEST_F(DbTest, SentenceHoldingTheSectionsTriesTheNpOnce)
{
    ASSERT_EQ(npsim_init_fault(-1), 0);
    const uint32_t before = npsim_init_attempts();
    const int failed = in_child([] {
        int bad = 0;
        uint32_t err = 0;
        tarnfdb_begin_sentence();
        if (tarnfdb_check_stream_in_port(1, &err) != -1) // no NP; enters the sections
            bad |= 1;
        err = 0;
        if (tarnfdb_create_port(1, 1, 1, &err) != -1 || err != 1)
            bad |= 2;
        tarnfdb_end_sentence();
        if (FakeClock::paused != 0)
            bad |= 4;
        return bad;
    });
    ASSERT_EQ(npsim_init_fault(0), 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(npsim_init_attempts() - before, 1u);
    EXPECT_EQ(db().hdr().nport, 0u);
}

// Operations that send no NP command answer at once while the NP cannot be
// reached, even in a process that holds no NP handle.
TEST_F(DbTest, OperationsWithoutNpCommandsNeedNoNp)
{
    uint32_t err = 0;
    ASSERT_EQ(tarnfdb_create_port(3, 3, 1, &err), 0);
    ASSERT_EQ(tarnfdb_create_lfil(3, kMacA, 0, 0, &err), 0);
    ASSERT_EQ(npsim_init_fault(-1), 0);
    const uint32_t before = npsim_init_attempts();
    const int failed = in_child([] {
        uint32_t err = 0;
        unsigned out[8] = {};
        unsigned vid = 0;
        uint32_t ph[3] = {};
        tarnfdb_portinfo_t info{};
        tarnfdb_ropebuf_t *ports = tarnfdb_alloc_ropebuf(4, sizeof(tarnfdb_portinfo_t));
        tarnfdb_ropebuf_t *fils = tarnfdb_alloc_ropebuf(4, sizeof(tarnfdb_filinfo_t));
        tarnfdb_cursor_t pc{};
        tarnfdb_filcursor_t fc{};
        char msg[160];
        const struct {
            int got, want;
        } rows[] = {
            {tarnfdb_get_summary(out), 0},
            {tarnfdb_get_history(out), 0},
            {tarnfdb_get_portinfo(3, &info), 0},
            {tarnfdb_get_all_portinfo(&pc, ports), 0},
            {tarnfdb_get_phinfo(3, ph, &err), 0},
            {tarnfdb_get_port_vid(3, &vid, &err), -1}, // an ether port: 206
            {tarnfdb_check_stream_in_port(3, &err), 0},
            {tarnfdb_set_uplink_flag(3, 1, &err), -1}, // no membership: 1701
            {tarnfdb_set_link_mode(3, 2, &err), 0},
            {tarnfdb_set_link_depend(3, 2, 0x5, &err), 0},
            {tarnfdb_get_all_lfil(3, &fc, fils), 0},
            {tarnfdb_check_integrity(msg, sizeof msg), 0},
        };
        int bad = 0;
        for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
            if (rows[i].got != rows[i].want)
                bad = int(i) + 1;
        if (FakeClock::paused != 0)
            bad = 100;
        return bad;
    });
    ASSERT_EQ(npsim_init_fault(0), 0);
    EXPECT_EQ(failed, 0) << "row " << failed;
    EXPECT_EQ(npsim_init_attempts(), before);
}

// The library keeps its attachments and NP handle between operations, but
// a database created anew after the old segments were removed is used at
// once.
TEST_F(DbTest, KeptAttachmentsFollowANewDatabase)
{
    uint32_t err = 0;
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    const uint32_t inits = npsim_init_attempts();
    ASSERT_EQ(tarnfdb_create_port(2, 2, 1, &err), 0);
    EXPECT_EQ(npsim_init_attempts(), inits); // the NP handle was kept
    for (key_t key : {TARNFDB_CONFIG_KEY, TARNFDB_FDB_KEY})
        ASSERT_EQ(shmctl(shmget(key, 0, 0), IPC_RMID, nullptr), 0);
    int caps[3] = {200, 64, 2048};
    ASSERT_EQ(tarnfdb_init(caps), 0);
    tarnfdb_portinfo_t info;
    EXPECT_EQ(tarnfdb_get_portinfo(1, &info), -1);
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    ASSERT_EQ(tarnfdb_get_portinfo(1, &info), 0);
    EXPECT_EQ(info.part.phport, 1);
    np_may_differ = true; // the NP still holds port 2 of the old database
}

// A semaphore removed from under the system: operations fail with code 1
// and change nothing, none of them creates it again (one created with value
// 0 would hold every process), and tarnfdb_init repairs it.
TEST_F(DbTest, MissingSemaphoreFailsUntilInit)
{
    for (key_t key : {TARNFDB_CONFIG_KEY, TARNFDB_FDB_KEY}) {
        ASSERT_EQ(semctl(semget(key, 1, 0), 0, IPC_RMID), 0);
        uint32_t err = 0;
        alarm(20); // a semaphore created at 0 would hang here
        EXPECT_EQ(tarnfdb_create_port(1, 1, 1, &err), -1);
        EXPECT_EQ(err, 1u);
        unsigned out[4];
        EXPECT_EQ(tarnfdb_get_summary(out), key == TARNFDB_CONFIG_KEY ? -1 : 0);
        alarm(0);
        EXPECT_LT(semget(key, 1, 0), 0) << std::hex << key;
        EXPECT_EQ(db().hdr().nport, 0u);
        EXPECT_EQ(lookup_phport(db().cfg, 1)->inuse, 0u);
        int caps[3] = {200, 64, 2048};
        ASSERT_EQ(tarnfdb_init(caps), 0);
        ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
        ASSERT_EQ(tarnfdb_delete_port(1, &err), 0);
    }
}

// Segments and semaphores another user made first under the database's
// keys, writable by all and a semaphore held for ever: no operation uses or
// waits on them, and tarnfdb_init (tarninit) removes them and creates the
// database afresh.
TEST_F(DbTest, SquattedKeysAreNeverUsedAndInitReplacesThem)
{
    int caps[3] = {200, 64, 2048};
    uint32_t err = 0;
    for (key_t key : {TARNFDB_CONFIG_KEY, TARNFDB_FDB_KEY, TARNFDB_JOURNAL_KEY}) {
        SCOPED_TRACE(key);
        const size_t size = segment_size(key);
        ASSERT_EQ(shmctl(shmget(key, 0, 0), IPC_RMID, nullptr), 0);
        ASSERT_TRUE(tarn::test::squat_segment(key, size, 0666, 0xff));
        EXPECT_EQ(tarnfdb_open_descriptor2(), nullptr);
        EXPECT_EQ(tarnfdb_create_port(1, 1, 1, &err), -1);
        ASSERT_EQ(tarnfdb_init(caps), 0);
        EXPECT_TRUE(tarn::test::segment_is_own(key));
        EXPECT_EQ(segment_size(key), size);
        ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
        ASSERT_EQ(tarnfdb_delete_port(1, &err), 0);
    }
    for (key_t key : {TARNFDB_CONFIG_KEY, TARNFDB_FDB_KEY}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(semctl(semget(key, 1, 0), 0, IPC_RMID), 0);
        ASSERT_TRUE(tarn::test::squat_semset(key, 1, 0666, 0));
        alarm(20); // waiting on the squatter's semaphore would hang here
        EXPECT_EQ(tarnfdb_create_port(1, 1, 1, &err), -1);
        EXPECT_EQ(err, 1u);
        alarm(0);
        ASSERT_EQ(tarnfdb_init(caps), 0);
        EXPECT_TRUE(tarn::test::semset_is_own(key));
        EXPECT_EQ(semctl(semget(key, 1, 0), 0, GETVAL), 1);
        ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
        ASSERT_EQ(tarnfdb_delete_port(1, &err), 0);
    }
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

// Each kind of damage is reported under the invariant it breaks, and the
// walker is content again once it is repaired.
TEST_F(DbTest, IntegrityWalkerNamesTheBrokenInvariant)
{
    uint32_t err;
    ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
    ASSERT_EQ(tarnfdb_create_port(2, 2, 1, &err), 0);
    ASSERT_EQ(tarnfdb_create_lfil(1, kMacA, 0, 0, &err), 0);
    PortRec *p1 = lookup_port(db().cfg, 1);
    PortRec *p2 = lookup_port(db().cfg, 2);
    Header &h = db().hdr();
    FilRec *f = lookup_fil_by_mac(db(), p1->fdb, kMacA);
    const uint32_t b = mac_bucket(kMacA);
    const uint32_t p2_prev = p2->prev, p2_slot = h.port_index[1];

    const struct {
        std::function<void()> damage, repair;
        const char *want;
    } rows[] = {
        {[&] { p2->prev = NIL; }, [&] { p2->prev = p2_prev; },
         "invariant 3 (links mirrored): port list: backward link of"},
        {[&] { h.nport = 3; }, [&] { h.nport = 2; }, "invariant 5 (counters): port: counter 3"},
        {[&] { h.port_index[1] = NIL; }, [&] { h.port_index[1] = p2_slot; },
         "invariant 4 (index slots): port: slot of number 2"},
        {[&] { p1->port_id = 3; }, [&] { p1->port_id = 1; }, "invariant 2 (lists in order)"},
        {[&] { p1->fdb.nfil++; }, [&] { p1->fdb.nfil--; }, "invariant 5 (counters): fdb 0xc001"},
        {[&] { FilList::unlink(db().fdb, p1->fdb.bucket[b], f);
               FilList::push_head(db().fdb, p1->fdb.bucket[(b + 1) % 256], f); },
         [&] { FilList::unlink(db().fdb, p1->fdb.bucket[(b + 1) % 256], f);
               FilList::push_head(db().fdb, p1->fdb.bucket[b], f); },
         "invariant 8 (MAC hash): fdb 0xc001: entry in bucket"},
        {[&] { lookup_phport(db().cfg, 1)->inuse = 0; },
         [&] { lookup_phport(db().cfg, 1)->inuse = 1; },
         "invariant 11 (phport marks): phport 1 is marked 0, 1 ether port is bound to it"},
        {[&] { lookup_phport(db().cfg, 3)->inuse = 1; },
         [&] { lookup_phport(db().cfg, 3)->inuse = 0; },
         "invariant 11 (phport marks): phport 3 is marked 1, 0 ether ports are bound to it"},
        {[&] { p2->part.phport = 1; }, [&] { p2->part.phport = 2; },
         "invariant 11 (phport marks): phport 1 is bound to 2 ether ports"},
    };
    for (const auto &r : rows) {
        r.damage();
        EXPECT_EQ(integrity().rfind(r.want, 0), 0u) << integrity();
        r.repair();
        EXPECT_EQ(integrity(), "") << r.want;
    }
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
