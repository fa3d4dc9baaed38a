/*
 * Learning, aging and clearing in process, on a descriptor held as the
 * daemons hold theirs, with the baselines they are bound by: the two
 * critical sections taken and given back once each plus one NP add (a
 * learn indication), one NP query (an aging pass, per entry).
 */
#include "benchmarks.h"
#include "fixture.h"

#include "nplearn.h"
#include "npc.h"
#include "tarnfdb.h"
#include "tarnfdb_test.h"

#include <cstring>
#include <string>
#include <sys/sem.h>

namespace bench {

namespace {

constexpr int kPort = 160;          /* a vif port made to learn */
constexpr int kVid = 100;
constexpr uint32_t kEntries = 2048; /* the FDB capacity tarninit gives */

/* The library's clock during a benchmark: a second counter the benchmark
 * moves, and pauses that do not wait. */
uint32_t g_now = 1000000;
uint32_t bench_now() { return g_now; }
void no_pause(unsigned) {}

/* The MAC address of station i. */
void station(uint32_t i, uint8_t mac[6])
{
    const uint8_t m[6] = {0x02, 0xBE, 0x00, uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
    memcpy(mac, m, 6);
}

/* A port that learns, alone in VLAN 100, and a descriptor; torn down again
 * by the destructor so that the other benchmarks find the database as
 * tarninit left it. */
class LearningBridge {
public:
    explicit LearningBridge(benchmark::State &state) : state_(state)
    {
        tarnfdb_test_set_clock(no_pause, bench_now);
        uint32_t err = 0;
        int vid = kVid;
        tarnfdb_portpart_t part{};
        part.p_flag = TARNFDB_PF_LEARN;
        ok_ = tarnfdb_create_port(kPort, 0, TARNFDB_PT_VIF, &err) == 0 &&
              tarnfdb_enable_port(kPort, &err) == 0 &&
              tarnfdb_set_param_to_port(kPort, &part, 0, 0, TARNFDB_SP_MODE, TARNFDB_PF_LEARN, &err) == 0 &&
              tarnfdb_create_vlan("benchfdb", &vid, &err) == 0 &&
              tarnfdb_add_port_to_vlan(kVid, kPort, 0, 0x8100, 0, 0, &err) == 0 &&
              (desc_ = tarnfdb_open_descriptor()) != nullptr;
        if (!ok_)
            state.SkipWithError(("setting up the learning port failed, code " + std::to_string(err)).c_str());
    }
    ~LearningBridge()
    {
        uint32_t err = 0;
        tarnfdb_clear_fdb();
        tarnfdb_rem_port_from_vlan(kVid, kPort, &err);
        tarnfdb_delete_vlan(kVid, &err);
        tarnfdb_delete_port(kPort, &err);
        tarnfdb_close_descriptor(desc_);
        tarnfdb_test_set_clock(nullptr, nullptr);
    }
    bool ok() const { return ok_; }
    tarnfdb_desc_t *desc() const { return desc_; }

    /* One indication for station i on the port: 0 when handled. */
    int learn(uint32_t i)
    {
        uint8_t head[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        station(i, head + 6);
        head[12] = 0x08;
        npc_learn_ind_t ind;
        npc_learn_fill(&ind, kPort, kPort - 90, 0, -1);
        return tarnfdb_add_dfil_by_learn_ind(desc_, head, &ind);
    }
    /* Learns stations 0 .. n-1. */
    bool fill(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++)
            if (learn(i) != 0) {
                state_.SkipWithError("learning to fill the table failed");
                return false;
            }
        return true;
    }

private:
    benchmark::State &state_;
    tarnfdb_desc_t *desc_ = nullptr;
    bool ok_ = false;
};

/* One learn indication of a new station; the table is emptied, untimed,
 * before it fills. */
void learn_indication(benchmark::State &state)
{
    LearningBridge bridge(state);
    uint32_t next = 0;
    for (auto _ : state) {
        if (!bridge.ok())
            break;
        if (next == kEntries) {
            state.PauseTiming();
            tarnfdb_clear_fdb_vlan(kVid);
            next = 0;
            state.ResumeTiming();
        }
        if (bridge.learn(next++) != 0) {
            state.SkipWithError("a learn indication was not handled");
            break;
        }
    }
    set_ops(state, 1);
}

/* The floor of a learn indication: both critical sections taken and given
 * back (SEM_UNDO, uncontended) and one NP add, of a new address each time. */
void locks_and_np_add(benchmark::State &state)
{
    const int cfg = semget(TARNFDB_CONFIG_KEY, 1, 0), fdb = semget(TARNFDB_FDB_KEY, 1, 0);
    npc_handle_t *np = npc_init();
    if (cfg < 0 || fdb < 0 || !np) {
        state.SkipWithError("the database semaphores or the NP cannot be had");
        if (np)
            npc_release(np);
        return;
    }
    sembuf take{0, -1, SEM_UNDO}, give{0, 1, SEM_UNDO};
    npc_fdb_add_req_t req{0, 1, kVid, {}, 70, 0, 0, 70};
    uint32_t next = 0;
    for (auto _ : state) {
        if (next == kEntries) {
            state.PauseTiming();
            for (uint32_t i = 0; i < next; i++) {
                station(i, req.mac);
                npc_cmd_t *c = npc_mk_removeFDB(kVid, req.mac);
                npc_call(np, 0, c, nullptr, 0);
                npc_cmdNFreeB(c);
            }
            next = 0;
            state.ResumeTiming();
        }
        semop(cfg, &take, 1);
        semop(fdb, &take, 1);
        station(next, req.mac);
        req.entry = 44 * next++;
        npc_cmd_t *c = npc_mk_addFDB(&req);
        if (npc_call(np, 0, c, nullptr, 0) != 0 || npc_status(c) != 0)
            state.SkipWithError("the NP refused an add");
        npc_cmdNFreeB(c);
        semop(fdb, &give, 1);
        semop(cfg, &give, 1);
    }
    for (uint32_t i = 0; i < next; i++) {
        station(i, req.mac);
        npc_cmd_t *c = npc_mk_removeFDB(kVid, req.mac);
        npc_call(np, 0, c, nullptr, 0);
        npc_cmdNFreeB(c);
    }
    npc_release(np);
    set_ops(state, 1);
}

/* One NP query of an entry the NP holds: the unit an aging pass is bound by. */
void np_find(benchmark::State &state)
{
    LearningBridge bridge(state);
    npc_handle_t *np = npc_init();
    if (!bridge.ok() || !np || !bridge.fill(1)) {
        if (np)
            npc_release(np);
        return;
    }
    uint8_t mac[6];
    station(0, mac);
    uint32_t out[6];
    for (auto _ : state) {
        npc_cmd_t *c = npc_mk_findFDB(kVid, mac);
        if (npc_call(np, 0, c, nullptr, 0) != 0 || npc_rd_findFDB(c, out) != 0 || out[0] != 0)
            state.SkipWithError("the NP did not find the entry");
        npc_cmdNFreeB(c);
    }
    npc_release(np);
    set_ops(state, 1);
}

/* An aging pass over a full table of stations that all keep sending: each
 * entry is past its aging time, asked about and restamped. */
void aging_pass(benchmark::State &state)
{
    LearningBridge bridge(state);
    if (!bridge.ok() || !bridge.fill(kEntries))
        return;
    for (auto _ : state) {
        g_now += 1000; /* every entry past the ports' 300 s again */
        tarnfdb_do_aging(bridge.desc());
    }
    set_ops(state, kEntries);
}

/* delete dfdbentry all in all over a full table, without the one-second
 * pauses; the table is filled again, untimed, before each run. */
void clear_full_table(benchmark::State &state)
{
    LearningBridge bridge(state);
    if (!bridge.ok())
        return;
    for (auto _ : state) {
        state.PauseTiming();
        const bool filled = bridge.fill(kEntries);
        state.ResumeTiming();
        if (!filled)
            break;
        tarnfdb_clear_fdb();
    }
    set_ops(state, kEntries);
}

} // namespace

void register_fdb_benchmarks()
{
    configure(benchmark::RegisterBenchmark("fdb/learn_indication", learn_indication));
    configure(benchmark::RegisterBenchmark("fdb/two_lock_pairs_and_np_add", locks_and_np_add));
    configure(benchmark::RegisterBenchmark("fdb/np_find", np_find));
    configure(benchmark::RegisterBenchmark("fdb/aging_pass_2048", aging_pass));
    configure(benchmark::RegisterBenchmark("fdb/clear_all_2048", clear_full_table));
}

} // namespace bench
