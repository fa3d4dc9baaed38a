// evpost: posts one event to the event daemon through libeventpost, as the
// system's programs do, and prints the library's result. For tests and the
// main job, where no program of the system posts the event yet (link
// changes, logger events).
//
//   evpost [-d] KIND ARG...     -d sets the diagnostics flag of the record
//
//   ethernet PHPORT CODE       libev_Ethernet_Status
//   ipif NAME CODE             libev_IpIf_Status
//   logger VALUE KIND          libev_SyslogLogger
//   bridgeport PORT TYPE CODE  libev_BridgePort_Status
//   stream PORT STREAM CODE    libev_Stream_Status
//   portvlan PORT VLAN CODE    libev_PortVlan_Status
//   queue PORT STREAM QUEUE CODE  libev_Queue_Status
//   test A B                   libev_TestEvent
//   control CODE ARG           libev_Control
//
// Exit status 0 when the event was sent, 1 when the library refused or
// failed, 2 for a bad command line.

#include "eventpost.h"
#include "tarn/numread.h"

#include <cstdio>
#include <cstring>

namespace {

struct Words {
    char **argv;
    int flags;
    int num(int i) const { return tarn::read_dec(argv[i]).value_or(0); }
    const char *text(int i) const { return argv[i]; }
};

struct Kind {
    const char *name;
    int args;
    int textArg;   // the argument that is a name, -1 for none; the others are numbers
    int (*post)(const Words &w);
};

constexpr Kind kKinds[] = {
    {"ethernet", 2, -1, [](const Words &w) { return libev_Ethernet_Status(w.flags, w.num(0), w.num(1)); }},
    {"ipif", 2, 0, [](const Words &w) { return libev_IpIf_Status(w.flags, w.text(0), w.num(1)); }},
    {"logger", 2, -1, [](const Words &w) { return libev_SyslogLogger(w.flags, w.num(0), w.num(1)); }},
    {"bridgeport", 3, -1,
     [](const Words &w) { return libev_BridgePort_Status(w.flags, w.num(0), w.num(1), w.num(2)); }},
    {"stream", 3, -1, [](const Words &w) { return libev_Stream_Status(w.flags, w.num(0), w.num(1), w.num(2)); }},
    {"portvlan", 3, 1,
     [](const Words &w) { return libev_PortVlan_Status(w.flags, w.num(0), w.text(1), w.num(2)); }},
    {"queue", 4, -1,
     [](const Words &w) { return libev_Queue_Status(w.flags, w.num(0), w.num(1), w.num(2), w.num(3)); }},
    {"test", 2, -1, [](const Words &w) { return libev_TestEvent(w.flags, w.num(0), w.num(1)); }},
    {"control", 2, -1, [](const Words &w) { return libev_Control(w.flags, w.num(0), w.num(1)); }},
};

int usage()
{
    std::fputs("usage: evpost [-d] ethernet|ipif|logger|bridgeport|stream|portvlan|queue|test|control ARG...\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int i = 1, flags = 0;
    if (i < argc && std::strcmp(argv[i], "-d") == 0) {
        flags = 1;
        ++i;
    }
    if (i >= argc)
        return usage();
    for (const Kind &k : kKinds) {
        if (std::strcmp(argv[i], k.name) != 0)
            continue;
        if (argc - i - 1 != k.args)
            return usage();
        for (int a = 0; a < k.args; ++a)
            if (a != k.textArg && !tarn::read_dec(argv[i + 1 + a]))
                return usage();
        const int r = k.post(Words{argv + i + 1, flags});
        std::printf("%d\n", r);
        return r == 0 ? 0 : 1;
    }
    return usage();
}
