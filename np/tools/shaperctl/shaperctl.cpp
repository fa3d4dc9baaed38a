// shaperctl: the NP's QoS streams, one command per run.
//
//   shaperctl -c <streamno> <pri> | -d <streamno>
//             | -s <streamno> <maxrate> <maxburst> [<minrate> <minburst>]
//             | -q <streamno> <qostype> <deposit> <resolution>
//             | -R <streamno> <class> <color> <min_thresh> <min_drop> <max_thresh> <max_drop>
//             | -S <streamno>

#include <cstdio>

#include "optool.h"

namespace {

using nptool::number;
using nptool::Params;
using nptool::Words;

// Sets up and queries the NP's QoS streams, one command per run. nptool::run picks the row of
// kOptions by its letter, and the row's reader and builder communicate through p.v, whose slots
// follow the command line and not always the order of the NP command. For -S the row also has a
// printer, which exchange calls after a good reply status and before it frees the command. The
// usage text names -a and -r, but they have no row, so they end in that text with nothing sent.
const char kUsage[] =
    "Usage: shaperctl <options> ...\n"
    "  -c <streamno> <pri>                                        : create a stream\n"
    "  -d <streamno>                                              : delete a stream\n"
    "  -s <streamno> <maxrate> <maxburst> [<minrate> <minburst>]  : set the stream's shaping (bit/s, bytes)\n"
    "  -q <streamno> <qostype> <deposit> <resolution>             : set the stream's QoS type\n"
    "  -R <streamno> <class> <color> <min_thresh> <min_drop> <max_thresh> <max_drop>\n"
    "                                                             : set a class's RED values (each at most 100)\n"
    "  -a <streamno> <qno>                                        : add a queue to the stream (not supported)\n"
    "  -r <streamno> <qno>                                        : remove a queue from the stream (not supported)\n"
    "  -S <streamno>                                              : show the stream's statistics\n";

// pri is read and checked, not sent.
bool read_create(const Words &w, Params &p) { return number(w.word[0], INT32_MIN, INT32_MAX, p.v[0]); }

// v: maxrate, maxburst, minrate, minburst; the minimums 0 when absent.
bool read_shaping(const Words &w, Params &p)
{
    // Three words would give minrate without minburst. The row's limits of 2 to 4 cannot exclude
    // that count, so it is refused here.
    if (w.count == 3)
        return false;
    // With two words the loop stops before v[2] and v[3], which keep the zeros run initialised
    // them to.
    for (int i = 0; i < w.count; ++i)
        if (!number(w.word[i], 0, INT32_MAX, p.v[i]))
            return false;
    return true;
}

npc_cmd_t *build_shaping(const Params &p)
{
    auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    // The command takes the minimum pair first, the command line the maximum pair. "-s 1000
    // 10000000 16000 1000000 8000" therefore goes out as 1000000 8000 10000000 16000.
    return npc_mk_set_stream_shaping(p.object, u(p.v[2]), u(p.v[3]), u(p.v[0]), u(p.v[1]));
}

bool read_qostype(const Words &w, Params &p)
{
    // Deposit and resolution must not be negative, since the builder casts them to uint32_t; the
    // qostype stays signed and is not limited here.
    return number(w.word[0], INT32_MIN, INT32_MAX, p.v[0]) && number(w.word[1], 0, INT32_MAX, p.v[1]) &&
           number(w.word[2], 0, INT32_MAX, p.v[2]);
}

// class, color, then the four RED values, each at most 100.
bool read_red(const Words &w, Params &p)
{
    // Class and color, the first two, accept any 32-bit number; the other four must lie in 0 to
    // 100. The row demands exactly six words, so w.word[5] exists.
    for (int i = 0; i < 6; ++i)
        if (!number(w.word[i], i < 2 ? INT32_MIN : 0, i < 2 ? INT32_MAX : 100, p.v[i]))
            return false;
    return true;
}

void print_statis(const Params &p, const npc_cmd_t *cmd)
{
    const npc_stream_class_statis_t *cls = nullptr;
    if (npc_rd_get_stream_statis(cmd, &cls) != 0)
        return;
    auto lu = [](uint32_t v) { return static_cast<unsigned long>(v); };
    // The stream's figure is the sum over its eight classes: 1000 octets in class 0 and 500 in
    // class 3 print as 1500.
    uint32_t octets = 0;
    for (int k = 0; k < 8; ++k)
        octets += cls[k].outOctets;
    printf("--- stream(%d) ---\n", p.object);
    printf("%8s: %8lu\n", "octets", lu(octets));
    printf("--- class in stream(%d) ---\n", p.object);
    for (int k = 0; k < 8; ++k) {
        printf("class[%d]: %8s: %8lu  %8s: %8lu  %8s: %8lu\n", k, "octets", lu(cls[k].outOctets), "frames",
               lu(cls[k].outFrames), "discard", lu(cls[k].outDiscards));
        // Three color counters follow the line of their class, indented beneath it.
        for (int c = 0; c < 3; ++c)
            printf("  color[%d]: %8s: %8lu  %8s: %8lu\n", c, "frames", lu(cls[k].color[c].frames), "discard",
                   lu(cls[k].color[c].discards));
    }
}

const nptool::Option kOptions[] = {
    {'c', 1, 1, "sh_create_stream", read_create, [](const Params &p) { return npc_mk_create_stream(p.object); },
     nullptr},
    {'d', 0, 0, "sh_delete_stream", nptool::no_args,
     [](const Params &p) { return npc_mk_delete_stream(p.object); }, nullptr},
    {'s', 2, 4, "sh_set_stream_shaping", read_shaping, build_shaping, nullptr},
    {'q', 3, 3, "sh_set_qostype", read_qostype,
     [](const Params &p) {
         return npc_mk_set_qostype(p.object, p.v[0], static_cast<uint32_t>(p.v[1]), static_cast<uint32_t>(p.v[2]));
     },
     nullptr},
    {'R', 6, 6, "sh_set_red", read_red,
     [](const Params &p) { return npc_mk_set_red(p.object, p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5]); },
     nullptr},
    {'S', 0, 0, "sh_get_stream_statis", nptool::no_args,
     [](const Params &p) { return npc_mk_get_stream_statis(p.object); }, print_statis},
};

const nptool::Tool kTool = {kUsage, "shaperctl:command fail(%d)\n", kOptions, sizeof kOptions / sizeof kOptions[0]};

}  // namespace

int main(int argc, char **argv) { return nptool::run(kTool, argc, argv); }
