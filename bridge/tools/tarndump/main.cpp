// tarndump: prints the configuration, or one part of it, as configuration-
// command lines inside the XML answer the management front end reads.
//
//   tarndump [all|ether|port|stream|protgroup|vlan|classify|fdb|mirror]
//
// The parts are always printed in the order of kParts. When the database
// cannot be opened the answer is NG: an OK answer with empty parts, saved
// as the configuration, would erase the appliance's configuration at the
// next boot. The exit status is 0 either way.
#include <cstdio>
#include <cstring>
#include "tarn/sysv.h"
#include "tarn/xmlanswer.h"
#include "tarnfdb.h"

namespace {

using Replay = int (*)(const char *prefix, const char *suffix);

constexpr const char *kPrefix = "    <command>tarnconfig ";
constexpr const char *kSuffix = "</command>\n";

// One part of the configuration: the argument that selects it and its
// replay operations, in order.
struct Part {
    const char *word;
    Replay replays[2];
};

constexpr Part kParts[] = {
    {"ether", {tarnfdb_reconfig_ether}},
    {"port", {tarnfdb_reconfig_port}},
    {"stream", {tarnfdb_reconfig_stream}},
    {"protgroup", {tarnfdb_reconfig_protgroup}},
    {"vlan", {tarnfdb_reconfig_vlan}},
    {"classify", {tarnfdb_reconfig_classify}},
    {"fdb", {tarnfdb_reconfig_sfil, tarnfdb_reconfig_lfil}},
    {"mirror", {tarnfdb_reconfig_mirror}},
};

// Both segments are there and the system's own (tarn/sysv.h). Asked of
// the system rather than of the library, whose failed open prints a line of
// its own on standard output, which would spoil the answer.
bool database_opens()
{
    return tarn::sysv::open_existing(TARNFDB_CONFIG_KEY, 0) >= 0 && tarn::sysv::open_existing(TARNFDB_FDB_KEY, 0) >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    const char *want = argc > 1 ? argv[1] : "all";
    if (!database_opens()) {
        tarn::xml::Writer w(stdout);
        tarn::xml::answer_ng(w, 1, {"bridge database cannot be opened."});
        return 0;
    }
    std::puts("<response>");
    std::puts("  <result>OK</result>");
    std::puts("  <config>");
    const bool all = std::strcmp(want, "all") == 0;
    for (const Part &part : kParts) {
        if (!all && std::strcmp(want, part.word) != 0)
            continue;
        for (Replay replay : part.replays)
            if (replay)
                replay(kPrefix, kSuffix);
    }
    std::puts("  </config>");
    std::puts("</response>");
    return 0;
}
