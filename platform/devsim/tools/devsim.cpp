// devsim: look at and steer the simulated drivers of devsimd.
//
//   devsim state                        vifs, QoS maps, bridge ports, PHYs, counters, faults
//   devsim trace                        the requests served, one a line
//   devsim phy <port> <word>            set PHY port 1-4's status word (0x1 link up,
//                                       0x2 1000M, 0x4 100M, 0x8 full duplex)
//   devsim cpuinfo <first> <second>     set /dev/mossenv's CPU-info pair
//   devsim fail <code> <count> <errno>  the next <count> requests with <code> fail
//                                       with <errno> (-1: every one, 0: disarm)
//   devsim reset                        back to the drivers' defaults
//
// Numbers are decimal or hexadecimal with 0x. Exit status 0 on success, 1
// when the state cannot be had or refuses, 2 for a usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devsim.h"

namespace {

int usage()
{
    std::fputs("usage: devsim state | trace | reset | phy <port> <word> | cpuinfo <first> <second>"
               " | fail <code> <count> <errno>\n",
               stderr);
    return 2;
}

// A whole word as a number (decimal, or hexadecimal with 0x), within [lo, hi].
bool number(const char *s, long long lo, long long hi, long long &out)
{
    if (!s || !*s)
        return false;
    errno = 0;
    char *end;
    out = std::strtoll(s, &end, 0);
    return errno == 0 && *end == 0 && out >= lo && out <= hi;
}

int done(int rc)
{
    if (rc != 0) {
        std::fputs("devsim: refused, or the state cannot be had\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const char *cmd = argv[1];
    long long a, b, c;
    if (std::strcmp(cmd, "state") == 0 && argc == 2)
        return done(devsim_dump(stdout));
    if (std::strcmp(cmd, "trace") == 0 && argc == 2)
        return done(devsim_trace_dump(stdout));
    if (std::strcmp(cmd, "reset") == 0 && argc == 2)
        return done(devsim_reset());
    if (std::strcmp(cmd, "phy") == 0 && argc == 4) {
        if (!number(argv[2], 1, DEVSIM_PHYS, a) || !number(argv[3], 0, 0xffff, b))
            return usage();
        return done(devsim_set_phy(static_cast<int>(a), static_cast<uint16_t>(b)));
    }
    if (std::strcmp(cmd, "cpuinfo") == 0 && argc == 4) {
        if (!number(argv[2], 0, 0xffffffffLL, a) || !number(argv[3], 0, 0xffffffffLL, b))
            return usage();
        return done(devsim_set_cpuinfo(static_cast<uint32_t>(a), static_cast<uint32_t>(b)));
    }
    if (std::strcmp(cmd, "fail") == 0 && argc == 5) {
        if (!number(argv[2], 0, 0xffffffffLL, a) || !number(argv[3], -1, 0x7fffffff, b) ||
            !number(argv[4], 1, 4095, c))
            return usage();
        return done(devsim_fault(static_cast<uint32_t>(a), static_cast<int>(b), static_cast<int>(c)));
    }
    return usage();
}
