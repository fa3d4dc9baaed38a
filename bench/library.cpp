/*
 * The database work behind the commands, in process: what a sentence costs
 * beyond its process start.
 */
#include "benchmarks.h"
#include "fixture.h"

#include "tarnfdb.h"
#include "tarnfdb_sentence.h"
#include "tarnfdb_test.h"

namespace bench {

namespace {

/* One create and one delete of a vif port; each call opens its own
 * descriptor, as tarnconfig's calls do. */
void create_delete_port(benchmark::State &state)
{
    uint32_t err = 0;
    for (auto _ : state) {
        if (tarnfdb_create_port(kSentencePort, 1, TARNFDB_PT_VIF, &err) != 0 ||
            tarnfdb_delete_port(kSentencePort, &err) != 0) {
            state.SkipWithError(("tarnfdb failed with code " + std::to_string(err)).c_str());
            break;
        }
    }
    set_ops(state, 2);
}

/*
 * The database calls of a create and a delete sentence as tarnconfig makes
 * them, each sentence one database sentence: the port, its sixteen reserved
 * local entries (discard, owned by the system), the stream check and the
 * deletion; each call opens its own descriptor.
 */
void sentence_calls(benchmark::State &state, bool journaled)
{
    tarnfdb_test_set_journaling(journaled);
    uint32_t err = 0;
    for (auto _ : state) {
        tarnfdb_begin_sentence();
        bool ok = tarnfdb_create_port(kSentencePort, 1, TARNFDB_PT_VIF, &err) == 0;
        for (int i = 0; ok && i < TARNFDB_RESERVED_GROUPS; ++i) {
            uint8_t mac[6];
            tarnfdb_reserved_group(mac, i);
            ok = tarnfdb_create_lfil(kSentencePort, mac, TARNFDB_FF_DISCARD, TARNFDB_PERMIT_SYSTEM,
                                     &err) == 0;
        }
        tarnfdb_end_sentence();
        tarnfdb_begin_sentence();
        ok = ok && tarnfdb_check_stream_in_port(kSentencePort, &err) == 0 &&
             tarnfdb_delete_port(kSentencePort, &err) == 0;
        tarnfdb_end_sentence();
        if (!ok) {
            state.SkipWithError(("tarnfdb failed with code " + std::to_string(err)).c_str());
            break;
        }
    }
    tarnfdb_test_set_journaling(1);
    set_ops(state, 2);
}

/* The listing of a full configuration's 74 ports in one buffer. */
void get_all_portinfo(benchmark::State &state)
{
    std::vector<PortSpec> ports = full_ports();
    if (!load(state, ports))
        return;
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(static_cast<int>(ports.size()), sizeof(tarnfdb_portinfo_t));
    for (auto _ : state) {
        tarnfdb_cursor_t cursor{};
        if (!rb || tarnfdb_get_all_portinfo(&cursor, rb) != 0 || rb->filled != ports.size()) {
            state.SkipWithError("tarnfdb_get_all_portinfo did not deliver every port");
            break;
        }
        benchmark::DoNotOptimize(rb->first);
    }
    tarnfdb_free_ropebuf(rb);
    set_ops(state, 1);
    unload(state, ports);
}

} // namespace

void register_library_benchmarks()
{
    configure(benchmark::RegisterBenchmark("lib/create_delete_port", create_delete_port));
    configure(benchmark::RegisterBenchmark("lib/sentence_calls", sentence_calls, true));
    /* The same without the undo journal: the difference is its cost. */
    configure(benchmark::RegisterBenchmark("lib/sentence_calls_unjournaled", sentence_calls, false));
    configure(benchmark::RegisterBenchmark("lib/get_all_portinfo_74", get_all_portinfo));
}

} // namespace bench
