/*
 * The display command as the management scripts run it: one process per
 * view. The forwarding entries of a VLAN (written to a file of their own)
 * and the port list, each from an empty database to a full one, against
 * /bin/true given the same arguments.
 */
#include "benchmarks.h"
#include "fixture.h"

#include "tarnfdb.h"

#include <glob.h>
#include <string>
#include <unistd.h>

namespace bench {

namespace {

constexpr int kVid = 200;
constexpr int kPort = 150;               /* the port the entries lead to */
constexpr uint32_t kFdbEntries = 2048;   /* the FDB capacity tarninit gives */
const char kVlanName[] = "benchshow";

Command show(std::vector<std::string> words)
{
    words.insert(words.begin(), {bin_dir() + "/tarnshow", "show"});
    return Command(words);
}

/* Removes the files the runs of "show fdb vlan" left in the sandbox's /tmp. */
void remove_fdb_files()
{
    glob_t g{};
    if (glob("/tmp/fdb_string*", 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i)
            unlink(g.gl_pathv[i]);
    globfree(&g);
}

/* A VLAN holding `entries` static entries to one port; torn down again by
 * the destructor, leaving the database as tarninit made it. */
class FdbOfAVlan {
public:
    FdbOfAVlan(benchmark::State &state, uint32_t entries)
    {
        uint32_t err = 0;
        int vid = kVid;
        ok_ = tarnfdb_create_port(kPort, 0, TARNFDB_PT_VIF, &err) == 0 &&
              tarnfdb_create_vlan(kVlanName, &vid, &err) == 0 &&
              tarnfdb_add_port_to_vlan(kVid, kPort, 0, 0x8100, 0, 0, &err) == 0;
        for (uint32_t i = 0; ok_ && i < entries; ++i) {
            const uint8_t mac[6] = {0x02, 0xBE, 0x5E, 0x00, uint8_t(i >> 8), uint8_t(i)};
            ok_ = tarnfdb_create_sfil(kVid, mac, kPort, 0, 0, &err) == 0;
        }
        if (!ok_)
            state.SkipWithError(("filling the forwarding table failed, code " + std::to_string(err)).c_str());
    }
    ~FdbOfAVlan()
    {
        uint32_t err = 0;
        tarnfdb_delete_sfil_select_port(kPort, &err);
        tarnfdb_rem_port_from_vlan(kVid, kPort, &err);
        tarnfdb_delete_vlan(kVid, &err);
        tarnfdb_delete_port(kPort, &err);
        remove_fdb_files();
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

/* Runs `c` (or the baseline given its arguments) once per iteration. */
void run_view(benchmark::State &state, const Command &c, bool files)
{
    for (auto _ : state) {
        if (run(c) != 0) {
            state.SkipWithError((c.words[0] + " failed").c_str());
            break;
        }
        if (files) {
            state.PauseTiming();
            remove_fdb_files();
            state.ResumeTiming();
        }
    }
    set_ops(state, 1);
}

enum class Program { True, Tarnshow };

void fdb_vlan(benchmark::State &state, Program program, uint32_t entries)
{
    const Command c = show({"fdb", "vlan", kVlanName});
    if (program == Program::True) {
        run_view(state, c.as(true_path()), false);
        return;
    }
    FdbOfAVlan vlan(state, entries);
    if (!vlan.ok())
        return;
    std::string answer;
    if (run_capture(c, answer) != 0 || answer.find("<result>OK</result>") == std::string::npos) {
        state.SkipWithError(("show fdb vlan did not answer OK: " + answer).c_str());
        return;
    }
    run_view(state, c, true);
}

void port_all(benchmark::State &state, bool full)
{
    const std::vector<PortSpec> ports = full ? full_ports() : std::vector<PortSpec>{};
    if (!load(state, ports))
        return;
    run_view(state, show({"port", "all"}), false);
    unload(state, ports);
}

} // namespace

void register_show_benchmarks()
{
    configure(benchmark::RegisterBenchmark("show/true", [](benchmark::State &s) {
        fdb_vlan(s, Program::True, 0);
    }));
    configure(benchmark::RegisterBenchmark("show/fdb_vlan_empty", [](benchmark::State &s) {
        fdb_vlan(s, Program::Tarnshow, 0);
    }));
    configure(benchmark::RegisterBenchmark("show/fdb_vlan_2048", [](benchmark::State &s) {
        fdb_vlan(s, Program::Tarnshow, kFdbEntries);
    }));
    configure(benchmark::RegisterBenchmark("show/port_all_empty", [](benchmark::State &s) {
        port_all(s, false);
    }));
    configure(benchmark::RegisterBenchmark("show/port_all_74", [](benchmark::State &s) {
        port_all(s, true);
    }));
}

} // namespace bench
