// wrenctl: bridge-port admin and link state.
#include "ctl.h"

namespace wrenctl {

namespace {

// The bridge-port argument of `port` [`blade`] at a[at]: the word, or
// nothing with *result set (22 for a bad number, 19 for a port without an
// NP port).
std::optional<uint32_t> bp_argument(const Ctl &ctl, Args a, std::size_t at, int *result)
{
    const auto port = number(a[at]);
    // A missing blade word means blade 0, while a word that is no number leaves this empty, and
    // the whole argument is then refused.
    const auto blade = a.size() > at + 1 ? number(a[at + 1]) : std::optional<int32_t>(0);
    if (!port || !blade) {
        *result = kBadArgument;
        return std::nullopt;
    }
    const int np = np_port(ctl, *port);
    if (np < 0) {
        *result = kNoDevice;
        return std::nullopt;
    }
    // The blade sits above the NP port, so port 12 with blade 200 becomes 0xc8000c.
    return wren_bp_arg(static_cast<uint32_t>(np), *blade);
}

int set_state(const Ctl &ctl, Args a, uint32_t up, uint32_t down, const char *up_name,
              const char *down_name)
{
    const auto state = number(a[0]);
    if (!state)
        return kBadArgument;
    int result;
    const auto arg = bp_argument(ctl, a, 1, &result);
    if (!arg)
        return result;
    // The device is opened after the arguments have passed, so a bad one is refused before the
    // driver is involved.
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    ctl.say("%s bpstate(0x%x)\n", *state ? up_name : down_name, *arg);
    uint32_t word = *arg;
    // State 0 picks the down request; other numbers, negative ones included, count as up.
    return dev.request(*state ? up : down, &word, sizeof word);
}

} // namespace

int cmd_sbpadmin(const Ctl &ctl, Args a)
{
    return set_state(ctl, a, WREN_IOC_BP_ADMIN_UP, WREN_IOC_BP_ADMIN_DOWN, "IOCSBPADMIN",
                     "IOCDBPADMIN");
}

int cmd_sbplink(const Ctl &ctl, Args a)
{
    return set_state(ctl, a, WREN_IOC_BP_LINK_UP, WREN_IOC_BP_LINK_DOWN, "IOCSBPLINK", "IOCDBPLINK");
}

int cmd_gbpstate(const Ctl &ctl, Args a)
{
    int result;
    const auto arg = bp_argument(ctl, a, 0, &result);
    if (!arg)
        return result;
    Dev dev(ctl);
    if (const int e = dev.open())
        return e;
    uint32_t word = *arg;
    // The driver's answer overwrites the argument in the same word. A failing request prints no
    // state and still ends with result 0.
    if (dev.request(WREN_IOC_BP_STATE, &word, sizeof word) == 0)
        ctl.say("no(%3d):state(0x%x)\n", *number(a[0]), word);
    return 0;
}

} // namespace wrenctl
