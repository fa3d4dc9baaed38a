// tarnshow: prints one view of the bridge database as an XML document for
// the management scripts. It only reads; the exit status is always 0.
//
//   tarnshow show <object> ...
#include <cstdio>
#include <cstring>

#include "show.h"

namespace tarnshow {
namespace {

constexpr const char *kUsage[] = {
    "tarnshow show fdb       vlan         <name>",
    "tarnshow show fdb       port         <id>",
    "tarnshow show vlan      all          [detail]",
    "tarnshow show vlan      <name>",
    "tarnshow show port      all          [vlan]",
    "tarnshow show port      <num>        [stream]",
    "tarnshow show stream    <port/strem>",
    "tarnshow show stream    all",
    "tarnshow show stream    busy         {<num>|all}",
    "tarnshow show ether     <num>",
    "tarnshow show ether     all",
    "tarnshow show protgroup",
};

void print_usage()
{
    for (const char *line : kUsage)
        std::puts(line);
}

// One view: the object word w[1], the selecting word w[2] ("" for any), the
// words the view needs at least, and the view. The first matching row wins,
// so a row selecting on a word stands before the object's catch-all row.
struct Row {
    const char *object;
    const char *select;
    unsigned min_words;
    View view;
};

constexpr Row kRows[] = {
    {"fdb", "vlan", 4, view_fdb_vlan},
    {"fdb", "port", 4, view_fdb_port},
    {"vlan", "all", 3, view_vlan_all},
    {"vlan", "", 3, view_vlan_one},
    {"port", "all", 3, view_port_all},
    {"port", "", 3, view_port_one},
    {"stream", "all", 3, view_stream_all},
    {"stream", "busy", 4, view_stream_busy},
    {"stream", "", 3, view_stream_one},
    {"ether", "", 3, view_ether},
    {"protgroup", "", 2, view_protgroup},
};

bool dispatch(Words w)
{
    for (const Row &row : kRows) {
        if (std::strcmp(w[1], row.object) != 0)
            continue;
        if (row.select[0] != '\0' && (w.size() < 3 || std::strcmp(w[2], row.select) != 0))
            continue;
        return w.size() >= row.min_words && row.view(w);
    }
    return false;
}

} // namespace
} // namespace tarnshow

int main(int argc, char **argv)
{
    using namespace tarnshow;
    if (argc < 3 || std::strcmp(argv[1], "show") != 0 || !dispatch(Words(argv + 1, size_t(argc - 1))))
        print_usage();
    return 0;
}
