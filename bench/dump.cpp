/*
 * tarndump all, as the front end runs it to save the configuration, on an
 * empty database, a half-filled one and a full one, against /bin/true given
 * the same argument. The configurations are loaded through the library,
 * untimed; afterwards the NP and the database are started afresh, as the
 * benchmarks found them.
 */
#include "benchmarks.h"
#include "fixture.h"

#include "npsim.h"
#include "tarnfdb.h"

#include <cstdio>
#include <string>

namespace bench {

namespace {

/* What a full configuration holds. */
constexpr int kVifs = 64;           /* vif ports 101-164, one per VLAN */
constexpr int kVlans = 64;          /* every VLAN the database holds */
// With four Ethernet ports this makes 256 streams, and the two queues that each stream gets make
// 512 queues.
constexpr int kStreamsPerPort = 64; /* on each of ports 1-4 */
constexpr int kProfiles = 64;       /* every classify profile */
constexpr int kLinesPerProfile = 16;
constexpr int kStaticPerVlan = 16;  /* 1024 user static entries */
constexpr int kGroups = 8;
constexpr int kMirrors = 4;

/* Load steps stop at the first failure, which names the step and its code. */
class Loader {
public:
    explicit Loader(benchmark::State &state) : state_(state) {}

    // The library call is an argument, so it has already run and filled err when this body starts.
    // Only the first failure composes a message; calls later in the same loop round still run and
    // may overwrite err, but the report stands. The loaders' loops test ok() to end the load.
    bool step(int rc, const char *what)
    {
        if (ok_ && rc != 0) {
            state_.SkipWithError((std::string("loading: ") + what + " failed with code " + std::to_string(err)).c_str());
            ok_ = false;
        }
        return ok_;
    }
    bool ok() const { return ok_; }

    // Public because the load functions pass its address to each library call; step() reads it
    // back for the message.
    uint32_t err = 0;

private:
    benchmark::State &state_;
    bool ok_ = true;
};

// Only the vif ports scale with percent. The four Ethernet ports are made in full because the
// streams, VLANs and mirrors of any partial load refer to them. At 50 the vif ports are 101-132.
void ports(Loader &l, int percent)
{
    const uint32_t cosmap[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int p = 1; p <= 4 && l.ok(); ++p) {
        l.step(tarnfdb_create_port(p, p, TARNFDB_PT_ETHER, &l.err), "ether port");
        l.step(tarnfdb_set_ph_shaping(p, 100000000, 16000, &l.err), "Ethernet shaping");
        l.step(tarnfdb_set_port_cosmap(p, 0xff, cosmap, &l.err), "CoS map");
        l.step(tarnfdb_set_default_class(p, 1, 3, 1, &l.err), "default class");
        for (int c = 0; c < 8; ++c)
            l.step(tarnfdb_set_port_class_policing(p, c, 1000000 * (c + 1), 16000, c % 3, &l.err), "policing");
        l.step(tarnfdb_enable_port(p, &l.err), "enable");
    }
    for (int i = 0; i < kVifs * percent / 100 && l.ok(); ++i)
        l.step(tarnfdb_create_port(101 + i, 0, TARNFDB_PT_VIF, &l.err), "vif port");
}

void streams(Loader &l, int percent)
{
    for (int p = 1; p <= 4; ++p)
        for (int s = 0; s < kStreamsPerPort * percent / 100 && l.ok(); ++s) {
            // Stream numbers lie 256 apart per port although at most 64 are used: port 2, s = 3
            // gives 259.
            const int si = (p - 1) * 256 + s;
            l.step(tarnfdb_create_stream(si, &l.err), "stream");
            l.step(tarnfdb_add_stream_to_port(si, p, s, &l.err), "stream binding");
            l.step(tarnfdb_set_qostype_in_stream(si, 1 + s % 2, 2048, 64, &l.err), "QoS type");
            l.step(tarnfdb_set_shaping_in_stream(si, 64000, 8000, 1000000, 16000, &l.err), "stream shaping");
            l.step(tarnfdb_set_stream_priority(si, s % 8, &l.err), "priority");
            // Two of the eight classes get a queue, the lowest and the highest. The queue number
            // still leaves room for eight per stream: stream 259, class 7 gives 259 * 8 + 7 =
            // 2079.
            for (int c : {0, 7}) {
                const int qi = si * 8 + c;
                l.step(tarnfdb_create_queue(qi, 64, 4096, &l.err), "queue");
                l.step(tarnfdb_add_queue_to_stream(qi, si, c, 1 + s % 2, c, 1, &l.err), "queue binding");
            }
            l.step(tarnfdb_set_red_in_stream(si, 7, 1, 40, 10, 90, 50, &l.err), "drop profile");
        }
}

void vlans(Loader &l, int percent)
{
    // The protocol groups do not scale: any load above 0 gets all eight.
    if (percent > 0)
        for (int g = 1; g <= kGroups && l.ok(); ++g) {
            l.step(tarnfdb_create_protgroup(g, &l.err), "protocol group");
            l.step(tarnfdb_add_prot_to_group(0x8800 + g, g, &l.err), "protocol");
        }
    for (int i = 0; i < kVlans * percent / 100 && l.ok(); ++i) {
        int vid = 100 + i;
        const std::string name = "vlan" + std::to_string(vid);
        l.step(tarnfdb_create_vlan(name.c_str(), &vid, &l.err), "VLAN");
        for (int p = 1; p <= 4; ++p)
            l.step(tarnfdb_add_port_to_vlan(vid, p, 1, 0x8100, 0, 0, &l.err), "tagged member");
        // VLAN 100 + i takes vif port 101 + i, which ports() has created because kVifs equals
        // kVlans and both loops scale the same way. Raising kVlans alone would name ports that do
        // not exist.
        l.step(tarnfdb_add_port_to_vlan(vid, 101 + i, 0, 0x8100, 0, 0, &l.err), "vif member");
        for (int k = 0; k < kStaticPerVlan; ++k) {
            // The VLAN index and the entry index each fill one byte, so no address repeats across
            // the load; both must stay below 256.
            const uint8_t mac[6] = {0x02, 0, 0, uint8_t(i), 0, uint8_t(k)};
            l.step(tarnfdb_create_sfil(vid, mac, 1 + k % 4, 0, 0, &l.err), "static entry");
        }
    }
}

void classify(Loader &l, int percent)
{
    for (int n = 1; n <= kProfiles * percent / 100 && l.ok(); ++n) {
        l.step(tarnfdb_create_classify_profile(n, &l.err), "profile");
        for (int k = 0; k < kLinesPerProfile; ++k) {
            // Zeroed first, so the fields not set below hold 0.
            tarnfdb_clsline_t line{};
            line.stream = uint16_t(k);
            line.cls = int8_t(k % 8);
            line.color = uint8_t(k % 3);
            line.flags = TARNFDB_CM_DST_IP | TARNFDB_CM_PROTO | TARNFDB_CM_DST_PORT;
            // The address differs per profile and the destination port per line: profile 3, k = 5
            // matches 0x0a000300 under mask 0xffffff00 and port 1005.
            line.dst_ip = {0x0a000000u + uint32_t(n << 8), 0, 0xffffff00u, 0};
            line.proto = {6, 0, 0xff, 0};
            line.dst_port = {uint16_t(1000 + k), 0, 0xffff, 0};
            l.step(tarnfdb_add_classify_action_to_profile(n, 0, &line, &l.err), "classify line");
        }
        const uint32_t ext[4] = {23 << 16 | 1, 26 << 16 | 4, 0, 0};
        // Profile n goes with VLAN 99 + n on port 1. vlans() has made that VLAN, as kProfiles
        // equals kVlans and both scale alike.
        l.step(tarnfdb_add_classify_profile_to_pv(n, 1, 100 + n - 1, ext, &l.err), "binding");
    }
}

void mirrors(Loader &l, int percent)
{
    for (int m = 1; m <= kMirrors && percent > 0 && l.ok(); ++m) {
        l.step(tarnfdb_create_mirror(m, &l.err), "mirror");
        l.step(tarnfdb_set_mirror_source(m, TARNFDB_MS_PORT_IN_VLAN, m, 100, &l.err), "mirror source");
        // The destination is the next port round, so it is never the mirror's own source port: 1
        // to 2, 3 to 4, 4 to 1.
        l.step(tarnfdb_set_mirror_dest(m, m % 4 + 1, &l.err), "mirror destination");
        l.step(tarnfdb_set_mirror_tag(m, 1, 0x88a8, 200 + m, &l.err), "mirror tag");
        l.step(tarnfdb_enable_mirror(m, &l.err), "mirror enabling");
    }
}

/* A configuration with `percent` of the full one's VLANs, vif ports,
 * streams, profiles and entries; 0 leaves the database empty. */
bool load_configuration(benchmark::State &state, int percent)
{
    Loader l(state);
    // Returns before ports(), so the empty case lacks even the Ethernet ports.
    if (percent == 0)
        return true;
    // The order matters: streams and VLANs name ports, and profiles and mirrors name VLANs from
    // 100 on.
    ports(l, percent);
    streams(l, percent);
    vlans(l, percent);
    classify(l, percent);
    mirrors(l, percent);
    return l.ok();
}

/* The NP and the database as bench/run left them. */
void start_afresh(benchmark::State &state)
{
    // tarninit runs only if the NP reset succeeded.
    if (npsim_reset() != 0 || run(Command({bin_dir() + "/tarninit"})) != 0)
        state.SkipWithError("starting the NP and the database afresh failed");
}

// One untimed dump is checked for OK and its sentences counted; the timed runs then look only at
// the exit status. A failed check leaves the timed loop without iterations. The fresh start comes
// last on every path, since a load that failed halfway also leaves entries behind.
void dump_all(benchmark::State &state, int percent)
{
    const Command dump({bin_dir() + "/tarndump", "all"});
    if (load_configuration(state, percent)) {
        std::string out;
        if (run_capture(dump, out) != 0 || out.find("<result>OK</result>") == std::string::npos)
            state.SkipWithError("tarndump all did not answer OK");
        state.counters["lines"] = 0;
        for (size_t at = out.find("<command>"); at != std::string::npos; at = out.find("<command>", at + 1))
            state.counters["lines"] += 1;
        for (auto _ : state) {
            if (run(dump) != 0) {
                state.SkipWithError("tarndump all failed");
                break;
            }
        }
    }
    set_ops(state, 1);
    start_afresh(state);
}

void true_all(benchmark::State &state)
{
    const Command baseline({true_path(), "all"});
    for (auto _ : state)
        if (run(baseline) != 0) {
            state.SkipWithError("/bin/true failed");
            break;
        }
    set_ops(state, 1);
}

} // namespace

void register_dump_benchmarks()
{
    configure(benchmark::RegisterBenchmark("dump/true", true_all));
    // The first element spells out std::pair, which fixes the list's type for the bare braces
    // after it. The lambda copies percent under its own name because it runs after this loop has
    // ended, and a structured binding cannot be captured directly before C++20.
    for (const auto &[name, percent] : {std::pair{"dump/all_empty", 0}, {"dump/all_half", 50}, {"dump/all_full", 100}})
        configure(benchmark::RegisterBenchmark(name, [percent = percent](benchmark::State &state) {
            dump_all(state, percent);
        }));
}

} // namespace bench
