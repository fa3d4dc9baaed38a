// The bridge port of a vif, from the NP driver's vif map.
#include <cerrno>
#include <fcntl.h>

#include "l3/l3util.h"
#include "tarn/devio.h"
#include "wrenctl.h"

namespace l3 {

// Turns a vif name into a bridge port: the number is parsed, the driver asked for its NP port, and
// that port mapped to the bridge's numbering. "vif12" gives 12, while "vif", "vif1a" and "vif256"
// give -1; the limit of 255 also keeps n from overflowing and fits the uint8_t of the map request.
int vif_number(const char *ifname)
{
    if (ifname[0] != 'v' || ifname[1] != 'i' || ifname[2] != 'f')
        return -1;
    const char *p = ifname + 3;
    if (*p < '0' || *p > '9')
        return -1;
    int n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > 255)
            return -1;
    }
    return *p == '\0' ? n : -1;
}

int bridge_port_of_npport(int npport)
{
    if (npport >= 1 && npport <= 10)
        return npport;
    // NP port 11 becomes 101 and 74 becomes 164.
    if (npport >= 11 && npport <= 74)
        return npport + 90;
    return -1;
}

int vif_bridge_port(const char *ifname, VifFail &fail, int &err)
{
    fail = VifFail::none;
    err = 0;
    const int vif = vif_number(ifname);
    if (vif < 0) {
        fail = VifFail::name;
        return -1;
    }
    tarn::Device dev;
    if (dev.open(WREN_DEVICE, O_RDWR | O_NONBLOCK) != 0) {
        fail = VifFail::open;
        err = errno;
        return -1;
    }
    wren_vif_map_t map = {static_cast<uint8_t>(vif), 0, 0};
    if (dev.request(WREN_IOC_GET_VIF_MAP, &map, sizeof map) < 0) {
        fail = VifFail::request;
        err = errno;
        return -1;
    }
    // An NP port outside both ranges gives -1 with fail still none, so callers must test the port
    // as well.
    return bridge_port_of_npport(map.npport);
}

} // namespace l3
