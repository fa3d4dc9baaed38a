// The simulated NP's streams and queues: what each command leaves, what a
// refused one leaves alone, the frame-buffer count, the actual-rate command
// and the two queries.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "npc.h"
#include "npsim.h"

namespace {

class NpStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(npsim_reset(), 0);
        h = npc_init();
        ASSERT_NE(h, nullptr);
        // Fetched once, after the reset. The tests keep reading through this pointer and expect to
        // see the effect of each later send without fetching it again.
        st = npsim_state();
        ASSERT_NE(st, nullptr);
    }
    void TearDown() override { npc_release(h); }

    // Sends and frees; the reply status, or -2 when the call failed.
    int send(npc_cmd_t *c)
    {
        EXPECT_NE(c, nullptr);
        // -2 keeps a failed call apart from -1, the status of a command the NP refused.
        int status = npc_call(h, 0, c, nullptr, 0) == 0 ? npc_status(c) : -2;
        // The error has to be read before the command is freed. It is kept in last_err so that a
        // test can check it after send returns.
        last_err = npc_rd_err(c);
        npc_cmdNFreeB(c);
        return status;
    }
    std::string last_trace()
    {
        char buf[NPSIM_TRACE_TEXT];
        return npsim_trace_get(npsim_trace_count() - 1, buf, sizeof buf) == 0 ? buf : "<none>";
    }
    // Neither accessor checks its index, so tests pass only numbers that lie inside the tables.
    const npsim_stream_t &stream(int n) { return st->qos.streams[n]; }
    const npsim_queue_t &queue(int n) { return st->qos.queues[n]; }

    npc_handle_t *h = nullptr;
    const npsim_state_t *st = nullptr;
    int last_err = 0;
};

TEST_F(NpStream, CommandsChangeStateAndAreTraced)
{
    // Being static, these arrays can be used in the row lambdas without a capture. Entries that
    // are not listed are zero and show up as 0/0 in the trace.
    static const uint32_t values[8] = {0x10, 0, 0xb8};
    static const uint32_t masks[8] = {0xff, 0, 0xfc};
    struct Row {
        std::function<npc_cmd_t *()> make;
        const char *line;
        std::function<bool(const npsim_qos_t &)> holds;
    };
    // The rows are one history of stream 1023 and queue 8191, and each needs the ones before it.
    // The buffer total follows along: create_queue brings it to 256, set_qmax replaces that with
    // 24 instead of adding to it, and delete_queue takes it back to 0.
    const Row rows[] = {
        {[] { return npc_mk_create_stream(1023); }, "create_stream 1023 -> ok",
         [](const npsim_qos_t &q) {
             // A new stream comes with defaults, among them priority 7 and a lowest threshold of
             // 100 in its RED table. A class without a queue holds -1, since 0 would be a queue
             // number.
             const npsim_stream_t &s = q.streams[1023];
             return s.exists && s.priority == 7 && s.red[7][2].min_thresh == 100 && s.red[0][0].max_thresh == 0 &&
                    s.class_queue[0] == -1;
         }},
        {[] { return npc_mk_set_stream_shaping(1023, 1000000, 8000, 5000000, 16000); },
         "set_stream_shaping 1023 1000000 8000 5000000 16000 -> ok",
         [](const npsim_qos_t &q) {
             const npsim_stream_t &s = q.streams[1023];
             return s.minrate == 1000000 && s.minburst == 8000 && s.maxrate == 5000000 && s.maxburst == 16000;
         }},
        {[] { return npc_mk_set_stream_priority(1023, 3); }, "set_stream_priority 1023 3 -> ok",
         [](const npsim_qos_t &q) { return q.streams[1023].priority == 3; }},
        {[] { return npc_mk_set_qostype(1023, 1, 2048, 64); }, "set_qostype 1023 1 2048 64 -> ok",
         [](const npsim_qos_t &q) {
             return q.streams[1023].qos_type == 1 && q.streams[1023].deposit == 2048 && q.streams[1023].resolution == 64;
         }},
        {[] { return npc_mk_set_red(1023, 5, 1, 10, 20, 90, 80); }, "set_red 1023 5 1 10 20 90 80 -> ok",
         [](const npsim_qos_t &q) {
             // Only the addressed cell [5][1] changes; its neighbour [5][0] still has the 100 it
             // got at creation.
             const npsim_red_t &r = q.streams[1023].red[5][1];
             return r.min_thresh == 10 && r.min_drop == 20 && r.max_thresh == 90 && r.max_drop == 80 &&
                    q.streams[1023].red[5][0].min_thresh == 100;
         }},
        {[] { return npc_mk_set_stream_tosmap(1023, 0x5, values, masks); },
         "set_stream_tosmap 1023 0x05 10/ff 0/0 b8/fc 0/0 0/0 0/0 0/0 0/0 -> ok",
         [](const npsim_qos_t &q) {
             // The 5 is a bit mask, binary 101, so entries 0 and 2 are given. Entry 2 carries 0xb8
             // with mask 0xfc.
             const npsim_stream_t &s = q.streams[1023];
             return s.tos_given == 5 && s.tos_value[2] == 0xb8 && s.tos_mask[2] == 0xfc;
         }},
        {[] { return npc_mk_create_queue(8191, 256, 16384); }, "create_queue 8191 256 16384 -> ok",
         [](const npsim_qos_t &q) { return q.queues[8191].exists && q.queues[8191].stream == -1 && q.buffers == 256; }},
        {[] { return npc_mk_add_queue(8191, 1023, 7, 1, 7, 1); }, "add_queue 8191 1023 7 1 7 1 -> ok",
         [](const npsim_qos_t &q) {
             // The link is kept on both sides: the queue records its stream and class, and the
             // stream's class_queue[7] names the queue. A change to one side has to update the
             // other.
             const npsim_queue_t &u = q.queues[8191];
             return u.stream == 1023 && u.cls == 7 && u.qos_type == 1 && u.pri == 7 && u.ratio == 1 &&
                    q.streams[1023].class_queue[7] == 8191;
         }},
        {[] { return npc_mk_set_esparam(8191, 1023, 2, 5); }, "set_esparam 8191 1023 2 5 -> ok",
         [](const npsim_qos_t &q) { return q.queues[8191].pri == 2 && q.queues[8191].ratio == 5; }},
        {[] { return npc_mk_set_qmax(8191, 1023, 7, 24, 1536); }, "set_qmax 8191 1023 7 24 1536 -> ok",
         [](const npsim_qos_t &q) { return q.queues[8191].units == 24 && q.queues[8191].length == 1536 && q.buffers == 24; }},
        // QoS type 0 takes the queue out of its stream.
        {[] { return npc_mk_add_queue(8191, 1023, 7, 0, 0, 0); }, "add_queue 8191 1023 7 0 0 0 -> ok",
         [](const npsim_qos_t &q) {
             // Both sides of the link are undone, but the queue itself goes on existing, which the
             // delete_queue row after this one needs.
             return q.queues[8191].stream == -1 && q.queues[8191].qos_type == 0 && q.streams[1023].class_queue[7] == -1;
         }},
        {[] { return npc_mk_delete_queue(8191); }, "delete_queue 8191 -> ok",
         [](const npsim_qos_t &q) { return !q.queues[8191].exists && q.buffers == 0; }},
        {[] { return npc_mk_delete_stream(1023); }, "delete_stream 1023 -> ok",
         [](const npsim_qos_t &q) { return !q.streams[1023].exists && q.streams[1023].priority == 0; }},
    };
    // Each row is checked right after its send, because later rows overwrite or delete what it
    // left.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(send(r.make()), 0);
        EXPECT_EQ(last_trace(), r.line);
        EXPECT_TRUE(r.holds(st->qos));
    }
}

TEST_F(NpStream, RefusedCommandsChangeNothing)
{
    // Stream 4 and queue 32 exist so that a row using them fails for its other argument alone:
    // class 8 in add_queue(32, 4, 8, ...) or the missing stream 5 in add_queue(32, 5, ...).
    // Numbers outside the range give NPC_ERR_ARG, while numbers in range that name nothing give
    // NPC_ERR_NOSTREAM or NPC_ERR_NOQUEUE.
    ASSERT_EQ(send(npc_mk_create_stream(4)), 0);
    ASSERT_EQ(send(npc_mk_create_queue(32, 256, 16384)), 0);
    struct Row {
        std::function<npc_cmd_t *()> make;
        int err;
    } rows[] = {
        {[] { return npc_mk_create_stream(1024); }, NPC_ERR_ARG},
        {[] { return npc_mk_create_stream(-1); }, NPC_ERR_ARG},
        {[] { return npc_mk_delete_stream(5); }, NPC_ERR_NOSTREAM},
        {[] { return npc_mk_set_stream_shaping(5, 1, 1, 1, 1); }, NPC_ERR_NOSTREAM},
        {[] { return npc_mk_set_stream_priority(1024, 1); }, NPC_ERR_ARG},
        {[] { return npc_mk_set_stream_tosmap(5, 1, nullptr, nullptr); }, NPC_ERR_NOSTREAM},
        {[] { return npc_mk_set_qostype(4, 3, 0, 0); }, NPC_ERR_ARG},
        {[] { return npc_mk_set_red(4, 8, 0, 1, 1, 1, 1); }, NPC_ERR_ARG},
        {[] { return npc_mk_set_red(4, 0, 3, 1, 1, 1, 1); }, NPC_ERR_ARG},
        {[] { return npc_mk_create_queue(8192, 1, 64); }, NPC_ERR_ARG},
        {[] { return npc_mk_delete_queue(33); }, NPC_ERR_NOQUEUE},
        {[] { return npc_mk_add_queue(33, 4, 1, 1, 1, 1); }, NPC_ERR_NOQUEUE},
        {[] { return npc_mk_add_queue(32, 5, 0, 1, 1, 1); }, NPC_ERR_NOSTREAM},
        {[] { return npc_mk_add_queue(32, 4, 8, 1, 1, 1); }, NPC_ERR_ARG},
        {[] { return npc_mk_set_esparam(33, 4, 1, 1); }, NPC_ERR_NOQUEUE},
        {[] { return npc_mk_set_qmax(33, 4, 1, 1, 64); }, NPC_ERR_NOQUEUE},
        {[] { return npc_mk_get_stream_info(5); }, NPC_ERR_NOSTREAM},
        {[] { return npc_mk_get_stream_busy_info(5); }, NPC_ERR_NOSTREAM},
    };
    // A byte copy of the whole QoS state, taken after the setup, covers every stream, queue and
    // counter at once. The comparison at the end therefore also catches a refused command that
    // changed something it did not name.
    std::vector<unsigned char> before(sizeof(npsim_qos_t));
    memcpy(before.data(), &st->qos, before.size());
    for (const Row &r : rows) {
        EXPECT_EQ(send(r.make()), -1) << last_trace();
        EXPECT_EQ(last_err, r.err) << last_trace();
    }
    EXPECT_EQ(memcmp(before.data(), &st->qos, before.size()), 0);
}

// An actual-rate command lands whole or not at all.
TEST_F(NpStream, ActualRatesLandWholeOrNotAtAll)
{
    // 130 entries are enough for one full command of 128 and a second one with the remaining two.
    // Entry i carries rate 1000 * i and headroom 7 * i, so entry 127 reads 127000/889.
    std::vector<npc_actual_rate_t> e(130);
    for (uint16_t i = 0; i < 130; ++i) {
        ASSERT_EQ(send(npc_mk_create_stream(i)), 0);
        e[i] = npc_actual_rate_t{i, 1000u * i, 7u * i};
    }
    // Counts 0 and 129 lie just outside what one command can carry. No command is made, so there
    // is nothing to send or free.
    EXPECT_EQ(npc_mk_set_stream_actual_rate(0, e.data()), nullptr);
    EXPECT_EQ(npc_mk_set_stream_actual_rate(129, e.data()), nullptr);

    EXPECT_EQ(send(npc_mk_set_stream_actual_rate(128, e.data())), 0);
    // A long list is traced by its first and last entry only, while the two entries of the next
    // command appear in full.
    EXPECT_EQ(last_trace(), "set_stream_actual_rate 128 0:0/0 .. 127:127000/889 -> ok");
    EXPECT_EQ(stream(127).actual_rate, 127000u);
    EXPECT_EQ(stream(127).headroom, 889u);
    EXPECT_EQ(send(npc_mk_set_stream_actual_rate(2, &e[128])), 0);
    EXPECT_EQ(last_trace(), "set_stream_actual_rate 2 128:128000/896 129:129000/903 -> ok");
    // The NP counts commands and entries separately: 2 commands, 128 + 2 = 130 entries.
    EXPECT_EQ(st->qos.rate_commands, 2u);
    EXPECT_EQ(st->qos.rate_entries, 130u);

    // A stream the NP does not hold refuses the whole command.
    npc_actual_rate_t bad[2] = {{1, 5, 5}, {200, 5, 5}};
    // The valid entry for stream 1 comes first, so applying entries one by one would already have
    // changed its rate to 5 before stream 200 failed. It keeps 1000, and the refused command is
    // not counted either.
    EXPECT_EQ(send(npc_mk_set_stream_actual_rate(2, bad)), -1);
    EXPECT_EQ(last_err, NPC_ERR_NOSTREAM);
    EXPECT_EQ(stream(1).actual_rate, 1000u);
    EXPECT_EQ(st->qos.rate_commands, 2u);
}

TEST_F(NpStream, QueriesAnswerFromWhatTheNpHolds)
{
    ASSERT_EQ(send(npc_mk_create_stream(9)), 0);
    ASSERT_EQ(send(npc_mk_create_queue(72, 256, 16384)), 0);
    ASSERT_EQ(send(npc_mk_create_queue(75, 24, 1536)), 0);
    // The two queues differ in QoS type, which shows in the class flags below: type 2 on class 0
    // adds NPC_CLS_PQ, type 1 on class 3 gives NPC_CLS_ACTIVE alone.
    ASSERT_EQ(send(npc_mk_add_queue(72, 9, 0, 2, 0, 0)), 0);
    ASSERT_EQ(send(npc_mk_add_queue(75, 9, 3, 1, 3, 1)), 0);
    npc_actual_rate_t r{9, 3000000, 2000000};
    ASSERT_EQ(send(npc_mk_set_stream_actual_rate(1, &r)), 0);

    npc_cmd_t *c = npc_mk_get_stream_info(9);
    ASSERT_EQ(npc_call(h, 0, c, nullptr, 0), 0);
    npc_stream_info_t info;
    // The decoder fills the caller's struct, so info can still be read after the command is freed.
    ASSERT_EQ(npc_rd_get_stream_info(c, &info), 0);
    npc_cmdNFreeB(c);
    EXPECT_EQ(info.info[0], 3000000u);
    EXPECT_EQ(info.info[1], 2000000u);
    // Two classes have a queue. Class 1 has none and its flags stay 0, while the value for class 3
    // is the length 1536 that queue 75 was created with.
    EXPECT_EQ(info.active, 2u);
    EXPECT_EQ(info.cls_flags[0], NPC_CLS_ACTIVE | NPC_CLS_PQ);
    EXPECT_EQ(info.cls_flags[3], NPC_CLS_ACTIVE);
    EXPECT_EQ(info.cls_flags[1], 0u);
    EXPECT_EQ(info.cls_value[3], 1536u);

    c = npc_mk_get_stream_busy_info(9);
    ASSERT_EQ(npc_call(h, 0, c, nullptr, 0), 0);
    uint32_t busy[3];
    ASSERT_EQ(npc_rd_get_stream_busy_info(c, busy), 0);
    EXPECT_EQ(npc_rd_get_stream_info(c, &info), -1);  // another command's decoder
    npc_cmdNFreeB(c);
    // Two queues hold 256 + 24 = 280 frame buffers between them.
    EXPECT_EQ(busy[0], 2u);
    EXPECT_EQ(busy[1], 280u);
    EXPECT_EQ(busy[2], 0u);

    // Deleting the stream frees its queues from it; they stay with their buffers.
    ASSERT_EQ(send(npc_mk_delete_stream(9)), 0);
    // The queues go back to stream -1 and QoS type 0, as if taken out by add_queue with type 0.
    // The 280 buffers stay counted until the queues themselves are deleted.
    EXPECT_EQ(queue(72).stream, -1);
    EXPECT_EQ(queue(75).qos_type, 0);
    EXPECT_EQ(st->qos.buffers, 280u);

    // A failed query cannot be decoded.
    ASSERT_EQ(npsim_fault("get_stream_busy_info", 1, NPSIM_FAULT_STATUS), 0);
    // Stream 9 was deleted above and has to exist again, or the query would be refused with
    // NPC_ERR_NOSTREAM and say nothing about the armed fault.
    ASSERT_EQ(send(npc_mk_create_stream(9)), 0);
    c = npc_mk_get_stream_busy_info(9);
    // A status fault leaves the call itself successful, so the failure shows only in the decoder's
    // -1 and in the error code.
    ASSERT_EQ(npc_call(h, 0, c, nullptr, 0), 0);
    EXPECT_EQ(npc_rd_get_stream_busy_info(c, busy), -1);
    EXPECT_EQ(npc_rd_err(c), NPC_ERR_REFUSED);
    npc_cmdNFreeB(c);
}

TEST_F(NpStream, StateDisplayShowsStreamsAndQueues)
{
    ASSERT_EQ(send(npc_mk_create_stream(1)), 0);
    ASSERT_EQ(send(npc_mk_set_stream_shaping(1, 64000, 8000, 1000000, 8000)), 0);
    ASSERT_EQ(send(npc_mk_create_queue(8, 256, 16384)), 0);
    ASSERT_EQ(send(npc_mk_add_queue(8, 1, 0, 2, 0, 0)), 0);
    char *text = nullptr;
    size_t len = 0;
    // open_memstream allocates the buffer and sets text and len for certain only on a flush or
    // close. That is why the stream is closed before the string is built, and why the buffer is
    // freed here after the copy.
    FILE *f = open_memstream(&text, &len);
    ASSERT_EQ(npsim_dump(f), 0);
    fclose(f);
    std::string s(text, len);
    free(text);
    // The searches look for pieces of the display, spacing included, so a changed column width
    // fails the test. On failure the whole display is printed.
    EXPECT_NE(s.find("streams: 1 (actual rates: 0 commands, 0 entries)"), std::string::npos) << s;
    // The display puts the two rates first and the two bursts after them, while set_stream_shaping
    // takes each rate followed by its burst.
    EXPECT_NE(s.find("       1     1/2        64000    1000000      8000      8000"), std::string::npos) << s;
    EXPECT_NE(s.find("queues: 1 holding 256 frame buffers"), std::string::npos) << s;
    EXPECT_NE(s.find("      8       1/0        256     16384  pq      0      0"), std::string::npos) << s;
}

}  // namespace
