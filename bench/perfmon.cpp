/*
 * Statistics maintenance, in process: one sampling pass of perfmond over
 * every counter slot registered, against the bulk NP reads it makes; and
 * one 64-bit value query of libperfmon against one semaphore P and V pair.
 */
#include "benchmarks.h"
#include "fixture.h"

#include <sys/sem.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "daemon.h"
#include "layout.h"
#include "tarnfdb_vlan.h"

namespace bench {

namespace {

// The portvlan indexes run from bench0 to bench63: 64 VLANs on 4 ports, in and out, make 512
// counters.
constexpr int kVlans = 64;

/* A daemon's state with its store, and every slot of every type registered:
 * Ethernet ports 1-4, 64 VLANs on ports 1-4, 4 ports x 8 classify classes,
 * 64 streams x 8 classes; the rate types follow their value types. */
struct Pass {
    perfmond::Daemon *d = nullptr;
    // Only value types have packs. Entry 0 stays empty, since types count from 1.
    std::vector<std::vector<ms_gsp_item_t>> packs[SMTNCE_OV2CLASS + 1];  // by mtype

    // On failure the error is already set on `state`, and the caller only has to return; the
    // destructor releases whatever was made up to then.
    bool set_up(benchmark::State &state)
    {
        d = static_cast<perfmond::Daemon *>(calloc(1, sizeof *d));
        d->vlan_desc = LIBMOSSSTAT_NO_DESC;
        // The zeroed memory would otherwise name descriptor 0, which is a valid one.
        d->listen_fd = d->conn_fd = -1;
        perfmond::CreateError err{};
        if (!perfmond::make_types(*d) || !d->store.create(err)) {
            state.SkipWithError("cannot create the maintenance store");
            return false;
        }
        for (int v = 0; v < kVlans; ++v) {
            char name[16];
            snprintf(name, sizeof name, "bench%d", v);
            int vid = 100 + v;
            uint32_t e = 0;
            // The destructor leaves the VLANs in place, so a later Pass asks for the same names
            // and identifiers again. A failure that brings an error code is let through; one
            // without a code ends the benchmark.
            if (tarnfdb_create_vlan(name, &vid, &e) != 0 && e == 0) {
                state.SkipWithError("cannot create the VLANs");
                return false;
            }
        }
        for (int m = 1; m <= SMTNCE_MTYPES; ++m) {
            perfmond::TypeRecord &t = d->types[m - 1];
            // Folds a rate type onto its value type, so that both get the same groups and indexes:
            // SMTNCE_RATE_OFFSET + 3 is named like type 3.
            const int vm = m > SMTNCE_RATE_OFFSET ? m - SMTNCE_RATE_OFFSET : m;
            for (unsigned i = 0; i < t.slots; ++i) {
                smtnce_counter_t &c = t.counters[i];
                c.flags = SMTNCE_DEF_INUSE;
                const bool in = i % 2 == 0;
                const bool rate = m > SMTNCE_RATE_OFFSET;
                // For types 1 to 3, slots 2k and 2k+1 are the in and out counters of one object.
                // In type 3, slots 10 and 11 both have k = 5 and so the index "2:bench1".
                const unsigned k = i / 2;
                switch (vm) {
                case 1: snprintf(c.group, sizeof c.group, "ether"); snprintf(c.index, sizeof c.index, "%u", k + 1); break;
                case 2: snprintf(c.group, sizeof c.group, "ether"); snprintf(c.index, sizeof c.index, "%u", k + 3); break;
                case 3:
                    snprintf(c.group, sizeof c.group, "portvlan");
                    snprintf(c.index, sizeof c.index, "%u:bench%u", k % 4 + 1, k / 4);
                    break;
                case 4:
                    snprintf(c.group, sizeof c.group, "classify");
                    snprintf(c.index, sizeof c.index, "%u/%u", i / 8 + 1, i % 8);
                    break;
                case 5:
                    snprintf(c.group, sizeof c.group, "class");
                    // Slot 300 becomes "3/6/4": 300 / 128 + 1 = 3, 37 % 16 + 1 = 6, 300 % 8 = 4.
                    snprintf(c.index, sizeof c.index, "%u/%u/%u", i / 128 + 1, i / 8 % 16 + 1, i % 8);
                    break;
                }
                const bool pairs = vm <= 3;
                snprintf(c.statistic, sizeof c.statistic, "%s%s", pairs ? (in ? "in" : "out") : vm == 4 ? "in" : "out",
                         rate ? "rate" : "octets");
            }
        }
        // The packs a pass sends, as the daemon builds them: one item for
        // each in/out pair, 128 at most a pack.
        for (int m = 1; m <= SMTNCE_OV2CLASS; ++m) {
            std::vector<ms_gsp_item_t> items;
            const unsigned slots = d->types[m - 1].slots;
            for (unsigned i = 0; i < slots; ++i) {
                // The in and out counters share one item, so the odd slot adds none.
                if (m <= 3 && i % 2)
                    continue;
                const unsigned k = m <= 3 ? i / 2 : i;
                ms_gsp_item_t it = {};
                switch (m) {
                case 1: it.b[0] = static_cast<uint8_t>(k + 1); break;
                case 2: it.b[0] = static_cast<uint8_t>(k + 3); break;
                // The identifier has to match the VLANs created above, where bench1 is 101: slot
                // 10 gives VLAN 101 and port 2.
                case 3: it = ms_gsp_item(static_cast<uint16_t>(100 + k / 4), static_cast<uint8_t>(k % 4 + 1), 0); break;
                case 4: it.b[0] = static_cast<uint8_t>(i / 8 + 1); it.b[1] = static_cast<uint8_t>(i % 8); break;
                // The first two numbers are in the opposite order to the index text: slot 300,
                // "3/6/4", is ms_gsp_item(6, 3, 4).
                case 5: it = ms_gsp_item(static_cast<uint16_t>(i / 8 % 16 + 1), static_cast<uint8_t>(i / 128 + 1), static_cast<uint8_t>(i % 8)); break;
                }
                items.push_back(it);
                // A full pack is copied away and the list started again; 512 class slots make four
                // packs of 128.
                if (items.size() == perfmond::kPackItems) {
                    packs[m].push_back(items);
                    items.clear();
                }
            }
            // Holds the remainder; when the items divide evenly there is none, and no empty pack
            // is added.
            if (!items.empty())
                packs[m].push_back(items);
        }
        return true;
    }

    size_t pack_count() const
    {
        size_t n = 0;
        for (const auto &p : packs)
            n += p.size();
        return n;
    }

    ~Pass()
    {
        // Null when set_up() never ran. The steps below all read through `d`, so it is freed last,
        // with free() because it came from calloc().
        if (!d)
            return;
        libmossstat_vlan_close_desc(d->vlan_desc);
        d->store.remove([](const char *, int, void *) {}, nullptr);
        for (perfmond::TypeRecord &t : d->types)
            free(t.counters);
        free(d);
    }
};

/* One sampling of all ten types, with every slot registered. */
void sampling_pass(benchmark::State &state)
{
    Pass p;
    if (!p.set_up(state))
        return;
    // The set-up stays outside the loop. One operation is one whole pass, as in pass_bulk_reads,
    // so the two times can be divided directly.
    for (auto _ : state) {
        for (int m = 1; m <= SMTNCE_MTYPES; ++m)
            perfmond::sample_type(*p.d, m);
        perfmond::publish(*p.d, false);
    }
    set_ops(state, 1);
}

/* The bulk reads that one pass makes, alone: the same packs of items. */
void pass_bulk_reads(benchmark::State &state)
{
    Pass p;
    if (!p.set_up(state))
        return;
    // Both tables are indexed by mtype, with a placeholder at 0; they must stay in step with the
    // item layouts in set_up().
    static constexpr int kKind[] = {0, MS_GSP_ETHER, MS_GSP_ETHER, MS_GSP_PORTVLAN, MS_GSP_CLASSIFY, MS_GSP_CLASS};
    static constexpr int kType[] = {0, MS_GSP_INOUT, MS_GSP_INOUT, MS_GSP_INOUT, MS_GSP_IN, MS_GSP_OUT};
    // Two values an item, because an MS_GSP_INOUT request asks for both directions.
    uint32_t values[2 * perfmond::kPackItems];
    uint8_t failures[perfmond::kPackItems];
    for (auto _ : state) {
        for (int m = 1; m <= SMTNCE_OV2CLASS; ++m) {
            for (const auto &items : p.packs[m]) {
                ms_gsp_request_t req = {static_cast<uint16_t>(items.size()), static_cast<uint16_t>(kType[m]),
                                        items.data()};
                ms_gsp_reply_t rep = {0, 0, values, failures};
                if (libmossstat_gsp_octets_multi(static_cast<uint16_t>(kKind[m]), &req, &rep) != 0) {
                    state.SkipWithError("a bulk read failed");
                    return;
                }
            }
        }
    }
    state.counters["packs"] = static_cast<double>(p.pack_count());
    set_ops(state, 1);
}

/* A store whose OV2CLASS table is full, the counter asked for in its last
 * slot: the longest look-up there is. */
struct QueryStore {
    perfmond::Store store;
    bool ok = false;
    QueryStore()
    {
        perfmond::CreateError err{};
        ok = store.create(err);
        if (!ok)
            return;
        // Group and statistic are the same in all slots, so only the index tells them apart. The
        // last slot, 511, gets "4/16/7", which is what get_mainte_val() asks for.
        for (unsigned i = 0; i < 512; ++i) {
            smtnce_counter_t &c = store.table(SMTNCE_OV2CLASS)[i];
            c.flags = SMTNCE_DEF_INUSE;
            snprintf(c.group, sizeof c.group, "class");
            snprintf(c.statistic, sizeof c.statistic, "outoctets");
            snprintf(c.index, sizeof c.index, "%u/%u/%u", i / 128 + 1, i / 8 % 16 + 1, i % 8);
        }
    }
    ~QueryStore() { store.remove([](const char *, int, void *) {}, nullptr); }
};

void get_mainte_val(benchmark::State &state)
{
    QueryStore s;
    if (!s.ok) {
        state.SkipWithError("cannot create the maintenance store");
        return;
    }
    mainte_query_t q;
    memset(&q, 0, sizeof q);
    snprintf(q.group, sizeof q.group, "class");
    snprintf(q.statistic, sizeof q.statistic, "outoctets");
    snprintf(q.index, sizeof q.index, "4/16/7");
    for (auto _ : state) {
        // The same struct goes in by address each time, so this field is set afresh before the
        // call.
        q.raw = 5;
        if (libsmtnce_get_mainteVal(&q) != 0) {
            state.SkipWithError("libsmtnce_get_mainteVal failed");
            // SkipWithError() does not leave a range-based loop by itself.
            break;
        }
    }
    set_ops(state, 1);
}

/* One P and V pair on a segment's semaphore, as libperfmon takes them. */
void sem_pair(benchmark::State &state)
{
    QueryStore s;
    if (!s.ok) {
        state.SkipWithError("cannot create the maintenance store");
        return;
    }
    // seg() counts from 0, whereas table() takes the mtype, which counts from 1.
    const int semid = s.store.seg(SMTNCE_OV2CLASS - 1).semid;
    for (auto _ : state) {
        // With SEM_UNDO on both, the V cancels the adjustment the P recorded for process exit. On
        // the P alone, that adjustment would grow by one each round until semop() failed.
        struct sembuf p = {0, -1, SEM_UNDO}, v = {0, 1, SEM_UNDO};
        semop(semid, &p, 1);
        semop(semid, &v, 1);
    }
    set_ops(state, 1);
}

} // namespace

// bench/main.cpp divides the first by the second and the third by the fourth, finding them by
// these names.
void register_perfmon_benchmarks()
{
    configure(benchmark::RegisterBenchmark("perfmon/sampling_pass_2128", sampling_pass));
    configure(benchmark::RegisterBenchmark("perfmon/pass_bulk_reads", pass_bulk_reads));
    configure(benchmark::RegisterBenchmark("perfmon/get_mainteVal", get_mainte_val));
    configure(benchmark::RegisterBenchmark("perfmon/sem_pair", sem_pair));
}

} // namespace bench
