// Streams and queues: records and their NP steps, binding, the pool, queue
// membership, the rate update and the information queries. The fixture
// compares the database with the NP after every test.
#include <cstring>
#include <functional>
#include <vector>

#include "fixture.h"

using namespace tarn::db;
using tarn::test::DbTest;

namespace {

// Port and stream count from 1, the index from 0: si(1, 1) is 0, si(2, 1) is 256 and si(4, 256) is
// 1023, the highest index accepted.
constexpr int si(int port, int stream) { return 256 * (port - 1) + (stream - 1); }
// Eight queues per stream, one for each class: qi(1, 2, 0) is 8, and the highest, for stream 1023
// and class 7, is 8191.
constexpr int qi(int port, int stream, int cls) { return 8 * si(port, stream) + cls; }

// Gives each test ports 1 and 2 and short ways to both sides of a stream: rec() reads the
// database's record, np() the simulated NP's slot of the same index.
class StreamTest : public DbTest {
protected:
    uint32_t err = 0;

    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(tarnfdb_create_port(1, 1, TARNFDB_PT_ETHER, &err), 0);
        ASSERT_EQ(tarnfdb_create_port(2, 2, TARNFDB_PT_ETHER, &err), 0);
        // Drops the commands the port creation sent, so that a test's trace holds only its own.
        npsim_trace_clear();
    }
    // A stream of port p, bound to it, with shaping.
    void stream(int p, int s, uint32_t min = 0, uint32_t max = 0)
    {
        // The stream must exist before it can be bound or shaped. Both bursts are fixed at 8000;
        // with min and max left at 0 the stream has no rate and no excess.
        ASSERT_EQ(tarnfdb_create_stream(si(p, s), &err), 0) << err;
        ASSERT_EQ(tarnfdb_add_stream_to_port(si(p, s), p, s - 1, &err), 0) << err;
        ASSERT_EQ(tarnfdb_set_shaping_in_stream(si(p, s), min, 8000, max, 8000, &err), 0);
    }
    // The lookup answers null for an unknown stream and is not checked here, so call this only for
    // streams that exist.
    StreamRec &rec(int n) { return *lookup_stream(db().cfg, n); }
    uint32_t pool() { return db().hdr().queue_pool; }
    // Runs `op` and answers its error word, 0 on success.
    uint32_t code(const std::function<int(uint32_t *)> &op)
    {
        // Each call gets a fresh word, so a code left by an earlier failure cannot show up here.
        // The word counts only when the call itself reports failure.
        uint32_t e = 0;
        return op(&e) == 0 ? 0 : e;
    }
    static const npsim_stream_t &np(int n) { return npsim_state()->qos.streams[n]; }
};

} // namespace

TEST_F(StreamTest, CreationGivesDefaultsAndChecks)
{
    ASSERT_EQ(tarnfdb_create_stream(si(4, 256), &err), 0);
    EXPECT_EQ(si(4, 256), 1023);
    // A new stream is unbound, which portno 0 stands for, and has priority 7 until it is set
    // otherwise.
    StreamRec &s = rec(1023);
    EXPECT_EQ(s.priority, 7);
    EXPECT_EQ(s.portno, 0);
    // The last class and the last colour are checked, so the defaults must have reached the end of
    // the array: min_thresh 100, max_thresh 0.
    EXPECT_EQ(s.cls[7].red[2][0], 100);
    EXPECT_EQ(s.cls[7].red[2][1], 0);
    EXPECT_EQ(db().hdr().nstream, 1u);
    EXPECT_EQ(last_sent(), "create_stream 1023 -> ok");

    // An index in use gives 2501; one outside 0 to 1023, on either side, gives 2502.
    struct Row {
        int index;
        uint32_t code;
    } rows[] = {{1023, 2501}, {1024, 2502}, {-1, 2502}};
    for (const Row &r : rows)
        EXPECT_EQ(code([&](uint32_t *e) { return tarnfdb_create_stream(r.index, e); }), r.code) << r.index;

    // A creation the NP refuses twice leaves nothing behind.
    ASSERT_EQ(npsim_fault("create_stream", 2, NPSIM_FAULT_STATUS), 0);
    // Two faults are needed because a refused command is sent a second time. The caller then sees
    // 2502, the same code as for an index out of range.
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_create_stream(0, e); }), 2502u);
    EXPECT_EQ(lookup_stream(db().cfg, 0), nullptr);
    EXPECT_EQ(db().hdr().nstream, 1u);
    // Refused once, sent once more and created.
    ASSERT_EQ(npsim_fault("create_stream", 1, NPSIM_FAULT_CALL), 0);
    EXPECT_EQ(tarnfdb_create_stream(0, &err), 0);
}

TEST_F(StreamTest, BindingAndDeletionFollowTheirRules)
{
    ASSERT_EQ(tarnfdb_create_stream(si(1, 3), &err), 0);
    npsim_trace_clear();
    // The rows form one sequence on stream si(1, 3), so their order matters: the 2401 and 2402
    // rows need the binding made by "bind", and "unbind" ends it. Missing things have codes of
    // their own, 102 for the port and 106 for the stream. Port 3 is missing because SetUp makes
    // only 1 and 2.
    struct Row {
        const char *what;
        std::function<int(uint32_t *)> op;
        uint32_t code;
    } rows[] = {
        {"bind to a missing port", [](uint32_t *e) { return tarnfdb_add_stream_to_port(si(1, 3), 3, 2, e); }, 102},
        {"bind a missing stream", [](uint32_t *e) { return tarnfdb_add_stream_to_port(si(1, 4), 1, 3, e); }, 106},
        {"bind", [](uint32_t *e) { return tarnfdb_add_stream_to_port(si(1, 3), 1, 2, e); }, 0},
        {"bind again", [](uint32_t *e) { return tarnfdb_add_stream_to_port(si(1, 3), 2, 2, e); }, 2401},
        {"delete while bound", [](uint32_t *e) { return tarnfdb_delete_stream(si(1, 3), e); }, 2401},
        {"unbind from another port", [](uint32_t *e) { return tarnfdb_rem_stream_from_port(si(1, 3), 2, 2, e); }, 2402},
        {"unbind from a missing port", [](uint32_t *e) { return tarnfdb_rem_stream_from_port(si(1, 3), 3, 2, e); }, 102},
        {"unbind a missing stream", [](uint32_t *e) { return tarnfdb_rem_stream_from_port(si(1, 4), 1, 2, e); }, 106},
        {"unbind", [](uint32_t *e) { return tarnfdb_rem_stream_from_port(si(1, 3), 1, 0, e); }, 0},
        {"delete a missing stream", [](uint32_t *e) { return tarnfdb_delete_stream(si(1, 4), e); }, 106},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(code(r.op), r.code) << r.what;
        // Checked after the refused calls as well, since a refusal must leave the lists whole.
        EXPECT_EQ(integrity(), "") << r.what;
    }
    // Binding is the database's alone.
    EXPECT_TRUE(trace().empty());
    EXPECT_EQ(rec(si(1, 3)).portno, 0);
    EXPECT_EQ(rec(si(1, 3)).priority, 0);  // the byte after the binding goes with it
    // The deletion refused with 2401 in the table goes through now that the stream is unbound.
    ASSERT_EQ(tarnfdb_delete_stream(si(1, 3), &err), 0);
    EXPECT_EQ(last_sent(), "delete_stream 2 -> ok");
    EXPECT_EQ(db().hdr().nstream, 0u);
}

TEST_F(StreamTest, SettingsReachTheNp)
{
    stream(1, 1, 1000000, 5000000);
    // The entries not listed are zero. Bits 0 and 2 of the map 0x5 match the two positions filled
    // here.
    const uint32_t values[8] = {0x10, 0, 0xb8};
    const uint32_t masks[8] = {0xff, 0, 0xfc};
    // The arguments are not in the record's order: 10, 20, 90, 80 are stored as 10, 90, 20, 80,
    // both thresholds first and then both drops.
    ASSERT_EQ(tarnfdb_set_red_in_stream(0, 3, 2, 10, 20, 90, 80, &err), 0);
    ASSERT_EQ(tarnfdb_set_qostype_in_stream(0, 1, 2048, 64, &err), 0);
    ASSERT_EQ(tarnfdb_set_stream_priority(0, 2, &err), 0);
    ASSERT_EQ(tarnfdb_set_stream_tosmap(0, 0x5, values, masks, &err), 0);
    // A reference to the record itself, so the checks further down see what later calls change
    // without a new lookup.
    StreamRec &s = rec(0);
    // The excess is kept with the rates: 5000000 - 1000000.
    EXPECT_EQ(s.excess, 4000000u);
    EXPECT_EQ(s.cls[3].red[2][0], 10);  // min_thresh, max_thresh, min_drop, max_drop
    EXPECT_EQ(s.cls[3].red[2][1], 90);
    EXPECT_EQ(s.cls[3].red[2][2], 20);
    EXPECT_EQ(s.deposit, 2048u);
    // Deposit and resolution belong to QoS type 1 only.
    ASSERT_EQ(tarnfdb_set_qostype_in_stream(0, 2, 2048, 64, &err), 0);
    EXPECT_EQ(s.deposit, 0u);
    EXPECT_EQ(s.resolution, 0);
    EXPECT_EQ(np(0).red[3][2].max_drop, 80);

    // A class or colour outside the record is refused.
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_set_red_in_stream(0, 8, 0, 1, 1, 1, 1, e); }), 2203u);
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_set_red_in_stream(0, 0, 3, 1, 1, 1, 1, e); }), 2203u);
    // Stream 9 was never created, and each setter must say so with 106.
    const std::function<int(uint32_t *)> missing[] = {
        [](uint32_t *e) { return tarnfdb_set_shaping_in_stream(9, 1, 1, 1, 1, e); },
        [](uint32_t *e) { return tarnfdb_set_red_in_stream(9, 0, 0, 1, 1, 1, 1, e); },
        [](uint32_t *e) { return tarnfdb_set_qostype_in_stream(9, 1, 1, 1, e); },
        [](uint32_t *e) { return tarnfdb_set_stream_priority(9, 1, e); },
        [&](uint32_t *e) { return tarnfdb_set_stream_tosmap(9, 1, values, masks, e); },
    };
    for (auto &op : missing)
        EXPECT_EQ(code(op), 106u);

    // The database keeps a setting the NP refused.
    np_may_differ = true;
    // Two faults use up the first sending and its repeat, yet the call answers 0: the record has 5
    // while the NP stays at 2. Creation differs, as there a refusal undoes the record. The
    // fixture's comparison would fail on this, hence np_may_differ.
    ASSERT_EQ(npsim_fault("set_stream_priority", 2, NPSIM_FAULT_STATUS), 0);
    EXPECT_EQ(tarnfdb_set_stream_priority(0, 5, &err), 0);
    EXPECT_EQ(s.priority, 5);
    EXPECT_EQ(np(0).priority, 2);
}

// The worked sharing cases: R over two streams (10-60 and 20-40 Mbit/s).
TEST_F(StreamTest, RateUpdateSharesThePhportRate)
{
    stream(1, 1, 10000000, 60000000);
    stream(1, 2, 20000000, 40000000);
    stream(2, 1, 1000000, 2000000);  // another port's stream is not touched
    // Sums of the minimums and maximums are 30000000 and 100000000. A budget of 50000000 leaves
    // 20000000 spare, split 5 to 2 by the excesses; 0 means no shaping and is not taken as a
    // budget below the minimums.
    struct Row {
        uint32_t budget, rate1, rate2;
    } rows[] = {
        {100000000, 60000000, 40000000},
        {50000000, 24285714, 25714285},
        {20000000, 60000000, 40000000},  // below the minimums: every maximum
        {0, 10000000, 20000000},         // not shaped: the minimums
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.budget);
        ASSERT_EQ(tarnfdb_set_ph_shaping(1, r.budget, 8000, &err), 0);
        // Cleared between the two calls, so the trace size below counts the update alone.
        npsim_trace_clear();
        ASSERT_EQ(tarnfdb_stream_shaping_rate_update(1, &err), 0);
        EXPECT_EQ(rec(0).actual_rate, r.rate1);
        // Headroom is what is left up to the maximum, in the second row 60000000 - 24285714 =
        // 35714286.
        EXPECT_EQ(rec(0).headroom, 60000000 - r.rate1);
        EXPECT_EQ(rec(1).actual_rate, r.rate2);
        EXPECT_EQ(np(1).actual_rate, r.rate2);
        // Both streams travel in one command.
        EXPECT_EQ(trace().size(), 1u);
        // The stream of port 2 still has the 0 it was created with.
        EXPECT_EQ(rec(si(2, 1)).actual_rate, 0u);
    }
    // An unknown phport gives 108, not the 102 that binding gives for a missing port.
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_stream_shaping_rate_update(5, e); }), 108u);
}

TEST_F(StreamTest, RateUpdateSendsChunksOf128)
{
    // Without any stream nothing is sent.
    ASSERT_EQ(tarnfdb_stream_shaping_rate_update(1, &err), 0);
    EXPECT_TRUE(trace().empty());

    // A line shows the number of entries, then index:rate/headroom for the first and last. Minimum
    // and maximum are equal in these streams, so there is no excess to share: stream 129 gets
    // exactly 130000, headroom 0.
    struct Row {
        int streams;
        std::vector<std::string> lines;
    } rows[] = {
        {130, {"set_stream_actual_rate 128 0:1000/0 .. 127:128000/0 -> ok",
               "set_stream_actual_rate 2 128:129000/0 129:130000/0 -> ok"}},
        {256, {"set_stream_actual_rate 128 0:1000/0 .. 127:128000/0 -> ok",
               "set_stream_actual_rate 128 128:129000/0 .. 255:256000/0 -> ok"}},
    };
    // Kept across the rows: the second adds 126 streams to the 130 already there, so the row
    // counts must go up.
    int made = 0;
    for (const Row &r : rows) {
        for (; made < r.streams; made++)
            stream(1, made + 1, 1000u * (made + 1), 1000u * (made + 1));
        npsim_trace_clear();
        ASSERT_EQ(tarnfdb_stream_shaping_rate_update(1, &err), 0);
        EXPECT_EQ(trace(), r.lines);
    }
    // The first chunk that fails twice ends the sending.
    ASSERT_EQ(npsim_fault("set_stream_actual_rate", 2, NPSIM_FAULT_STATUS), 0);
    // Cleared once more, so that only the failing update is counted.
    npsim_trace_clear();
    // Here the NP's refusal does reach the caller, as code 1.
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_stream_shaping_rate_update(1, e); }), 1u);
    // Both lines are the first chunk, sent and repeated; the chunk for streams 128 to 255 is never
    // tried.
    EXPECT_EQ(trace().size(), 2u);
}

TEST_F(StreamTest, QueuesDrawOnThePool)
{
    // 256 queues of 256 units take the whole pool.
    for (int q = 0; q < 256; q++)
        ASSERT_EQ(tarnfdb_create_queue(q, 256, 16384, &err), 0) << q;
    // 256 * 256 = 65536 units, the whole pool. The lengths in this test are 64 per unit.
    EXPECT_EQ(pool(), 0u);
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_create_queue(256, 256, 16384, e); }), 2303u);
    // A stream creation looks at the pool too, although it takes no units from it.
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_create_stream(0, e); }), 2303u);
    // The number is judged before the pool: with nothing left, a queue in use still gives 2301 and
    // a number past 8191 gives 2302, not 2303.
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_create_queue(0, 1, 64, e); }), 2301u);
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_create_queue(8192, 1, 64, e); }), 2302u);

    // Deleting gives the units back; a stream needs more than 255 left.
    ASSERT_EQ(tarnfdb_delete_queue(0, &err), 0);
    EXPECT_EQ(pool(), 256u);
    // Leaves 255 units, one too few for the stream; deleting this queue brings back 256, which is
    // enough.
    ASSERT_EQ(tarnfdb_create_queue(0, 1, 64, &err), 0);
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_create_stream(0, e); }), 2303u);
    ASSERT_EQ(tarnfdb_delete_queue(0, &err), 0);
    ASSERT_EQ(tarnfdb_create_stream(0, &err), 0);

    // Resizing moves the difference; the pool never goes below 0.
    ASSERT_EQ(tarnfdb_set_queue_size(1, 0, 1, 512, 32768, &err), 0);
    // Going from 256 to 512 units took the 256 that were left, so the stream created just before
    // had used none.
    EXPECT_EQ(pool(), 0u);
    // One unit more than the queue has, with the pool at 0.
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_set_queue_size(1, 0, 1, 513, 32832, e); }), 2303u);
    ASSERT_EQ(tarnfdb_set_queue_size(1, 0, 1, 24, 1536, &err), 0);
    // 512 - 24 units came back.
    EXPECT_EQ(pool(), 488u);
    // A missing stream is told from a missing queue: 106 here, 107 for queue 300 in the next call.
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_set_queue_size(1, 9, 1, 24, 1536, e); }), 106u);
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_set_queue_size(300, 0, 1, 24, 1536, e); }), 107u);
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_delete_queue(300, e); }), 107u);

    // A creation the NP refuses leaves the pool as it was.
    ASSERT_EQ(npsim_fault("create_queue", 2, NPSIM_FAULT_STATUS), 0);
    // The refused queue asked for 256 units; had they been lost, the pool would show 232 instead
    // of 488.
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_create_queue(300, 256, 16384, e); }), 2302u);
    EXPECT_EQ(pool(), 488u);
    EXPECT_EQ(lookup_queue(db().cfg, 300), nullptr);
}

TEST_F(StreamTest, QueuesJoinAndLeaveStreamClasses)
{
    stream(1, 1);
    stream(1, 2);
    // This is queue 3 and the next is queue 8, the literal numbers used in the table; their
    // streams are 0 and 1.
    ASSERT_EQ(tarnfdb_create_queue(qi(1, 1, 3), 256, 16384, &err), 0);
    ASSERT_EQ(tarnfdb_create_queue(qi(1, 2, 0), 256, 16384, &err), 0);
    // The rows build on each other: the first needs queue 3 to be in no stream, and 2351 needs the
    // row that added it. In the calls that add, the fourth argument is the QoS type, 1 for wfq and
    // 2 for pq. Under pq a ratio is accepted but not kept.
    struct Row {
        const char *what;
        std::function<int(uint32_t *)> op;
        uint32_t code;
    } rows[] = {
        {"remove while in none", [](uint32_t *e) { return tarnfdb_rem_queue_from_stream(3, 0, 3, e); }, 2352},
        {"add to a missing stream", [](uint32_t *e) { return tarnfdb_add_queue_to_stream(3, 5, 3, 1, 3, 1, e); }, 106},
        {"add a missing queue", [](uint32_t *e) { return tarnfdb_add_queue_to_stream(4, 0, 4, 1, 4, 1, e); }, 107},
        {"add (wfq)", [](uint32_t *e) { return tarnfdb_add_queue_to_stream(3, 0, 3, 1, 3, 1, e); }, 0},
        {"add again elsewhere", [](uint32_t *e) { return tarnfdb_add_queue_to_stream(3, 1, 3, 1, 3, 1, e); }, 2351},
        {"add (pq, no ratio)", [](uint32_t *e) { return tarnfdb_add_queue_to_stream(8, 1, 0, 2, 6, 9, e); }, 0},
        {"pri and ratio (wfq)", [](uint32_t *e) { return tarnfdb_set_queue_qos(3, 0, 5, 4, e); }, 0},
        {"pri only (pq)", [](uint32_t *e) { return tarnfdb_set_queue_qos(8, 1, 2, 4, e); }, 0},
        {"qos of a missing queue", [](uint32_t *e) { return tarnfdb_set_queue_qos(9, 1, 2, 4, e); }, 107},
    };
    for (const Row &r : rows)
        EXPECT_EQ(code(r.op), r.code) << r.what;

    // The six words are queue number, units, length, QoS type, pri and ratio.
    uint32_t info[6];
    ASSERT_EQ(tarnfdb_get_queue_info(3, info, &err), 0);
    EXPECT_EQ(std::vector<uint32_t>(info, info + 6), (std::vector<uint32_t>{3, 256, 16384, 1, 5, 4}));
    ASSERT_EQ(tarnfdb_get_queue_info(8, info, &err), 0);
    // Queue 8 was given the ratios 9 and 4, but as a pq queue it shows 0; its pri did change from
    // 6 to 2.
    EXPECT_EQ(std::vector<uint32_t>(info, info + 6), (std::vector<uint32_t>{8, 256, 16384, 2, 2, 0}));
    EXPECT_EQ(code([&](uint32_t *e) { return tarnfdb_get_queue_info(9, info, e); }), 107u);

    // The queue check names port and stream number.
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_check_queue_in_stream(1, 1, e); }), 2403u);
    // The arguments are port and stream counted from 1, so 1, 1 was stream 0, which still holds
    // queue 3 and gives 2403. Stream 3 of port 1 does not exist.
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_check_queue_in_stream(1, 3, e); }), 106u);
    EXPECT_EQ(code([](uint32_t *e) { return tarnfdb_check_queue_in_stream(3, 1, e); }), 102u);

    ASSERT_EQ(tarnfdb_rem_queue_from_stream(3, 0, 3, &err), 0);
    // Leaving a stream goes to the NP as an add_queue with zeros for type, pri and ratio.
    EXPECT_EQ(last_sent(), "add_queue 3 0 3 0 0 0 -> ok");
    ASSERT_EQ(tarnfdb_delete_queue(3, &err), 0);
    // Answers 0 once the stream holds no queue.
    EXPECT_EQ(tarnfdb_check_queue_in_stream(1, 1, &err), 0);
    // A queue deleted while still in a stream leaves its class list.
    ASSERT_EQ(tarnfdb_delete_queue(8, &err), 0);
    // Class 0 of stream 1 held only queue 8, so its list must be empty again and not point at the
    // deleted record.
    EXPECT_EQ(rec(1).cls[0].queue_head, NIL);
}

TEST_F(StreamTest, InformationComesFromTheDatabaseAndTheNp)
{
    stream(1, 1, 1000000, 3000000);
    stream(1, 2);
    // Stream 0 gets its minimum of 1000000 and the whole spare 1000000, as stream 1 has no excess:
    // 2000000, below its maximum of 3000000.
    ASSERT_EQ(tarnfdb_set_ph_shaping(1, 2000000, 8000, &err), 0);
    ASSERT_EQ(tarnfdb_stream_shaping_rate_update(1, &err), 0);
    ASSERT_EQ(tarnfdb_create_queue(qi(1, 1, 2), 24, 1536, &err), 0);
    ASSERT_EQ(tarnfdb_add_queue_to_stream(qi(1, 1, 2), 0, 2, 2, 2, 0, &err), 0);
    ASSERT_EQ(tarnfdb_set_red_in_stream(0, 2, 1, 10, 20, 90, 80, &err), 0);

    tarnfdb_streaminfo_t info;
    // Filled with a pattern, so a field the query leaves unwritten cannot pass for a 0.
    memset(&info, 0xEE, sizeof info);
    ASSERT_EQ(tarnfdb_get_stream_info(0, &info, &err), 0);
    EXPECT_EQ(info.portno, 1u);
    EXPECT_EQ(info.priority, 7u);
    EXPECT_EQ(info.maxrate, 3000000u);
    EXPECT_EQ(info.np_info[0], 2000000u);  // the actual rate the NP holds
    EXPECT_EQ(info.nactive, 1u);
    // The pq flag follows from the QoS type 2 the queue was added with, and np_value below is the
    // queue's length.
    EXPECT_EQ(info.cls[2].np_flags, NPC_CLS_ACTIVE | NPC_CLS_PQ);
    EXPECT_EQ(info.cls[2].np_value, 1536u);
    EXPECT_EQ(info.cls[2].red[1][0], 10);
    EXPECT_EQ(info.cls[0].np_value, 0u);
    // The sums are not worked out for a single stream: 0 here although its queue has 24 units. The
    // listing below gives them.
    EXPECT_EQ(info.units_sum, 0u);
    EXPECT_EQ(code([&](uint32_t *e) { return tarnfdb_get_stream_info(9, &info, e); }), 106u);

    uint32_t busy[3];
    ASSERT_EQ(tarnfdb_get_stream_busy_info(0, busy, &err), 0);
    // One queue, and its 24 units.
    EXPECT_EQ(busy[0], 1u);
    EXPECT_EQ(busy[1], 24u);
    EXPECT_EQ(code([&](uint32_t *e) { return tarnfdb_get_stream_busy_info(9, busy, e); }), 106u);
    // One fault is enough to fail a query, while the setting and creating commands survive one by
    // being repeated. The code is 106, the same as for a missing stream.
    ASSERT_EQ(npsim_fault("get_stream_info", 1, NPSIM_FAULT_STATUS), 0);
    EXPECT_EQ(code([&](uint32_t *e) { return tarnfdb_get_stream_info(0, &info, e); }), 106u);

    // The listing: queue sums instead of NP values, one element per call.
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(1, sizeof(tarnfdb_streaminfo_t));
    ASSERT_NE(rb, nullptr);
    // The buffer has room for one element, so each call writes over the one before and el stays
    // valid for both.
    auto *el = static_cast<tarnfdb_streaminfo_t *>(rb->first);
    memset(el, 0xEE, sizeof *el);
    tarnfdb_cursor_t cur{};
    // 1 means more streams follow, 0 that this was the last, -1 a failure. The cursor carries the
    // place from call to call.
    ASSERT_EQ(tarnfdb_get_all_streaminfo(&cur, rb), 1);
    // The total counts all streams, not those that fitted in the buffer.
    EXPECT_EQ(rb->total, 2u);
    EXPECT_EQ(el->streamno, 0u);
    EXPECT_EQ(el->units_sum, 24u);
    EXPECT_EQ(el->length_sum, 1536u);
    EXPECT_EQ(el->cls[2].np_value, 0xEEEEEEEEu);  // left unwritten
    ASSERT_EQ(tarnfdb_get_all_streaminfo(&cur, rb), 0);
    EXPECT_EQ(el->streamno, 1u);
    // Stream 1 has no queue, so the 24 left by stream 0 must have been overwritten.
    EXPECT_EQ(el->units_sum, 0u);

    // An NP failure ends the listing with -1.
    ASSERT_EQ(npsim_fault("get_stream_info", 1, NPSIM_FAULT_STATUS), 0);
    // A zeroed cursor starts again from the first stream.
    tarnfdb_cursor_t again{};
    EXPECT_EQ(tarnfdb_get_all_streaminfo(&again, rb), -1);
    tarnfdb_free_ropebuf(rb);
    // Four elements, but each 4 bytes too short for the structure: the listing must refuse the
    // buffer.
    rb = tarnfdb_alloc_ropebuf(4, sizeof(tarnfdb_streaminfo_t) - 4);
    tarnfdb_cursor_t small{};
    EXPECT_EQ(tarnfdb_get_all_streaminfo(&small, rb), -1);
    tarnfdb_free_ropebuf(rb);
}

TEST_F(StreamTest, PortStreamListsStayInOrderWhateverTheBindingOrder)
{
    // Streams bound in shuffled order, one of port 1's numbers to port 2, and
    // some unbound again: each port's list must stay in stream order.
    const struct { int index, port; } binds[] = {
        {si(1, 9), 1}, {si(1, 2), 1}, {si(1, 5), 2}, {si(2, 1), 2}, {si(1, 7), 1},
        {si(1, 3), 2}, {si(2, 200), 2}, {si(1, 1), 1}, {si(1, 8), 1}, {si(1, 6), 2},
    };
    // Checked after each binding, so a failure names the stream that broke the order. The index
    // modulo 256 is the stream's place within its own port's range: si(2, 200) is 455 and gives
    // 199.
    for (const auto &b : binds) {
        ASSERT_EQ(tarnfdb_create_stream(b.index, &err), 0) << b.index;
        ASSERT_EQ(tarnfdb_add_stream_to_port(b.index, b.port, b.index % 256, &err), 0) << b.index;
        ASSERT_EQ(integrity(), "") << "after stream " << b.index;
    }
    // The port is read from the record, as stream 6 is bound to port 1 and stream 2 to port 2.
    for (int i : {si(1, 7), si(1, 3)})
        ASSERT_EQ(tarnfdb_rem_stream_from_port(i, lookup_stream(db().cfg, i)->portno, 0, &err), 0);
    // The two streams change ports and both land inside a list, not at its ends: 6 goes between 5
    // and 256 on port 2, and 2 between 1 and 7 on port 1.
    ASSERT_EQ(tarnfdb_add_stream_to_port(si(1, 7), 2, 6, &err), 0);
    ASSERT_EQ(tarnfdb_add_stream_to_port(si(1, 3), 1, 2, &err), 0);
    EXPECT_EQ(integrity(), "");
    np_may_differ = true; // unbinding clears the priority byte in the database alone
}
