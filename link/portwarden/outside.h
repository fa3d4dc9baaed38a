// What portwarden asks of the world beyond the link table: the PHY status
// words, the NP (MAC interface mode, port flags, bridge-port link), and the
// child processes that notify the bridge database and run the link-monitor
// script. The daemon uses `SystemOutside` (system.h); tests give the poller
// a fake that records the calls.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace portwarden {

constexpr int kEtherPorts = 4;

// The front end's link-monitor script, run as "linkmonitor.tcl link <port>
// up" or "... down".
constexpr const char *kLinkMonitor = "/usr/kelp/bin/tcl/linkmonitor.tcl";

class Outside {
public:
    // Reads the four status words of the Ethernet PHYs (link-table order):
    // 0, or the request's non-zero result.
    virtual int phy_status(uint16_t status[kEtherPorts]) = 0;
    // npc_mk_set_mac_if(ether, mode): 0, or non-zero when it failed.
    virtual int set_mac_if(int ether, int mode) = 0;
    // npc_mk_set_port_flags(npport, up ? 4 : 0, 0xFFFFFFFB).
    virtual int set_port_flags(int npport, bool up) = 0;
    // wren_sbplink(up, bport, 0).
    virtual int sbplink(int up, int bport) = 0;
    // A child that calls tarnfdb_notify_portstate(d, bport, 0, 1): its pid,
    // or -1 when none could be started.
    virtual pid_t start_notify(int bport) = 0;
    // A child running the link-monitor script with "link", the port and
    // "up" or "down": its pid, or -1.
    virtual pid_t start_script(int bport, bool up) = 0;
    // Whether the child `pid` has ended (it is then reaped); never waits.
    virtual bool finished(pid_t pid) = 0;

protected:
    ~Outside() = default;
};

}  // namespace portwarden
