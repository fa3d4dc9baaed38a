/*
 * Brackets each test. SetUp replaces the clock, resets the simulated NP, builds a fresh database
 * and only then opens the descriptor on which the record view rests; TearDown compares database
 * and NP while that descriptor is still open. The text helpers answer "" for no difference, so a
 * failed comparison prints its reason.
 */
#include "fixture.h"

namespace tarn::test {

void DbTest::SetUp()
{
    // Only the pause count starts over; FakeClock::now keeps whatever an earlier test in the same
    // process set.
    FakeClock::paused = 0;
    tarnfdb_test_set_clock(&FakeClock::sleep, &FakeClock::time);
    ASSERT_EQ(npsim_reset(), 0);
    int caps[3] = {200, 64, 2048};
    ASSERT_EQ(tarnfdb_init(caps), 0);
    desc_ = tarnfdb_open_descriptor();
    ASSERT_NE(desc_, nullptr);
    db_ = new tarn::db::Db(tarn::db::view(desc_));
    npsim_trace_clear();
}

void DbTest::TearDown()
{
    EXPECT_EQ(integrity(), "");
    if (!np_may_differ) {
        EXPECT_EQ(np_mismatch(), "");
    }
    delete db_;
    tarnfdb_close_descriptor(desc_);
    tarnfdb_test_set_clock(nullptr, nullptr);
}

std::string DbTest::integrity()
{
    char msg[256];
    int rc = tarnfdb_check_integrity(msg, sizeof msg);
    return rc == 0 ? std::string() : std::string(msg) + " (" + std::to_string(rc) + ")";
}

std::string DbTest::np_mismatch()
{
    std::string first;
    const int n = tarnfdb_compare_np(
        [](const char *line, void *ctx) {
            auto *s = static_cast<std::string *>(ctx);
            // Keeps the first line only; the returned count still tells of the others.
            if (s->empty())
                *s = line;
        },
        &first);
    return n == 0 ? std::string() : first + " (" + std::to_string(n) + ")";
}

std::vector<std::string> DbTest::trace()
{
    std::vector<std::string> out;
    char buf[NPSIM_TRACE_TEXT];
    for (uint32_t i = 0, n = npsim_trace_count(); i < n; i++)
        if (npsim_trace_get(i, buf, sizeof buf) == 0)
            out.emplace_back(buf);
    return out;
}

} // namespace tarn::test
