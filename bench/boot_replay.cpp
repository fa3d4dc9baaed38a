/*
 * The boot of a large configuration: the dump of a configuration of every
 * family (ports, shaping, protocol groups, VLANs and their members, static
 * entries, streams and queues, classify profiles and their bindings,
 * mirrors; a few thousand lines) replayed through tarnconfig, one process
 * per line as the front end does at boot, against /bin/true given the same
 * lines right after each (the pairs share whatever load the machine has). The replay runs into an empty database, and into a full one whose
 * VLAN and forwarding tables hold as much again beforehand.
 *
 * The configuration is built through the library, dumped with `tarndump
 * all`, and each repetition starts from a fresh database (untimed).
 *
 * The boot replays a saved configuration through the batch form, one
 * `tarnconfig -f FILE` for the whole dump: timed the same way, into an
 * empty and into a full database, against the replay of one process per
 * sentence.
 */
#include "benchmarks.h"
#include "fixture.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/shm.h>

#include "npsim.h"
#include "tarnfdb.h"
#include "tarnfdb_classify.h"
#include "tarnfdb_vlan.h"

namespace bench {

namespace {

/* Room for the configuration and for as much again: the NP holds 256 VLANs
 * and 8192 forwarding entries. */
int kCaps[3] = {200, 250, 8000};

constexpr int kVlans = 120;      /* VLANs of the configuration, vid 100 on */
constexpr int kEntries = 12;     /* static entries in each, and two local ones on each virtual port */
constexpr int kFillVlans = 120;  /* VLANs of the full database, vid 2000 on */
constexpr int kFillEntries = 40; /* discarding entries in each */

constexpr uint32_t kDiscard = 0x4; /* an entry that drops what it matches */

constexpr int si(int port, int stream) { return 256 * (port - 1) + (stream - 1); }
constexpr int qi(int port, int stream, int cls) { return 8 * si(port, stream) + cls; }

bool ok(int rc, const char *what, benchmark::State &state)
{
    if (rc != 0)
        state.SkipWithError(what);
    return rc == 0;
}

/* Removes the database's segments and its journal, so that a database of
 * other capacities can take their keys. */
void remove_database()
{
    for (key_t key : {TARNFDB_CONFIG_KEY, TARNFDB_FDB_KEY, TARNFDB_JOURNAL_KEY}) {
        const int id = shmget(key, 0, 0);
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }
}

bool fresh(benchmark::State &state)
{
    remove_database();
    return ok(npsim_reset(), "npsim_reset", state) && ok(tarnfdb_init(kCaps), "tarnfdb_init", state);
}

/* The other benchmarks start from the empty database tarninit makes. */
void restore()
{
    remove_database();
    npsim_reset();
    run(Command({bin_dir() + "/tarninit"}));
}

/* The configuration whose dump is replayed. */
bool build(benchmark::State &state)
{
    uint32_t err = 0;
    for (const PortSpec &p : full_ports())
        if (!ok(tarnfdb_create_port(p.port, p.npport, strcmp(p.type, "ether") == 0 ? TARNFDB_PT_ETHER
                                                                                    : TARNFDB_PT_VIF,
                                    &err),
                "create port", state))
            return false;
    for (int ph = 1; ph <= 4; ph++)
        tarnfdb_set_ph_shaping(ph, 100000000, 16000, &err);
    for (int port = 101; port <= 164; port++)
        for (int e = 0; e < 2; e++) {
            const uint8_t mac[6] = {0x02, 2, 0, uint8_t(port), uint8_t(e), 1};
            tarnfdb_create_lfil(port, mac, kDiscard, 0, &err);
        }
    for (int g = 1; g <= 4; g++) {
        tarnfdb_create_protgroup(g, &err);
        tarnfdb_add_prot_to_group(0x0800 + g, g, &err);
        tarnfdb_add_prot_to_group(0x8600 + g, g, &err);
    }
    for (int i = 0; i < kVlans; i++) {
        int vid = 100 + i;
        char name[32];
        snprintf(name, sizeof name, "v%d", vid);
        if (!ok(tarnfdb_create_vlan(name, &vid, &err), "create vlan", state))
            return false;
        /* Every Ethernet port and one virtual port (a VLAN holds one) */
        for (int port = 1; port <= 4; port++)
            tarnfdb_add_port_to_vlan(vid, port, 1, 0x8100, 0, 0, &err);
        tarnfdb_add_port_to_vlan(vid, 101 + i % 64, 1, 0x8100, 0, 0, &err);
        for (int e = 0; e < kEntries; e++) {
            const uint8_t mac[6] = {0x02, 0, 0, uint8_t(i), uint8_t(e), 1};
            tarnfdb_create_sfil(vid, mac, 1 + e % 4, 0, 0, &err);
        }
    }
    for (int port = 1; port <= 4; port++)
        for (int s = 1; s <= 8; s++) {
            tarnfdb_create_stream(si(port, s), &err);
            tarnfdb_add_stream_to_port(si(port, s), port, s - 1, &err);
            tarnfdb_set_qostype_in_stream(si(port, s), 1, 2048, 64, &err);
            tarnfdb_set_shaping_in_stream(si(port, s), 1000000, 8000, 5000000, 8000, &err);
            for (int c = 0; c < 8; c++) {
                tarnfdb_create_queue(qi(port, s, c), 2, 4096, &err);
                tarnfdb_add_queue_to_stream(qi(port, s, c), si(port, s), c, 1, c, 1, &err);
            }
        }
    for (int n = 1; n <= 16; n++) {
        tarnfdb_create_classify_profile(n, &err);
        for (int l = 0; l < 4; l++) {
            tarnfdb_clsline_t line{};
            line.stream = uint16_t(l + 1);
            tarnfdb_add_classify_action_to_profile(n, 0, &line, &err);
        }
        const uint32_t ext[4] = {};
        tarnfdb_add_classify_profile_to_pv(n, 101 + (n - 1) * 4 % 64, 100 + n - 1, ext, &err);
    }
    for (int m = 1; m <= 2; m++) {
        tarnfdb_create_mirror(m, &err);
        tarnfdb_set_mirror_source(m, TARNFDB_MS_PORT_IN, m, 0, &err);
        tarnfdb_set_mirror_dest(m, 3, &err);
        tarnfdb_enable_mirror(m, &err);
    }
    return true;
}

/* What makes the database full before the replay: other VLANs with
 * discarding static entries (which need no port). */
bool fill(benchmark::State &state)
{
    uint32_t err = 0;
    for (int i = 0; i < kFillVlans; i++) {
        int vid = 2000 + i;
        char name[32];
        snprintf(name, sizeof name, "f%d", vid);
        if (!ok(tarnfdb_create_vlan(name, &vid, &err), "create a filling vlan", state))
            return false;
        for (int e = 0; e < kFillEntries; e++) {
            const uint8_t mac[6] = {0x02, 1, 0, uint8_t(i), uint8_t(e), 1};
            tarnfdb_create_sfil(vid, mac, 0, kDiscard, 0, &err);
        }
    }
    return true;
}

/* Undoes the XML escapes of the dump. */
std::string unescape(std::string s)
{
    static const struct {
        const char *from, *to;
    } kEscapes[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto &e : kEscapes)
        for (size_t at = 0; (at = s.find(e.from, at)) != std::string::npos; at += strlen(e.to))
            s.replace(at, strlen(e.from), e.to);
    return s;
}

/* The dump's sentences as commands, once per run of the program. */
const std::vector<Command> &dump(benchmark::State &state)
{
    static std::vector<Command> sentences;
    if (!sentences.empty() || !fresh(state) || !build(state))
        return sentences;
    std::string out;
    if (run_capture(Command({bin_dir() + "/tarndump", "all"}), out) != 0) {
        state.SkipWithError("tarndump all failed");
        return sentences;
    }
    const std::string open = "<command>tarnconfig ", close = "</command>";
    for (size_t at = 0; (at = out.find(open, at)) != std::string::npos;) {
        at += open.size();
        const size_t end = out.find(close, at);
        std::vector<std::string> words;
        const std::string line = unescape(out.substr(at, end - at));
        for (size_t w = 0; w < line.size();) {
            const size_t blank = std::min(line.find(' ', w), line.size());
            if (blank > w)
                words.push_back(line.substr(w, blank - w));
            w = blank + 1;
        }
        sentences.push_back(tarnconfig(words));
        at = end;
    }
    return sentences;
}

/* Each sentence is run by tarnconfig and then, with the same words, by
 * /bin/true, so that both meet the same load of the machine. The time is
 * tarnconfig's; the counter "baseline" holds /bin/true's. */
void replay(benchmark::State &state, bool full)
{
    OneCpu pin;
    const std::vector<Command> &sentences = dump(state);
    if (sentences.empty()) {
        if (!state.error_occurred())
            state.SkipWithError("the dump holds no sentences");
        return;
    }
    std::vector<Command> baseline;
    for (const Command &c : sentences)
        baseline.push_back(c.as(true_path()));
    double baseline_seconds = 0;
    for (auto _ : state) {
        if (!fresh(state) || (full && !fill(state)))
            break;
        double own = 0;
        for (size_t i = 0; i < sentences.size() && !state.error_occurred(); i++) {
            int status, baseline_status;
            own += run_timed(sentences[i], status);
            baseline_seconds += run_timed(baseline[i], baseline_status);
            if (status != 0 || baseline_status != 0)
                state.SkipWithError((sentences[i].words[0] + " failed").c_str());
        }
        state.SetIterationTime(own);
    }
    set_ops(state, sentences.size());
    state.counters["baseline"] = benchmark::Counter(baseline_seconds, benchmark::Counter::kAvgIterations);
    restore();
}

/* The dump's sentences as the file a boot replays. */
const std::string &dump_file(benchmark::State &state)
{
    static std::string path;
    if (!path.empty())
        return path;
    const std::vector<Command> &sentences = dump(state);
    if (sentences.empty())
        return path;
    const std::string name = "/tmp/bench-boot-replay.tarn";
    FILE *f = fopen(name.c_str(), "w");
    if (!f) {
        state.SkipWithError("cannot write the replay file");
        return path;
    }
    for (const Command &c : sentences) {
        for (size_t w = 1; w < c.words.size(); w++)
            fprintf(f, "%s%s", w > 1 ? " " : "", c.words[w].c_str());
        fputc('\n', f);
    }
    if (fclose(f) == 0)
        path = name;
    return path;
}

/* The whole dump through one run of the batch form; the time is per
 * sentence, as the replay of one process per sentence counts it. */
void replay_batch(benchmark::State &state, bool full)
{
    OneCpu pin;
    const std::vector<Command> &sentences = dump(state);
    const std::string &file = dump_file(state);
    if (sentences.empty() || file.empty()) {
        if (!state.error_occurred())
            state.SkipWithError("the dump holds no sentences");
        return;
    }
    const Command batch({bin_dir() + "/tarnconfig", "-f", file});
    for (auto _ : state) {
        if (!fresh(state) || (full && !fill(state)))
            break;
        int status;
        state.SetIterationTime(run_timed(batch, status));
        if (status != 0)
            state.SkipWithError("tarnconfig -f failed");
    }
    set_ops(state, sentences.size());
    restore();
}

/* Every sentence of the dump answers OK when replayed into an empty
 * database; checked once, outside any timing. */
void replay_checked(benchmark::State &state)
{
    const std::vector<Command> &sentences = dump(state);
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = fresh(state);
        state.ResumeTiming();
        if (!ready || !run_checked(state, sentences))
            break;
    }
    set_ops(state, sentences.size());
    restore();
}

} // namespace

void register_boot_replay_benchmarks()
{
    configure(benchmark::RegisterBenchmark("boot_replay/checked", replay_checked)->Iterations(1)->Repetitions(1));
    /* Manual time: tarnconfig's share of each pair. */
    for (bool full : {false, true})
        benchmark::RegisterBenchmark(full ? "boot_replay_full/tarnconfig" : "boot_replay/tarnconfig",
                                     [full](benchmark::State &state) { replay(state, full); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(1)
            ->Repetitions(3);
    for (bool full : {false, true})
        benchmark::RegisterBenchmark(full ? "boot_replay_batch_full/tarnconfig" : "boot_replay_batch/tarnconfig",
                                     [full](benchmark::State &state) { replay_batch(state, full); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(1)
            ->Repetitions(3);
}

} // namespace bench
