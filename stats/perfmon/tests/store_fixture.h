// A maintenance store laid out as perfmond creates it, for the client's
// tests: counters registered and samples written straight into it.
#pragma once

#include <cstring>

#include <gtest/gtest.h>

#include "layout.h"
#include "store.h"

namespace perfmon_test {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        perfmond::CreateError err{};
        ASSERT_TRUE(store.create(err)) << err.segment << " " << err.err;
    }
    void TearDown() override { drop(); }
    void drop()
    {
        store.remove([](const char *, int, void *) {}, nullptr);
    }

    // Registers a counter in `slot` of mtype m, in the directory.
    void reg(int m, unsigned slot, const char *g, const char *s, const char *i, int16_t rate = 0)
    {
        smtnce_counter_t &c = store.table(m)[slot];
        memset(&c, 0, sizeof c);
        c.flags = SMTNCE_DEF_INUSE;
        c.rate = rate;
        perfmon::copy_name(c.group, sizeof c.group, g);
        perfmon::copy_name(c.statistic, sizeof c.statistic, s);
        perfmon::copy_name(c.index, sizeof c.index, i);
    }
    // Writes a sample of `slot` at ring position `pos`; the ring entry gets
    // `seqno`.
    void put(int m, unsigned pos, unsigned slot, uint32_t sec, uint32_t ms, uint32_t high, uint32_t low,
             uint16_t flags = SMTNCE_SAMPLE_VALID, uint32_t seqno = 1)
    {
        smtnce_sample_t *x = store.sample(m, pos, slot);
        *x = smtnce_sample_t{sec, ms, low, high, flags, 0};
        store.ring(m, pos)->seqno = seqno;
    }
    // Sets the ring's current position and count.
    void ring(int m, unsigned current, unsigned count)
    {
        store.header(m)->current = static_cast<uint16_t>(current);
        store.header(m)->count = count;
    }

    perfmond::Store store;
};

inline mainte_query_t query(const char *g, const char *s, const char *i, uint32_t raw = 0)
{
    mainte_query_t q;
    memset(&q, 0, sizeof q);
    perfmon::copy_name(q.group, sizeof q.group, g);
    perfmon::copy_name(q.statistic, sizeof q.statistic, s);
    perfmon::copy_name(q.index, sizeof q.index, i);
    q.raw = raw;
    return q;
}

}  // namespace perfmon_test
