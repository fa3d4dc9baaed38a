/*
 * The link manager's poll cycle against the device simulator, in process,
 * as ratios to one bare PHY status request through the device layer: a
 * cycle that finds nothing changed (the goal: at most 1.5 times the
 * request), a cycle whose dependency header says changed (the 64-entry
 * scan), and a cycle with a link change (NP commands, link table, the
 * notification child and the link-monitor script run) and the scan after it.
 */
#include "benchmarks.h"
#include "fixture.h"

#include "devsim.h"
#include "linktab.h"
#include "system.h"
#include "tarn/daemon.h"
#include "tarn/devio.h"
#include "warden.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr uint16_t kUp1000Full = DEVSIM_PHY_LINK_UP | DEVSIM_PHY_1000M | DEVSIM_PHY_FULL;

/* The device simulator serving the sandbox's private /dev, started once. */
bool devices(benchmark::State &state)
{
    struct stat st;
    if (stat(portwarden::kPhyDevice, &st) == 0 && S_ISSOCK(st.st_mode))
        return true;
    if (run(Command({bin_dir() + "/privdev"})) != 0 ||
        run(Command({bin_dir() + "/devsimd", "-p", "/var/run/devsimd.pid"})) != 0) {
        state.SkipWithError("the device simulator did not start");
        return false;
    }
    return true;
}

/* The link table of a configured appliance: Ethernet ports 1-4 enabled,
 * the 64 dependent ports 101-164 "and" over ports 1 and 2; a link-monitor
 * script that does nothing. */
bool link_table(benchmark::State &state)
{
    if (!linktab_whole_initopen()) {
        state.SkipWithError("no link table");
        return false;
    }
    for (int p = 1; p <= 4; ++p) {
        linktab_create_port(p, 1, p);
        linktab_enable_port(p, 1);
    }
    for (int p = 101; p <= 164; ++p) {
        linktab_create_port(p, 2, 0);
        linktab_set_port_linkdepend(p, 2, 0x3);
        linktab_enable_port(p, 2);
    }
    mkdir("/usr/kelp/bin", 0755);
    mkdir("/usr/kelp/bin/tcl", 0755);
    FILE *f = std::fopen(portwarden::kLinkMonitor, "w");
    if (f) {
        std::fputs("#!/bin/sh\nexit 0\n", f);
        std::fclose(f);
        chmod(portwarden::kLinkMonitor, 0755);
    }
    for (int p = 1; p <= 4; ++p)
        devsim_set_phy(p, 0);
    return true;
}

void phy_request(benchmark::State &state)
{
    if (!devices(state))
        return;
    tarn::Device dev;
    if (dev.open(portwarden::kPhyDevice, O_RDWR) != 0) {
        state.SkipWithError("no PHY device");
        return;
    }
    for (auto _ : state) {
        portwarden::PhyStatusBlock b = {1, 4, {}};
        if (dev.request(portwarden::kPhyStatusRequest, &b, sizeof b) != 0) {
            state.SkipWithError("the PHY request failed");
            break;
        }
        benchmark::DoNotOptimize(b);
    }
    set_ops(state, 1);
}

enum class Cycle { idle, scan, change };

/* Marks the dependency area changed, as tarnconfig does. */
void touch_dependencies(uint8_t *sync)
{
    linktab_sync_head_t head{}, mask{};
    head.flags = LINKTAB_CHANGED;
    mask.flags = 0xFF;
    linktab_linksync_write(sync, &head, &mask);
}

void poll_cycle(benchmark::State &state, Cycle kind)
{
    if (!devices(state) || !link_table(state))
        return;
    tarn::daemon::open_log("ether", LOG_LOCAL4, tarn::daemon::Before::system_log);
    portwarden::SystemOutside outside;
    portwarden::Warden warden(outside, 0);
    if (outside.open_phy() != 0 || !outside.open_database() || !warden.open_table(false)) {
        state.SkipWithError("the link manager could not start");
        return;
    }
    warden.load_ports();
    warden.cycle(); /* takes the admin states */
    auto *sync = static_cast<uint8_t *>(linktab_linksync_init(linktab_bp_init(linktab_ether_init(linktab_whole_open(1)))));
    bool up = false;
    for (auto _ : state) {
        if (kind == Cycle::scan)
            touch_dependencies(sync);
        if (kind == Cycle::change) {
            up = !up;
            devsim_set_phy(1, up ? kUp1000Full : 0);
        }
        warden.cycle();
    }
    set_ops(state, 1);
    /* The children of the last changes end before the next benchmark. */
    for (int i = 0; i < 200 && !warden.jobs().empty(); ++i) {
        usleep(5000);
        warden.cycle();
    }
    devsim_set_phy(1, 0);
    warden.close_table();
}

} // namespace

void register_link_benchmarks()
{
    configure(benchmark::RegisterBenchmark("link/phy_request", phy_request));
    configure(benchmark::RegisterBenchmark("link/poll_cycle_idle", poll_cycle, Cycle::idle));
    configure(benchmark::RegisterBenchmark("link/poll_cycle_scan64", poll_cycle, Cycle::scan));
    configure(benchmark::RegisterBenchmark("link/poll_cycle_change", poll_cycle, Cycle::change));
}

} // namespace bench
