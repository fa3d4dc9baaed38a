// physportadm: the NP's physical (Ethernet) ports, one command per run.
//
//   physportadm -P <phport> {on|off} | -s <phport> <rate> <burst>
//               | -M <phport> {full|half} {mii|gmii} | -S <phport>

#include <cstdio>
#include <cstring>

#include "optool.h"

namespace {

using nptool::number;
using nptool::Params;
using nptool::Words;

// Carries out one command on an Ethernet port and, for -S, prints the counters that come back.
// main hands kTool to nptool::run, which finds the letter in kOptions, parses the port number into
// p.object, lets the row's reader fill p.v and passes p to the row's builder. Reader and builder
// meet only in the slots of p.v, so a change to the order in one needs the same change in the
// other. A letter with no row in kOptions, such as -A or -p, ends in the usage text with nothing
// sent.
const char kUsage[] =
    "Usage: physportadm <options> ...\n"
    "  -P <phport> {on|off}               : obey received pause frames or not\n"
    "  -s <phport> <rate> <burst>         : set the port's shaping (bit/s, bytes)\n"
    "  -A <phport> <rate> <burst>         : share the port's shaping (not supported)\n"
    "  -p <phport> <rate> <burst>         : set the port's policing (not supported)\n"
    "  -M <phport> {full|half} {mii|gmii} : set the MAC interface\n"
    "  -S <phport>                        : show the port's statistics\n";

// The match is exact and case-sensitive: "yes" or "On" is refused before an NP handle is opened.
bool read_pause(const Words &w, Params &p)
{
    if (strcmp(w.word[0], "on") == 0)
        p.v[0] = 1;
    else if (strcmp(w.word[0], "off") == 0)
        p.v[0] = 0;
    else
        return false;
    return true;
}

bool read_shaping(const Words &w, Params &p)
{
    // The lower bound of 0 matters because the -s builder casts both numbers to uint32_t, which
    // would turn -1 into 4294967295.
    return number(w.word[0], 0, INT32_MAX, p.v[0]) && number(w.word[1], 0, INT32_MAX, p.v[1]);
}

// The duplex and the interface, each by its first letter: 2 for full, 0
// for half, plus 1 for gmii.
bool read_mac_if(const Words &w, Params &p)
{
    const char d = w.word[0][0], i = w.word[1][0];
    // Later letters are ignored, so "f m" passes as "full mii". An empty word has '\0' as its
    // first character and is refused.
    if ((d != 'f' && d != 'h') || (i != 'm' && i != 'g'))
        return false;
    // "full gmii" gives 2 + 1 = 3, "full mii" 2, "half gmii" 1 and "half mii" 0.
    p.v[0] = (d == 'f' ? 2 : 0) + (i == 'g' ? 1 : 0);
    return true;
}

void print_statis(const Params &, const npc_cmd_t *cmd)
{
    const npc_ph_statis_t *s = nullptr;
    if (npc_rd_get_ph_statis(cmd, &s) != 0)
        return;
    auto pair = [](const char *a, uint32_t x, const char *b, uint32_t y) {
        printf("%8s: %10lu  %8s: %10lu\n", a, static_cast<unsigned long>(x), b, static_cast<unsigned long>(y));
    };
    printf("[receive]\n");
    pair("octets", s->inOctets, "frames", s->inFrames);
    pair("mcast", s->inMCastFrames, "bcast", s->inBCastFrames);
    pair("discard", s->inDiscards, "fragment", s->inFragment);
    pair("align", s->inAlignment, "length", s->inLengthErr);
    pair("fcs err", s->inFCSErr, "oversize", s->inOversize);
    printf("%8s: %10lu\n", "undersiz", static_cast<unsigned long>(s->inUndersize));
    printf("[transmit]\n");
    pair("octets", s->outOctets, "frames", s->outFrames);
    pair("mcast", s->outMCastFrames, "bcast", s->outBCastFrames);
    pair("discard", s->outDiscards, "error", s->outErrors);
}

const nptool::Option kOptions[] = {
    {'P', 1, 1, "ph_set_recept_pause", read_pause,
     [](const Params &p) { return npc_mk_set_recept_pause(p.object, p.v[0]); }, nullptr},
    {'s', 2, 2, "ph_set_shaping", read_shaping,
     [](const Params &p) {
         return npc_mk_set_ph_shaping(p.object, static_cast<uint32_t>(p.v[0]), static_cast<uint32_t>(p.v[1]));
     },
     nullptr},
    {'M', 2, 2, "ph_set_mac_if", read_mac_if, [](const Params &p) { return npc_mk_set_mac_if(p.object, p.v[0]); },
     nullptr},
    {'S', 0, 0, "ph_get_ph_statis", nptool::no_args,
     [](const Params &p) { return npc_mk_get_ph_statis(p.object); }, print_statis},
};

const nptool::Tool kTool = {kUsage, "queueadm:command fail(%d)\n", kOptions, sizeof kOptions / sizeof kOptions[0]};

}  // namespace

int main(int argc, char **argv) { return nptool::run(kTool, argc, argv); }
