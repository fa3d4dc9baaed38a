// Sharing a phport's rate over its port's streams, and the chunking of the
// actual-rate entries.

#include <gtest/gtest.h>

#include <vector>

#include "blocks/rate_share.h"

namespace tarn::db {
namespace {

// The excess is max less min in unsigned arithmetic, so max must not be below min.
struct S {
    uint32_t min, max;
};

std::vector<ActualRate> share(uint32_t budget, std::vector<S> streams)
{
    // All streams are added before the first rate is asked for, since each share depends on the
    // sums of the minimums and of the excesses.
    RateShare r(budget);
    for (const S &s : streams)
        r.add(s.min, s.max - s.min);
    std::vector<ActualRate> out;
    for (const S &s : streams)
        out.push_back(r.of(s.min, s.max, s.max - s.min));
    return out;
}

TEST(RateShare, SharesTheSpareInProportionToTheExcess)
{
    // With a budget of 50000000 the minimums leave 20000000 spare for excesses of 50000000 and
    // 20000000. The first stream gets 10000000 + 20000000 * 5 / 7 = 24285714, the second 25714285;
    // fractions are dropped, so one unit of the budget stays unused.
    const std::vector<S> two = {{10000000, 60000000}, {20000000, 40000000}};
    struct Row {
        const char *what;
        uint32_t budget;
        std::vector<S> streams;
        std::vector<uint32_t> rates;
    } rows[] = {
        {"spare equals the excess", 100000000, two, {60000000, 40000000}},
        {"spare below the excess", 50000000, two, {24285714, 25714285}},
        {"spare above the excess", 200000000, two, {60000000, 40000000}},
        {"minimums above the budget", 20000000, two, {60000000, 40000000}},
        {"minimums equal the budget", 30000000, two, {10000000, 20000000}},
        {"not shaped", 0, two, {10000000, 20000000}},
        {"no excess", 50000000, {{5000000, 5000000}, {7000000, 7000000}}, {5000000, 7000000}},
        // The products need 64 bits: 4e9 spare times 4e9 excess.
        {"large rates", 4000000000u, {{0, 4000000000u}, {0, 4000000000u}}, {2000000000u, 2000000000u}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        auto got = share(r.budget, r.streams);
        ASSERT_EQ(got.size(), r.rates.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].rate, r.rates[i]) << i;
            EXPECT_EQ(got[i].headroom, r.streams[i].max - r.rates[i]) << i;
        }
    }
}

TEST(RateShare, EntriesGoInChunksOfAtMost128)
{
    // Each pair is first index and count: 130 entries go as 128 from 0 and 2 from 128, and no
    // entries means no call.
    struct Row {
        uint32_t n;
        std::vector<std::pair<uint32_t, uint32_t>> chunks;
    } rows[] = {
        {0, {}}, {1, {{0, 1}}}, {128, {{0, 128}}}, {130, {{0, 128}, {128, 2}}}, {256, {{0, 128}, {128, 128}}},
    };
    for (const Row &r : rows) {
        std::vector<std::pair<uint32_t, uint32_t>> sent;
        EXPECT_EQ(send_in_chunks(r.n, [&](uint32_t f, uint32_t c) { sent.emplace_back(f, c); return 0; }), 0);
        EXPECT_EQ(sent, r.chunks) << r.n;
    }
    // The first failing chunk ends the sending with its answer.
    int calls = 0;
    // 300 entries would take three chunks; the -1 for the second keeps the third from being sent.
    EXPECT_EQ(send_in_chunks(300, [&](uint32_t, uint32_t) { return ++calls == 2 ? -1 : 0; }), -1);
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace tarn::db
