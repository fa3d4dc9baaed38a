/*
 * The rate update of a port with 256 streams (the sharing over the streams
 * in the database and its two NP commands of 128 entries), against the
 * cost of one NP command sent through the NP command library.
 */
#include "benchmarks.h"
#include "fixture.h"

#include "npc.h"
#include "tarnfdb.h"

namespace bench {

namespace {

constexpr int kPort = 1, kStreams = 256;

/* Port 1 on phport 1, shaped to 100 Mbit/s, with 256 streams of 64 kbit/s
 * to 1 Mbit/s; false after stopping the benchmark with an error. */
bool load_streams(benchmark::State &state)
{
    uint32_t err = 0;
    bool ok = tarnfdb_create_port(kPort, 1, TARNFDB_PT_ETHER, &err) == 0 &&
              tarnfdb_set_ph_shaping(1, 100000000, 8000, &err) == 0;
    for (int s = 0; ok && s < kStreams; ++s)
        ok = tarnfdb_create_stream(s, &err) == 0 && tarnfdb_add_stream_to_port(s, kPort, s, &err) == 0 &&
             tarnfdb_set_shaping_in_stream(s, 64000, 8000, 1000000, 8000, &err) == 0;
    if (!ok)
        state.SkipWithError(("loading the streams failed with code " + std::to_string(err)).c_str());
    return ok;
}

void unload_streams()
{
    uint32_t err = 0;
    for (int s = 0; s < kStreams; ++s) {
        tarnfdb_rem_stream_from_port(s, kPort, s, &err);
        tarnfdb_delete_stream(s, &err);
    }
    tarnfdb_set_ph_shaping(1, 0, 0, &err);
    tarnfdb_delete_port(kPort, &err);
}

void rate_update_256(benchmark::State &state)
{
    if (load_streams(state)) {
        uint32_t err = 0;
        for (auto _ : state) {
            if (tarnfdb_stream_shaping_rate_update(kPort, &err) != 0) {
                state.SkipWithError(("the rate update failed with code " + std::to_string(err)).c_str());
                break;
            }
        }
    }
    set_ops(state, 1);
    unload_streams();
}

/* A one-command stream operation on the same database: what every call
 * pays for its own descriptor, the section and one NP command. */
void stream_priority(benchmark::State &state)
{
    if (load_streams(state)) {
        uint32_t err = 0;
        for (auto _ : state) {
            if (tarnfdb_set_stream_priority(0, 3, &err) != 0) {
                state.SkipWithError(("setting the priority failed with code " + std::to_string(err)).c_str());
                break;
            }
        }
    }
    set_ops(state, 1);
    unload_streams();
}

/* One NP command on a handle held open, as the library sends each step. */
void one_np_command(benchmark::State &state)
{
    npc_handle_t *h = npc_init();
    if (!h) {
        state.SkipWithError("npc_init failed");
        return;
    }
    h->channel = 1;
    h->seq = 0;
    for (auto _ : state) {
        npc_cmd_t *c = npc_mk_set_ph_shaping(4, 0, 0);
        bool ok = c && npc_call(h, 0, c, nullptr, 0) == 0 && npc_status(c) == 0;
        npc_cmdNFreeB(c);
        if (!ok) {
            state.SkipWithError("the NP command failed");
            break;
        }
    }
    npc_release(h);
    set_ops(state, 1);
}

} // namespace

void register_stream_benchmarks()
{
    configure(benchmark::RegisterBenchmark("np/one_command", one_np_command));
    configure(benchmark::RegisterBenchmark("lib/rate_update_256_streams", rate_update_256));
    configure(benchmark::RegisterBenchmark("lib/stream_priority", stream_priority));
}

} // namespace bench
