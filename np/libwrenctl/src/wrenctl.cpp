// libwrenctl: one request of the NP host-interface driver per operation.
#include "wrenctl.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "tarn/devio.h"
#include "tarn/export.h"
#include "tarnfdb.h"

TARN_EXPORT wrenc_dev_val_t wrenc_dev_val = {};
TARN_EXPORT wren_device_stats_t wren_device_stats = {};

namespace {

// The device path, set before every request.
char name[4096];

constexpr int kNoDevice = 19;

// The NP port a bridge port is sent as.
uint32_t np_port_of(int port)
{
    const int np = tarnfdb_np_port(port);
    return np < 0 ? WREN_NO_NPPORT : static_cast<uint32_t>(np);
}

// Opens the device, issues `code` with the block and closes it. false when
// the device cannot be opened; otherwise *error is 0 or the request's error
// number.
bool issue(uint32_t code, void *block, std::size_t n, int *error)
{
    std::strcpy(name, WREN_DEVICE);
    tarn::Device dev;
    if (dev.open(name, O_RDWR) != 0)
        return false;
    *error = dev.request(code, block, n) < 0 ? errno : 0;
    return true;
}

// The operations' answer: 0, 19 without the device, or the error number.
int answer(uint32_t code, void *block, std::size_t n)
{
    int error;
    return issue(code, block, n, &error) ? error : kNoDevice;
}

int bridge_port_request(uint32_t code, int port, int blade)
{
    uint32_t arg = wren_bp_arg(np_port_of(port), blade);
    return answer(code, &arg, sizeof arg);
}

} // namespace

TARN_EXPORT int wren_sbpadmin(int flag, int port, int blade)
{
    return bridge_port_request(flag ? WREN_IOC_BP_ADMIN_UP : WREN_IOC_BP_ADMIN_DOWN, port, blade);
}

TARN_EXPORT int wren_sbplink(int flag, int port, int blade)
{
    return bridge_port_request(flag ? WREN_IOC_BP_LINK_UP : WREN_IOC_BP_LINK_DOWN, port, blade);
}

TARN_EXPORT int wren_keepalive(void)
{
    uint32_t value = 1;
    int error;
    if (!issue(WREN_IOC_KEEPALIVE, &value, sizeof value, &error))
        return kNoDevice;
    return static_cast<int>(value);
}

TARN_EXPORT int wren_rxctl(int interval, int upWait, int downVal, int upVal)
{
    wren_rxctl_t arg = {static_cast<uint32_t>(interval), static_cast<uint32_t>(upWait),
                        static_cast<uint8_t>(downVal), static_cast<uint8_t>(upVal), {0, 0}};
    return answer(WREN_IOC_RX_CONTROL, &arg, sizeof arg);
}

TARN_EXPORT int wren_clrstat(int what, int ifno)
{
    wren_clear_t arg = {static_cast<uint32_t>(what), static_cast<uint32_t>(ifno)};
    if (what == -1)
        arg = {WREN_CLEAR_ALL, 0};
    return answer(WREN_IOC_CLEAR_STATS, &arg, sizeof arg);
}
