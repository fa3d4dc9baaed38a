// libhistlog against segments the test lays out as histlogd does: the id
// lists, the three documents byte for byte, the listing rules, the export
// and its failures.

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "histlog.h"
#include "support/daemons.h"

namespace {

// --- Id lists ---------------------------------------------------------

struct ListRow {
    const char *list;
    int result;
    uint32_t w0, w1;
};

// Id n is bit 31 - (n - 1) % 32 of word (n - 1) / 32, counted from the top: 1 gives 0x80000000 in
// the first word, 32 its lowest bit, 33 the top bit of the second. The result is the number of
// distinct ids, so "2 2" gives 1. A reversed range is a valid empty set with result 0, while an id
// outside 1 to 64, an empty list or a doubled space is refused with -1.
TEST(CidList, Table)
{
    const ListRow rows[] = {
        {"1", 1, 0x80000000u, 0},
        {"1-3", 3, 0xE0000000u, 0},
        {"3-1", 0, 0, 0},
        {"32 33", 2, 0x00000001u, 0x80000000u},
        {"64", 1, 0, 0x00000001u},
        {"1 65", -1, 0, 0},
        {"0", -1, 0, 0},
        {"0-2", -1, 0, 0},
        {"1 x", -1, 0, 0},
        {"", -1, 0, 0},
        {"1  2", -1, 0, 0},
        {"2 2", 1, 0x40000000u, 0},
    };
    for (const ListRow &r : rows) {
        // Both outputs start with junk values, so a row passes only if the call overwrites the two
        // words and the count instead of adding to them. After a refusal the outputs are not
        // looked at.
        uint32_t set[2] = {7, 7};
        int count = -5;
        EXPECT_EQ(libslog_split_cID_list(set, &count, r.list), r.result) << r.list;
        if (r.result >= 0) {
            EXPECT_EQ(count, r.result) << r.list;
            EXPECT_EQ(set[0], r.w0) << r.list;
            EXPECT_EQ(set[1], r.w1) << r.list;
        }
    }
}

// A segment's key is the common base with the segment number added in the low byte, the same sum
// the fixture forms from SLOG_SHM_KEY_BASE + n.
TEST(Keys, SlgAndNumber)
{
    EXPECT_EQ(libslog_getshmkey(0), 0x736C6700);
    EXPECT_EQ(libslog_getshmkey(4), 0x736C6704);
}

// --- Segments as the daemon lays them out ---------------------------------

constexpr uint32_t kLLSlots = 4, kSLSlots = 2;

// Plays the daemon's part: it makes the five segments and their semaphores under the real
// system-wide keys, then lets the library find them by key alone. IPC_EXCL makes the set-up fail
// when a segment with such a key exists already, so these tests cannot share a machine with a
// running daemon or a second copy of themselves.
class Logs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The documents print local time; UTC makes the expected strings the same on every
        // machine.
        setenv("TZ", "UTC", 1);
        tzset();
        make(0, SLOG_CNTL_SIZE(kLLSlots, kSLSlots), 0, 0);
        // The control segment is an 80-byte header, then the long log's definitions at 92 bytes a
        // slot, then the short log's. With four long slots the second table starts at 80 + 92 * 4
        // = 448.
        cntl()->ll_table = 80;
        cntl()->sl_table = 80 + 92 * kLLSlots;
        // The 6 and 24 are what the daemon's interval rule gives for 300 seconds: 1800 / 300 and
        // 7200 / 300. The short log has neither ring, hence its -1 values.
        cntl()->ll = {SLOG_FLAG_CREATED, 300, kLLSlots, 6, 24, 0, 0, 0, 0};
        cntl()->sl = {0, 5, kSLSlots, -1, -1, 0, 0, 0, 0};
        // Segments 1, 2 and 3 are the long log's main, weekly and monthly rings, and 4 is the
        // short log. Their slot counts must match those in the control segment, because block
        // offsets are computed from them.
        make(1, SLOG_LOG_SIZE(8, kLLSlots), 8, kLLSlots);
        make(2, SLOG_LOG_SIZE(4, kLLSlots), 4, kLLSlots);
        make(3, SLOG_LOG_SIZE(4, kLLSlots), 4, kLLSlots);
        make(4, SLOG_LOG_SIZE(6, kSLSlots), 6, kSLSlots);
    }
    void TearDown() override
    {
        for (int n = 0; n < SLOG_SEGMENTS; ++n) {
            if (addr_[n])
                shmdt(addr_[n]);
            // A size of 0 without IPC_CREAT only looks up an existing segment. Removal is needed
            // because System V segments and semaphores outlive the process and would make the next
            // test's IPC_EXCL fail.
            shmctl(shmget(SLOG_SHM_KEY_BASE + n, 0, 0), IPC_RMID, nullptr);
            semctl(semget(SLOG_SHM_KEY_BASE + n, 1, 0), 0, IPC_RMID);
        }
    }
    void make(int n, uint64_t size, uint32_t clicks, uint32_t slots)
    {
        const int id = shmget(SLOG_SHM_KEY_BASE + n, size, IPC_CREAT | IPC_EXCL | 0660);
        ASSERT_GE(id, 0);
        addr_[n] = static_cast<char *>(shmat(id, nullptr, 0));
        memset(addr_[n], 0, size);
        const int sem = semget(SLOG_SHM_KEY_BASE + n, 1, IPC_CREAT | IPC_EXCL | 0660);
        ASSERT_GE(sem, 0);
        // semctl takes its value through a union that the caller has to define. The value 1 marks
        // the semaphore as free; left at 0 it would look held to the library.
        union {
            int val;
        } arg = {1};
        semctl(sem, 0, SETVAL, arg);
        // The control segment has no ring, so only the log segments get a header and entries.
        if (n == 0)
            return;
        auto *h = reinterpret_cast<slog_loghdr_t *>(addr_[n]);
        h->clicks = clicks;
        h->ring = 16;
        // Sample blocks follow the 16-byte header and the 20-byte ring entries, at 12 bytes a
        // sample. Segment 1 with 8 clicks and 4 slots has its blocks at 16 + 160 = 176, then 224,
        // 272 and so on.
        for (uint32_t k = 0; k < clicks; ++k)
            entry(n, k)->block = 16 + clicks * 20 + k * slots * 12;
    }
    slog_cntl_t *cntl() { return reinterpret_cast<slog_cntl_t *>(addr_[0]); }
    slog_counter_t *ll(uint32_t slot) { return reinterpret_cast<slog_counter_t *>(addr_[0] + 80) + slot; }
    slog_counter_t *sl(uint32_t slot)
    {
        return reinterpret_cast<slog_counter_t *>(addr_[0] + 80 + 92 * kLLSlots) + slot;
    }
    slog_loghdr_t *hdr(int n) { return reinterpret_cast<slog_loghdr_t *>(addr_[n]); }
    slog_ringent_t *entry(int n, uint32_t k) { return reinterpret_cast<slog_ringent_t *>(addr_[n] + 16) + k; }
    slog_sample_t *sample(int n, uint32_t k, uint32_t slot)
    {
        return reinterpret_cast<slog_sample_t *>(addr_[n] + entry(n, k)->block) + slot;
    }
    // Slots count from 0 but ids from 1, so ll(2) is the counter with id 3. A slot that is never
    // defined stays zero, without the in-use flag, and is left out of the documents.
    void define(slog_counter_t *c, const char *g, const char *s, const char *i, int16_t rate = 0)
    {
        memset(c, 0, sizeof *c);
        c->flags = SLOG_DEF_INUSE;
        c->rate = rate;
        strncpy(c->group, g, sizeof c->group);
        strncpy(c->statistic, s, sizeof c->statistic);
        strncpy(c->index, i, sizeof c->index);
    }
    // Writes a click as the daemon stores it: values per slot (-1: failed,
    // -2: not valid).
    void click(int n, uint32_t seqno, uint32_t sec, uint32_t usec, std::initializer_list<long long> values)
    {
        // `current` is the entry to be written next, so the newest click is the one before it,
        // wrapping at the ring's end. `count` goes on growing after the ring has wrapped.
        slog_loghdr_t *h = hdr(n);
        slog_ringent_t *e = entry(n, h->current);
        e->seqno = seqno;
        e->sec = sec;
        e->usec = usec;
        uint32_t slot = 0;
        for (long long v : values) {
            slog_sample_t *x = sample(n, h->current, slot++);
            memset(x, 0, sizeof *x);
            if (v == -2)
                continue;
            x->flags = SLOG_SAMPLE_VALID | (v == -1 ? SLOG_SAMPLE_FAILED : 0);
            // Values are kept as two 32-bit halves: 5000000000 is stored as high 1 and low
            // 705032704.
            if (v >= 0) {
                x->low = static_cast<uint32_t>(v);
                x->high = static_cast<uint32_t>(static_cast<unsigned long long>(v) >> 32);
            }
        }
        h->current = (h->current + 1) % h->clicks;
        h->count++;
    }
    // Turns a failure code into its decimal text, so a test can compare a document and an error in
    // the same way. A successful document is copied and given back to the library that allocated
    // it.
    static std::string doc_of(int r, char *d)
    {
        if (r != 0)
            return std::to_string(r);
        std::string s(d);
        libslog_free(d);
        return s;
    }
    std::string status(int which)
    {
        char *d = nullptr;
        const int r = libslog_status_document(which, &d);
        return doc_of(r, d);
    }
    std::string log(int which, const char *list, int scale, int unit, unsigned long end = 0,
                    const char *begin = "b")
    {
        char *d = nullptr;
        const int r = libslog_log_document(which, list, scale, unit, end, begin, &d);
        return doc_of(r, d);
    }
    char *addr_[SLOG_SEGMENTS] = {};
};

// 2026/12/18 10:00:00 UTC
constexpr uint32_t kT = 1797588000u;

TEST_F(Logs, StatusDocument)
{
    // Covers the text rules in one go: the "_sl" ending is dropped from the statistic, the colon
    // in the index becomes a slash, and markup characters are escaped. Slot 1 stays undefined, so
    // the ids listed are 1 and 3.
    define(ll(0), "ether", "inoctets_sl", "1:office");
    define(ll(2), "a<b&", "x", "y");
    cntl()->ll.flags |= SLOG_FLAG_LL_RUNNING;
    cntl()->ll.start_sec = kT;
    // 3661 seconds are 1 hour, 1 minute and 1 second, which makes the recent time 11:01:01.
    cntl()->ll.last_sec = kT + 3661;
    EXPECT_EQ(status(0),
              "<response>\n"
              " <data>\n"
              "   <longlog>\n"
              "     <sts>start</sts>\n"
              "     <interval>300</interval>\n"
              "     <starttime>2026/12/18/10:00:00</starttime>\n"
              "     <recenttime>2026/12/18/11:01:01</recenttime>\n"
              "     <counters>\n"
              "      <counter>\n"
              "       <cid>1</cid><grp>ether</grp><stat>inoctets</stat><index>1/office</index>\n"
              "      </counter>\n"
              "      <counter>\n"
              "       <cid>3</cid><grp>a&lt;b&amp;</grp><stat>x</stat><index>y</index>\n"
              "      </counter>\n"
              "     </counters>\n"
              "   </longlog>\n"
              " </data>\n"
              " <result>OK</result>\n"
              "</response>\n");
    // The short log runs only when both descriptors say so.
    cntl()->sl.flags = SLOG_FLAG_SL_RUNNING | SLOG_FLAG_SAMPLER;
    EXPECT_EQ(status(1).substr(0, 71), "<response>\n <data>\n   <shortlog>\n     <sts>stop</sts>\n     <interval>5<");
    cntl()->ll.flags |= SLOG_FLAG_SL_RUNNING;
    // Start and recent times of 0 are printed as empty elements, not as 1970.
    EXPECT_NE(status(1).find("<sts>start</sts>\n     <interval>5</interval>\n     <starttime></starttime>\n"
                             "     <recenttime></recenttime>\n     <counters>\n     </counters>\n"),
              std::string::npos);
    cntl()->ll.flags = 0;
    // Without the created flag the log does not exist for clients: -11. An unknown selector is a
    // bad argument and gives -7 even in that state.
    EXPECT_EQ(status(0), "-11");
    EXPECT_EQ(status(2), "-7");
}

TEST_F(Logs, LogDocumentValuesRatesAndBounds)
{
    define(ll(0), "ether", "inoctets", "1");
    define(ll(1), "ether", "in_rate", "2", 1);
    click(1, 1, kT, 0, {10, 1000});
    click(1, 2, kT + 300, 0, {-1, 38500});
    click(1, 3, kT + 600, 500000, {0, -2});
    click(1, 4, kT + 900, 0, {5000000000LL, 100000});
    // Clicks come newest first, with E for a failed reading and U for one not valid; neither
    // counts for the maximum and minimum. In the rate counter the oldest click has nothing before
    // it and the newest follows a click that is not valid, so both print 0. The click at 300 s
    // rose by 37500, which is 125 a second, and prints 1. The half second of the third click is
    // dropped from its timestamp.
    EXPECT_EQ(log(0, "1-2", 1, 3, 0, "x<y"),
              "<response>\n"
              " <data>\n"
              "   <longlog>\n"
              "    <header>\n"
              "     <counters>\n"
              "      <counter>\n"
              "       <cid>1</cid><grp>ether</grp><stat>inoctets</stat><index>1</index>\n"
              "      </counter>\n"
              "      <counter>\n"
              "       <cid>2</cid><grp>ether</grp><stat>in_rate</stat><index>2</index>\n"
              "      </counter>\n"
              "     </counters>\n"
              "     <scale_val>1</scale_val><scale_unit>day</scale_unit><begin>x&lt;y</begin>\n"
              "    </header>\n"
              "    <timestamp>2026/12/18/10:15:00 2026/12/18/10:10:00 2026/12/18/10:05:00 "
              "2026/12/18/10:00:00</timestamp>\n"
              "    <stats>\n"
              "     <stat>\n"
              "      <cid>1</cid>\n"
              "      <val>5000000000 0 E 10</val>\n"
              "      <maxval>5000000000</maxval><minval>0</minval>\n"
              "     </stat>\n"
              "     <stat>\n"
              "      <cid>2</cid>\n"
              "      <val>0 U 1 0</val>\n"
              "      <maxval>1</maxval><minval>0</minval>\n"
              "     </stat>\n"
              "    </stats>\n"
              "   </longlog>\n"
              " </data>\n"
              " <result>OK</result>\n"
              "</response>\n");
    // A period of 5 minutes lists the start click and the one 300 s older.
    EXPECT_NE(log(0, "1", 5, 1).find("<timestamp>2026/12/18/10:15:00 2026/12/18/10:10:00</timestamp>"),
              std::string::npos);
    // "end" picks the newest click not later than it.
    EXPECT_NE(log(0, "1", 1, 0, kT + 301).find("<timestamp>2026/12/18/10:05:00</timestamp>"), std::string::npos);
    // The oldest click is at kT, so an end one second earlier leaves nothing to start from. That
    // is -17, distinct from the -18 of a log without clicks.
    EXPECT_EQ(log(0, "1", 1, 0, kT - 1), "-17");
}

TEST_F(Logs, SecondsBeyond2038AreUnsignedAndPrintedWith64BitTime)
{
    define(ll(0), "ether", "inoctets", "1");
    // 4000000000 is above 2147483647, so a signed 32-bit time would turn it negative and print a
    // date before 1970.
    click(1, 1, 4000000000u, 0, {1});
    EXPECT_NE(log(0, "1", 1, 0).find("<timestamp>2096/10/02/07:06:40</timestamp>"), std::string::npos);
    // The end time equals the click's time, which still counts as not later.
    EXPECT_NE(log(0, "1", 1, 0, 4000000000ul).find("<val>1</val>"), std::string::npos);
}

TEST_F(Logs, ListingRefusals)
{
    define(ll(0), "ether", "inoctets", "1");
    EXPECT_EQ(log(0, "1", 1, 3), "-18");  // nothing written
    click(1, 1, kT, 0, {1});
    EXPECT_EQ(log(0, "2", 1, 3), "-14");  // not defined
    // "3-1" parses as an empty set, so it fails like an undefined counter with -14, while the
    // malformed list below is a bad argument with -7.
    EXPECT_EQ(log(0, "3-1", 1, 3), "-14");
    EXPECT_EQ(log(0, "1 65", 1, 3), "-7");
    EXPECT_EQ(log(0, "1", 1, 6), "-7");
    EXPECT_EQ(log(0, "1", 0, 3), "-7");
    // Emptied: the write count stays, the newest click is empty.
    memset(entry(1, 0), 0, 16);
    // Moving `current` back to 0 makes entry 7, the last of the ring, the newest; it was never
    // written, so there is still nothing to list.
    hdr(1)->current = 0;
    EXPECT_EQ(log(0, "1", 1, 3), "-18");
    cntl()->ll.flags = 0;
    EXPECT_EQ(log(0, "1", 1, 3), "-11");
}

// The three rings hold one click of the same time but with values 1, 2 and 3, so the value found
// tells which ring was read.
TEST_F(Logs, WeekAndMonthReadTheirRingsOnlyWithAPositiveFactor)
{
    define(ll(0), "ether", "inoctets", "1");
    click(1, 1, kT, 0, {1});
    click(2, 1, kT, 0, {2});
    click(3, 1, kT, 0, {3});
    EXPECT_NE(log(0, "1", 1, 4).find("<val>2</val>"), std::string::npos);
    EXPECT_NE(log(0, "1", 1, 5).find("<val>3</val>"), std::string::npos);
    // -1 is what the daemon stores when its interval is too long for a separate ring. Week and
    // month listings then fall back to the main ring and show 1.
    cntl()->ll.weekly = -1;
    cntl()->ll.monthly = -1;
    EXPECT_NE(log(0, "1", 1, 4).find("<val>1</val>"), std::string::npos);
    EXPECT_NE(log(0, "1", 1, 5).find("<val>1</val>"), std::string::npos);
    // Any selector but 0 is the short log.
    define(sl(1), "sim", "x_sl", "1");
    // The second value goes to slot 1, the counter with id 2 that is asked for below.
    click(4, 1, kT, 0, {0, 7});
    EXPECT_NE(log(3, "2", 1, 0).find("<shortlog>"), std::string::npos);
}

TEST_F(Logs, CsvExport)
{
    define(ll(0), "ether", "inoctets", "1");
    define(ll(3), "ether", "outoctets", "1");
    cntl()->ll.start_sec = kT;
    cntl()->ll.last_sec = kT + 300;
    // Slots 1 and 2 get values but have no definition; only ids 1 and 4 are asked for and
    // exported.
    click(1, 1, kT, 0, {1, 0, 0, 5});
    click(1, 2, kT + 300, 0, {-1, 0, 0, 9});
    char *d = nullptr;
    const char *file = "/tmp/histlog_export.csv";
    ASSERT_EQ(libslog_csv_export(0, "1 4", 1, 3, 0, "b", file, ";", &d), 0);
    EXPECT_EQ(doc_of(0, d),
              "<response>\n"
              " <data>\n"
              "   <longlog>\n"
              "    <header>\n"
              "     <sts>stop</sts>\n"
              "     <interval>300</interval>\n"
              "     <starttime>2026/12/18/10:00:00</starttime>\n"
              "     <recenttime>2026/12/18/10:05:00</recenttime>\n"
              "     <scale_val>1</scale_val><scale_unit>day</scale_unit><begin>b</begin>\n"
              "     <counters>\n"
              "      <counter>\n"
              "       <cid>1</cid><grp>ether</grp><stat>inoctets</stat><index>1</index>\n"
              "      </counter>\n"
              "      <counter>\n"
              "       <cid>4</cid><grp>ether</grp><stat>outoctets</stat><index>1</index>\n"
              "      </counter>\n"
              "     </counters>\n"
              "     <lognumber>2</lognumber>\n"
              "    </header>\n"
              "   </longlog>\n"
              " </data>\n"
              " <result>OK</result>\n"
              "</response>\n");
    // A row is its number, the time and one value per counter, newest first. The file has a space
    // between date and time where the documents have a slash.
    EXPECT_EQ(tarn::test::read_file(file), "1;2026/12/18 10:05:00;E;9\n2;2026/12/18 10:00:00;1;5\n");
    // A failed export leaves the named file as it was, and nothing beside.
    d = nullptr;
    EXPECT_EQ(libslog_csv_export(0, "2", 1, 3, 0, "b", file, ";", &d), SLOG_ERR_CID);
    EXPECT_EQ(tarn::test::read_file(file), "1;2026/12/18 10:05:00;E;9\n2;2026/12/18 10:00:00;1;5\n");
    // A symbolic link at the name is replaced, not followed.
    ASSERT_EQ(symlink("/tmp/histlog_target", "/tmp/histlog_link.csv"), 0);
    // Were the link followed, the rows would land in /tmp/histlog_target, which must not exist
    // afterwards.
    ASSERT_EQ(libslog_csv_export(0, "1", 1, 3, 0, "b", "/tmp/histlog_link.csv", ",", &d), 0);
    libslog_free(d);
    EXPECT_FALSE(tarn::test::exists("/tmp/histlog_target"));
    EXPECT_EQ(tarn::test::read_file("/tmp/histlog_link.csv"), "1,2026/12/18 10:05:00,E\n2,2026/12/18 10:00:00,1\n");
    // A file that cannot be written: the code, no file.
    EXPECT_EQ(libslog_csv_export(0, "1", 1, 3, 0, "b", "/nonexistent/x.csv", ",", &d), SLOG_ERR_WRITE);
}

TEST_F(Logs, SegmentsOthersMayWriteAreNotRead)
{
    struct shmid_ds ds;
    const int id = shmget(SLOG_SHM_KEY_BASE, 0, 0);
    ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
    // Only the mode changes from the 0660 of the set-up; the contents stay valid, so the -4 comes
    // from the write permission for others alone.
    ds.shm_perm.mode = 0666;
    ASSERT_EQ(shmctl(id, IPC_SET, &ds), 0);
    EXPECT_EQ(status(0), "-4");
}

}  // namespace
