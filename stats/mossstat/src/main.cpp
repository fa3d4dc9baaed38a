// mossstat: the NP's traffic counters as one XML document on standard
// output. It always exits 0; the result block tells the outcome.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ms.h"

namespace {

using namespace ms;

constexpr const char *kUsage[] = {
    "Usage: mossstat <target> ...",
    "  <target> :",
    "    regs <etherno>",
    "    ether {<etherno>|all} [octet_only]",
    "    port <portno> [exclude_class] [octet_only]",
    "    vlan <vlanname> <portno> [octet_only]",
    "    stream <portno/spno> [exclude_class] [octet_only]",
    "    vif <num>",
    "    clear {all|ether|port|vlan|stream|vif}",
    "    meminfo",
    "    help",
};

int usage()
{
    for (const char *line : kUsage)
        std::puts(line);
    return 0;
}

// A standalone run holds no database descriptor: "vlan2" names none.
int vlan2(int, Args, Doc &) { return MOSSSTAT_E_PARAM; }

// ms_document compares the first word with these rows. The lambdas capture nothing, so they
// convert to the plain function pointer in Target; those for ether, port and stream also fix print
// to 1.
constexpr Target kTargets[] = {
    {"ether", [](int c, Args v, Doc &d) { return ms_ether(c, v, d, 1); }},
    {"port", [](int c, Args v, Doc &d) { return ms_port(c, v, d, 1); }},
    {"vlan", ms_vlan},
    {"vlan2", vlan2},
    {"stream", [](int c, Args v, Doc &d) { return ms_stream(c, v, d, 1); }},
    {"vif", ms_vif},
    {"clear", ms_clearstats},
    {"meminfo", [](int, Args, Doc &d) { return ms_fb_meminfo(d); }},
};

}  // namespace

int main(int argc, char **argv)
{
    // No word at all, or "help", gives the plain usage text instead of an XML document.
    if (argc < 2 || std::strcmp(argv[1], "help") == 0)
        return usage();
    char *buf = static_cast<char *>(std::malloc(kBufSize));
    // The answer then comes from a small buffer on the stack, so it needs no further allocation.
    if (!buf) {
        char local[kFallbackSize];
        ms_fallback(local, sizeof local);
        std::fputs(local, stdout);
        return 0;
    }
    // The program name is dropped: for "mossstat ether 2" the target word is "ether", and ms_ether
    // receives a count of 1 and the word "2".
    ms_document(kTargets, sizeof kTargets / sizeof kTargets[0], argc - 1, argv + 1, buf, kBufSize);
    std::fputs(buf, stdout);
    std::free(buf);
    return 0;
}
