// wrenctl: what every sub-command shares. The settings from the options, the
// open device with the request that prints the error line, the port
// conversions and the number readers; each family of sub-commands lives in
// a file of its own (vif.cpp, qos.cpp, port.cpp, driver.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "tarn/devio.h"
#include "wrenctl.h"

namespace wrenctl {

// Results beside the request's own error numbers.
constexpr int kBadArgument = 22;
constexpr int kNoDevice = 19;

// Codes of the message table (pr_errmsg's n).
constexpr int kMsgInner = 1;
constexpr int kMsgInvalid = 12;
constexpr int kMsgRange = 13;
constexpr int kMsgUnknown = 14;

struct Ctl {
    bool silent = false;
    bool real = false;  // port numbers are NP port numbers
    bool xml = false;
    const char *device = WREN_DEVICE;
    const char *prog = "wrenctl";  // the command name as invoked

    // Text for people, unless silent.
    void say(const char *format, ...) const __attribute__((format(printf, 2, 3)));
    // Text on standard error, unless silent.
    void warn(const char *format, ...) const __attribute__((format(printf, 2, 3)));
};

using Args = std::span<char *const>;

// The device opened read-write for a sub-command. open() prints the open
// error line and answers 19 when it fails; request() prints the error line
// (or `what`'s) and answers the request's error number, 0 on success.
class Dev {
public:
    explicit Dev(const Ctl &ctl) : ctl_(ctl) {}
    int open();
    int request(uint32_t code, void *block, std::size_t n, const char *what = "error");
    // The request without the error line: 0 or the error number.
    int quiet(uint32_t code, void *block, std::size_t n);

private:
    const Ctl &ctl_;
    tarn::Device dev_;
};

// A word's leading decimal number (the rest ignored), or nothing.
std::optional<int32_t> number(const char *word);

// A vif number as the map and QoS requests carry it: 0-255.
inline bool vif_fits(int32_t vif) { return vif >= 0 && vif <= 255; }

// The NP port a port typed on the command line names: a bridge port
// converted (unless real-port mode), or -1 when it has none.
int np_port(const Ctl &ctl, int32_t port);
// An NP port shown as a bridge port (unless real-port mode): -1 for none.
int shown_port(const Ctl &ctl, int npport);
// The bridge port of an NP port: 1-10, 101-164, or -1.
int bridge_port_of(int npport);

// The sub-commands: each answers the command's result (0, or the error).
int cmd_setdev(const Ctl &, Args);
int cmd_deldev(const Ctl &, Args);
int cmd_getdev(const Ctl &, Args);
int cmd_mapdev(const Ctl &, Args);
int cmd_dmapdev(const Ctl &, Args);
int cmd_gmapdev(const Ctl &, Args);
int cmd_gmapdev_s(const Ctl &, Args);
int cmd_grmapdev(const Ctl &, Args);
int cmd_ghash(const Ctl &, Args);
int cmd_mapqos_cmd(const Ctl &, Args);
int cmd_mapqos(const Ctl &, Args);
int cmd_dmapqos_cmd(const Ctl &, Args);
int cmd_dmapqos(const Ctl &, Args);
int cmd_gmapqos(const Ctl &, Args);
int cmd_rconv_mapqos_cmd(const Ctl &, Args);
int cmd_sbpadmin(const Ctl &, Args);
int cmd_sbplink(const Ctl &, Args);
int cmd_gbpstate(const Ctl &, Args);
int cmd_gdev(const Ctl &, Args);
int cmd_gparam(const Ctl &, Args);
int cmd_stat(const Ctl &, Args);
int cmd_clearstat(const Ctl &, Args);
int cmd_getcdev(const Ctl &, Args);
int cmd_setcdev(const Ctl &, Args);
int cmd_debug(const Ctl &, Args);
int cmd_srlimit(const Ctl &, Args);
int cmd_rxctl(const Ctl &, Args);
int cmd_ka(const Ctl &, Args);
int cmd_gbddump(const Ctl &, Args);

} // namespace wrenctl
