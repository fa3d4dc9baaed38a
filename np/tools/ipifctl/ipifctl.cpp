// ipifctl: the NP's L3 interfaces, one command per run.
//
//   ipifctl -c <l3if> <portno> | -d | -e | -D <l3if> | -t <l3if> <tos/mask> x 8
//           | -P <l3if> <prefilter profile> | -L <l3if> <local profile> | -S <l3if>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "optool.h"
#include "tarn/numread.h"

namespace {

using nptool::Params;
using nptool::Words;

// Supplies the option table from which nptool::run works the NP's L3 interfaces. For an option, a
// reader turns the command words into Params, a builder makes the NP command from them, and a
// printer, where there is one, shows the reply. Readers and builders share the layout of
// Params::v, so a change in one must be matched in the other.
constexpr int32_t kUnbind = 65535;  // the profile number that unbinds

const char kUsage[] =
    "Usage: ipifctl <options> ...\n"
    "  -c <l3if> <portno>             : create an L3 interface on an NP port\n"
    "  -d <l3if>                      : delete an L3 interface\n"
    "  -e <l3if>                      : enable an L3 interface\n"
    "  -D <l3if>                      : disable an L3 interface\n"
    "  -t <l3if> <tos/mask> x 8       : set the TOS map, eight hexadecimal pairs (mask=0 is through)\n"
    "  -P <l3if> <prefilter profile>  : bind a prefilter profile (65535 unbinds)\n"
    "  -L <l3if> <local profile>      : bind a local rule profile (65535 unbinds)\n"
    "  -S <l3if>                      : show the L3 interface's statistics\n";

// The bounds span all of int32_t, so no port number is refused here for its size.
bool read_port(const Words &w, Params &p) { return nptool::number(w.word[0], INT32_MIN, INT32_MAX, p.v[0]); }

// The upper bound is the unbind number itself, so 65535 passes and the builders decide what it
// means.
bool read_profile(const Words &w, Params &p) { return nptool::number(w.word[0], 0, kUnbind, p.v[0]); }

// A TOS map position "tos/mask", both hexadecimal bytes.
bool tos_pair(const char *word, int32_t &tos, int32_t &mask)
{
    // Splits at the first slash: "b8/fc" gives TOS 184 and mask 252. The outputs are written only
    // after both halves have passed.
    const char *slash = strchr(word, '/');
    if (!slash)
        return false;
    const auto t = tarn::read_hex(std::string_view(word, static_cast<size_t>(slash - word)));
    const auto m = tarn::read_hex(slash + 1);
    if (!t || !m || *t > 0xFF || *m > 0xFF)
        return false;
    tos = static_cast<int32_t>(*t);
    mask = static_cast<int32_t>(*m);
    return true;
}

// v[0-7] the TOS values, v[8-15] the masks; a position whose mask is 0
// lets its frames through unmapped and leaves the map's positions in force.
bool read_tosmap(const Words &w, Params &p)
{
    // Starts with all eight positions given and clears the bit of each one with mask 0: a zero
    // mask at position 2 leaves 0xFB.
    p.given = 0xFF;
    for (int i = 0; i < 8; ++i) {
        if (!tos_pair(w.word[i], p.v[i], p.v[8 + i]))
            return false;
        if (p.v[8 + i] == 0)
            p.given &= ~(1u << i);
    }
    return true;
}

// Passes all eight positions, skipped ones included; p.given tells which of them count.
npc_cmd_t *build_tosmap(const Params &p)
{
    uint32_t tos[8], mask[8];
    for (int i = 0; i < 8; ++i) {
        tos[i] = static_cast<uint32_t>(p.v[i]);
        mask[i] = static_cast<uint32_t>(p.v[8 + i]);
    }
    return npc_mk_set_tosmap(p.object, p.given, tos, mask);
}

// The add builder takes the profile first and the interface second, while the remove builder needs
// the interface alone.
npc_cmd_t *build_prefilter(const Params &p)
{
    return p.v[0] == kUnbind ? npc_mk_rem_l3if_prefilter_prof(p.object)
                             : npc_mk_add_l3if_prefilter_prof(p.v[0], p.object);
}

// Same choice as build_prefilter, for the local rule profile.
npc_cmd_t *build_loc(const Params &p)
{
    return p.v[0] == kUnbind ? npc_mk_rem_l3if_loc_prof(p.object) : npc_mk_add_l3if_loc_prof(p.v[0], p.object);
}

// Prints nothing when the reply cannot be decoded. The casts make the counters match %lu whatever
// their own width.
void print_statis(const Params &p, const npc_cmd_t *cmd)
{
    const npc_l3_statis_t *s = nullptr;
    if (npc_rd_get_l3_statis(cmd, &s) != 0)
        return;
    printf("--- L3 interface(%d) ---\n", p.object);
    printf("[receive]\n");
    printf("%11s: %10lu\t%11s: %10lu\n", "frames", static_cast<unsigned long>(s->inFrames), "discards",
           static_cast<unsigned long>(s->inDiscards));
    printf("[transmit]\n");
    printf("%11s: %10lu\t%11s: %10lu\n", "frames", static_cast<unsigned long>(s->outFrames), "discards",
           static_cast<unsigned long>(s->outDiscards));
}

// The two numbers after the letter match the count of words its reader takes, and they protect it:
// read_tosmap reads word[0] to word[7] without checking that they are there. The lambdas capture
// nothing, so they can stand as plain function pointers. Only -S has a printer.
const nptool::Option kOptions[] = {
    {'c', 1, 1, "l3_create_l3if", read_port, [](const Params &p) { return npc_mk_create_l3if(p.object, p.v[0]); },
     nullptr},
    {'d', 0, 0, "l3_delete_l3if", nptool::no_args, [](const Params &p) { return npc_mk_delete_l3if(p.object); },
     nullptr},
    {'e', 0, 0, "l3_enable_l3if", nptool::no_args, [](const Params &p) { return npc_mk_enable_l3if(p.object); },
     nullptr},
    {'D', 0, 0, "l3_disable_l3if", nptool::no_args, [](const Params &p) { return npc_mk_disable_l3if(p.object); },
     nullptr},
    {'t', 8, 8, "l3_set_tosmap", read_tosmap, build_tosmap, nullptr},
    {'P', 1, 1, "l3_set_prefilter_prof", read_profile, build_prefilter, nullptr},
    {'L', 1, 1, "l3_set_loc_prof", read_profile, build_loc, nullptr},
    {'S', 0, 0, "l3_get_l3_statis", nptool::no_args, [](const Params &p) { return npc_mk_get_l3_statis(p.object); },
     print_statis},
};

const nptool::Tool kTool = {kUsage, "queueadm:command fail(%d)\n", kOptions, sizeof kOptions / sizeof kOptions[0]};

}  // namespace

int main(int argc, char **argv) { return nptool::run(kTool, argc, argv); }
