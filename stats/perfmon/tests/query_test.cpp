// Values, rates and group clearing read from a store laid out as perfmond
// lays it out.

#include <sys/sem.h>
#include <sys/shm.h>

#include "store_fixture.h"

namespace {

using perfmon_test::query;
using perfmon_test::StoreTest;

// Checks the library's queries against expected numbers and codes by writing the shared segments
// directly through the fixture: reg() registers a counter in a slot, put() writes one sample,
// ring() sets the current position, and the library call then reads them back. The first test uses
// no fixture and relies on no store existing under the segment keys. Later ones also cover a store
// dropped and made again, a segment with too wide a mode, and the simulated clock.
TEST(NoStore, QueriesAnswerShmMissing)
{
    mainte_query_t q = query("ether", "inoctets", "1", 5);
    EXPECT_EQ(libsmtnce_get_mainteVal(&q), SMTNCE_ERR_SHM);
    q = query("ether", "inrate", "1");
    EXPECT_EQ(libsmtnce_get_throughput(&q), SMTNCE_ERR_SHM);
    EXPECT_EQ(libsmtnce_Clear_Stats(-1, nullptr), SMTNCE_ERR_SHM);
    EXPECT_EQ(libsmtnce_shm_attach(10, 1), nullptr);
}

TEST_F(StoreTest, LayoutAsCreated)
{
    const smtnce_shm_t *dir = libsmtnce_shm_attach(SMTNCE_DIRECTORY, 1);
    ASSERT_NE(dir, nullptr);
    struct shmid_ds ds;
    ASSERT_EQ(shmctl(dir->shmid, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_segsz, 213120u);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0660u);
    EXPECT_EQ(semctl(dir->semid, 0, GETVAL), 1);
    const auto *base = static_cast<const unsigned char *>(dir->addr);
    // Ten descriptors of 28 bytes and ten 4-byte offsets end at 320, where the first table starts.
    // The gaps are slots times 100 bytes: 400 is 4 slots, 3200 is 32, 51200 is 512; the last
    // table, from 161920, ends at the size 213120.
    const uint32_t offsets[10] = {320, 720, 1120, 52320, 55520, 106720, 107120, 107520, 158720, 161920};
    for (int m = 1; m <= 10; ++m) {
        smtnce_typedesc_t d;
        memcpy(&d, base + 28 * (m - 1), sizeof d);
        EXPECT_EQ(d.index, unsigned(m - 1));
        EXPECT_EQ(d.clicks, m > 5 ? 7 : 1);
        EXPECT_EQ(d.interval, m == 1 ? 8u : 30u);
        uint32_t off;
        memcpy(&off, base + 280 + 4 * (m - 1), 4);
        EXPECT_EQ(off, offsets[m - 1]) << m;
    }
    libsmtnce_shm_detach(const_cast<smtnce_shm_t *>(dir));
    // RATE2PVLAN: 7 clicks of 512 slots.
    smtnce_shm_t *s = libsmtnce_shm_attach(7, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(shmctl(s->shmid, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_segsz, 12u + 7 * 12 + 7 * 512 * 20);
    const auto *h = static_cast<const smtnce_samplehdr_t *>(s->addr);
    EXPECT_EQ(h->clicks, 7);
    EXPECT_EQ(h->ring, 12u);
    const auto *ring = reinterpret_cast<const smtnce_ringent_t *>(static_cast<char *>(s->addr) + 12);
    // Blocks follow the ring without gaps: the first at 96, the next 512 * 20 = 10240 bytes on, at
    // 10336.
    for (unsigned k = 0; k < 7; ++k)
        EXPECT_EQ(ring[k].block, 12 + 7 * 12 + k * 512 * 20);
    EXPECT_EQ(libsmtnce_semLock(s, 1), 0);
    EXPECT_EQ(libsmtnce_semLock(s, 0), -1);  // taken: no wait
    EXPECT_EQ(libsmtnce_semULock(s, 1), 0);
    EXPECT_EQ(libsmtnce_shm_detach(s), 0);
}

TEST_F(StoreTest, ValueExtendsTheStoredSample)
{
    reg(1, 2, "ether", "inoctets", "1");
    reg(2, 0, "ether", "outoctets", "3");
    put(1, 0, 2, 10, 0, 4, 0x7FFFFF00u);
    put(2, 0, 0, 10, 0, 0, 0xFFFFFFF0u);
    // The expected numbers follow from raw counts that wrap at 2^31: from 0x7FFFFF00 to a raw
    // 0x100 is an advance of 0x200, giving 0x80000100 with high unchanged.
    mainte_query_t q = query("ether", "inoctets", "1", 0x100);
    ASSERT_EQ(libsmtnce_get_mainteVal(&q), 0);
    EXPECT_EQ(q.u.value.high, 4u);
    EXPECT_EQ(q.u.value.low, 0x80000100u);
    // The low 31 bits stored are 0x7FFFFFF0, so a raw 0x10 is 0x20 further on; the sum passes
    // 2^32, leaving low 0x10 and carrying 1 into high.
    q = query("ether", "outoctets", "3", 0x10);
    ASSERT_EQ(libsmtnce_get_mainteVal(&q), 0);
    EXPECT_EQ(q.u.value.high, 1u);
    EXPECT_EQ(q.u.value.low, 0x10u);
    // Shared memory is not changed.
    EXPECT_EQ(store.sample(2, 0, 0)->low, 0xFFFFFFF0u);
    q = query("ether", "outoctets", "4", 1);
    EXPECT_EQ(libsmtnce_get_mainteVal(&q), SMTNCE_ERR_NOTREG);
    q = query("stream", "outoctets", "4", 1);
    EXPECT_EQ(libsmtnce_get_mainteVal(&q), SMTNCE_ERR_NOTREG);
}

TEST_F(StoreTest, LongNamesAreComparedCutToTheirFields)
{
    // A 40-character index is registered and asked for cut at 35.
    const char *index = "5:a-vlan-name-of-thirty-eight-characters";
    reg(3, 0, "portvlan", "inoctets", index);
    put(3, 0, 0, 1, 0, 0, 7);
    mainte_query_t q = query("portvlan", "inoctets", index, 9);
    ASSERT_EQ(libsmtnce_get_mainteVal(&q), 0);
    EXPECT_EQ(q.u.value.low, 9u);
}

// The newest sample and the one before it, with the rate_short expected from them in kilobits per
// second; 0 where no rate can be given.
struct RateRow {
    const char *what;
    uint32_t new_sec, new_ms, new_low;
    uint16_t new_flags;
    uint32_t old_sec, old_ms, old_low;
    uint16_t old_flags;
    double want;
};

TEST_F(StoreTest, ShortTermRate)
{
    reg(6, 1, "ether", "inrate", "2");
    constexpr uint16_t V = SMTNCE_SAMPLE_VALID, F = SMTNCE_SAMPLE_VALID | SMTNCE_SAMPLE_FAILED;
    // Octets times 8 over milliseconds: 1000 octets in 1000 ms give 8.0, and 1500 octets from
    // 9.750 to 11.250 also give 8.0. A gap of 900 ms gives 0 whether or not the whole seconds
    // differ.
    const RateRow rows[] = {
        {"1000 octets in 1 s", 11, 0, 2000, V, 10, 0, 1000, V, 8.0},
        {"ms borrow: 1.5 s", 11, 250, 2500, V, 9, 750, 1000, V, 8.0},
        {"less than a whole second", 10, 900, 2000, V, 10, 0, 1000, V, 0},
        {"0.9 s across a second", 11, 100, 2000, V, 10, 200, 1000, V, 0},
        {"new sample invalid", 11, 0, 2000, 0, 10, 0, 1000, V, 0},
        {"old sample failed", 11, 0, 2000, V, 10, 0, 1000, F, 0},
        {"old time 0:0", 11, 0, 2000, V, 0, 0, 1000, V, 0},
        {"went down", 11, 0, 500, V, 10, 0, 1000, V, 0},
        {"older later", 10, 0, 2000, V, 11, 0, 1000, V, 0},
    };
    for (const RateRow &r : rows) {
        // The newest click is position 3 (current 4), the one before it 2.
        put(6, 3, 1, r.new_sec, r.new_ms, 0, r.new_low, r.new_flags, 9);
        put(6, 2, 1, r.old_sec, r.old_ms, 0, r.old_low, r.old_flags, 8);
        ring(6, 4, 9);
        mainte_query_t q = query("ether", "inrate", "2");
        ASSERT_EQ(libsmtnce_get_throughput(&q), 0) << r.what;
        EXPECT_DOUBLE_EQ(q.u.rate_short, r.want) << r.what;
    }
}

TEST_F(StoreTest, LongTermRateAndTheRing)
{
    reg(8, 0, "portvlan", "outrate", "5:office");
    // Seven clicks written 30 s apart with 3,750,000 octets each (1 Mb/s);
    // current wrapped to 0, so the newest is position 6.
    for (unsigned k = 0; k < 7; ++k)
        put(8, k, 0, 100 + 30 * k, 0, 0, 3750000u * k, SMTNCE_SAMPLE_VALID, k + 1);
    ring(8, 0, 7);
    mainte_query_t q = query("portvlan", "outrate", "5:office");
    ASSERT_EQ(libsmtnce_get_throughput(&q), 0);
    // 30,000,000 bits in 30,000 ms are 1000; over the whole ring, 22,500,000 octets in 180 s come
    // to the same.
    EXPECT_DOUBLE_EQ(q.u.rate_short, 1000.0);
    EXPECT_DOUBLE_EQ(q.rate_long, 1000.0);
    // Nothing written yet: sequence number 0 at the newest click.
    ring(8, 0, 0);
    store.ring(8, 0)->seqno = 0;
    q = query("portvlan", "outrate", "5:office");
    ASSERT_EQ(libsmtnce_get_throughput(&q), 0);
    EXPECT_EQ(q.u.rate_short, 0);
    EXPECT_EQ(q.rate_long, 0);
    // A value statistic has no rate; an unregistered rate neither.
    q = query("portvlan", "inoctets", "5:office");
    EXPECT_EQ(libsmtnce_get_throughput(&q), SMTNCE_ERR_NOTREG);
    q = query("portvlan", "inrate", "5:office");
    EXPECT_EQ(libsmtnce_get_throughput(&q), SMTNCE_ERR_NOTREG);
}

TEST_F(StoreTest, ClearStatsSelectsGroups)
{
    reg(1, 0, "ether", "inoctets", "1");
    reg(3, 0, "portvlan", "inoctets", "5:office");
    reg(5, 0, "class", "outoctets", "1/1/0");
    reg(8, 0, "portvlan", "inrate", "5:office");
    // Run before each clear that is expected to succeed, so that zeros left by one call cannot
    // pass as the work of the next.
    auto fill = [this] {
        put(1, 0, 0, 5, 5, 1, 1);
        put(3, 0, 0, 5, 5, 1, 1);
        put(5, 0, 0, 5, 5, 1, 1);
        for (unsigned k = 0; k < 7; ++k)
            put(8, k, 0, 5, 5, 1, 1);
    };
    // Clearing empties the two counter halves but keeps the time and flags, so the sample still
    // counts as valid.
    auto zeroed = [this](int m, unsigned pos) {
        const smtnce_sample_t *x = store.sample(m, pos, 0);
        return x->low == 0 && x->high == 0 && x->sec == 5 && x->flags == SMTNCE_SAMPLE_VALID;
    };
    fill();
    // The bit value 4 selects portvlan: mtypes 3 and 8 are cleared, the latter in all seven
    // clicks, while ether and class stay.
    EXPECT_EQ(libsmtnce_Clear_Stats(4, nullptr), 0);
    EXPECT_FALSE(zeroed(1, 0));
    EXPECT_TRUE(zeroed(3, 0));
    EXPECT_FALSE(zeroed(5, 0));
    for (unsigned k = 0; k < 7; ++k)
        EXPECT_TRUE(zeroed(8, k));
    fill();
    EXPECT_EQ(libsmtnce_Clear_Stats(0, "class"), 0);
    EXPECT_TRUE(zeroed(5, 0));
    EXPECT_FALSE(zeroed(3, 0));
    fill();
    EXPECT_EQ(libsmtnce_Clear_Stats(-1, nullptr), 0);
    EXPECT_TRUE(zeroed(1, 0) && zeroed(3, 0) && zeroed(5, 0) && zeroed(8, 6));
    // Neither mask nor name, a name that is only part of portvlan, and a bit matching no group
    // registered here select nothing and are refused.
    EXPECT_EQ(libsmtnce_Clear_Stats(0, nullptr), SMTNCE_ERR_NOTREG);
    EXPECT_EQ(libsmtnce_Clear_Stats(0, "vlan"), SMTNCE_ERR_NOTREG);
    EXPECT_EQ(libsmtnce_Clear_Stats(32, nullptr), SMTNCE_ERR_NOTREG);
    // The semaphores are all given back.
    for (int n = 0; n < SMTNCE_SEGMENTS; ++n)
        EXPECT_EQ(semctl(store.seg(n).semid, 0, GETVAL), 1) << n;
}

TEST_F(StoreTest, StoreMadeAnewIsAttachedAfresh)
{
    reg(2, 0, "ether", "inoctets", "4");
    put(2, 0, 0, 1, 0, 0, 100);
    mainte_query_t q = query("ether", "inoctets", "4", 150);
    ASSERT_EQ(libsmtnce_get_mainteVal(&q), 0);
    EXPECT_EQ(q.u.value.low, 150u);
    // The process still has the dropped segment mapped, so only the check of the keys can turn the
    // answer into a missing store.
    drop();
    q = query("ether", "inoctets", "4", 150);
    EXPECT_EQ(libsmtnce_get_mainteVal(&q), SMTNCE_ERR_SHM);
    perfmond::CreateError err{};
    ASSERT_TRUE(store.create(err));
    q = query("ether", "inoctets", "4", 150);
    EXPECT_EQ(libsmtnce_get_mainteVal(&q), SMTNCE_ERR_NOTREG);
}

TEST(Store, ForeignSegmentIsRefused)
{
    // Someone else's segment under the directory's key, writable by all.
    int id = shmget(SMTNCE_SHM_KEY_BASE + SMTNCE_DIRECTORY, SMTNCE_DIR_SIZE, IPC_CREAT | IPC_EXCL | 0666);
    ASSERT_GE(id, 0);
    perfmond::Store store;
    perfmond::CreateError err{};
    // The segment belongs to this user, yet its mode lets others write, so it is refused instead
    // of being removed and replaced.
    EXPECT_FALSE(store.create(err));
    EXPECT_EQ(err.segment, SMTNCE_DIRECTORY);
    EXPECT_EQ(err.step, perfmond::CreateStep::shmget);
    store.remove([](const char *, int, void *) {}, nullptr);
    // The client does not trust it either.
    int sem = semget(SMTNCE_SHM_KEY_BASE + SMTNCE_DIRECTORY, 1, IPC_CREAT | 0666);
    // open_seg also gives null for a missing semaphore, so one must exist for the null below to
    // come from the access check.
    ASSERT_GE(sem, 0);
    EXPECT_EQ(libsmtnce_shm_attach(SMTNCE_DIRECTORY, 1), nullptr);
    shmctl(id, IPC_RMID, nullptr);
    semctl(sem, 0, IPC_RMID);
}

TEST(Time, ClockSeam)
{
    uint32_t sec = 1, ms = 1;
    FILE *f = fopen(SMTNCE_UPTIME_SIM, "w");
    ASSERT_NE(f, nullptr);
    fputs("12345.67 99.00\n", f);
    fclose(f);
    ASSERT_EQ(libsmtnce_get_time(&sec, &ms), 0);
    EXPECT_EQ(sec, 12345u);
    EXPECT_EQ(ms, 670u);
    f = fopen(SMTNCE_UPTIME_SIM, "w");
    fputs("garbage\n", f);
    fclose(f);
    EXPECT_EQ(libsmtnce_get_time(&sec, &ms), -1);
    // A failed read overwrites the earlier 12345 and 670 with zeros rather than leaving them in
    // place.
    EXPECT_EQ(sec, 0u);
    EXPECT_EQ(ms, 0u);
    unlink(SMTNCE_UPTIME_SIM);
    // Without the simulated file the call still succeeds; the time is then unknown to the test, so
    // only the range of ms is checked.
    ASSERT_EQ(libsmtnce_get_time(&sec, &ms), 0);
    EXPECT_LT(ms, 1000u);
}

}  // namespace
