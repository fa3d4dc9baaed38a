// The world as the daemon meets it: the PHY device through the device
// layer, the NP through libnpc and libwrenctl, the bridge database in a
// child, and the link-monitor script run without a shell.
#pragma once

#include "npc.h"
#include "outside.h"
#include "tarn/devio.h"
#include "tarnfdb.h"

#include <cstddef>
#include <cstdint>

namespace portwarden {

// The PHY status request: request 11 on "/dev/ephy/0" with this block,
// answered with the four status words (host byte order).
constexpr uint32_t kPhyStatusRequest = 11;
constexpr const char *kPhyDevice = "/dev/ephy/0";

struct PhyStatusBlock {
    uint32_t first;   // 0: first port, 1
    uint32_t count;   // 4: ports asked for, 4
    uint16_t status[kEtherPorts];  // 8: one word per port
};
static_assert(sizeof(PhyStatusBlock) == 16);
static_assert(offsetof(PhyStatusBlock, count) == 4);
static_assert(offsetof(PhyStatusBlock, status) == 8);

class SystemOutside final : public Outside {
public:
    SystemOutside() = default;
    ~SystemOutside();
    SystemOutside(const SystemOutside &) = delete;
    SystemOutside &operator=(const SystemOutside &) = delete;

    // Opens the PHY device read-write: 0, or -1 with errno set.
    int open_phy(const char *path = kPhyDevice);
    void close_phy();
    // Opens the bridge database descriptor the notifications use.
    bool open_database();
    void close_database();

    int phy_status(uint16_t status[kEtherPorts]) override;
    int set_mac_if(int ether, int mode) override;
    int set_port_flags(int npport, bool up) override;
    int sbplink(int up, int bport) override;
    pid_t start_notify(int bport) override;
    pid_t start_script(int bport, bool up) override;
    bool finished(pid_t pid) override;

private:
    int np_send(npc_cmd_t *cmd, const char *what);

    tarn::Device phy_;
    const char *phy_path_ = kPhyDevice;
    tarnfdb_desc_t *db_ = nullptr;
    npc_handle_t *np_ = nullptr;
};

}  // namespace portwarden
