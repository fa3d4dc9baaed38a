// The target clear: a counter family cleared in the NP and in the
// maintenance store.

#include <cstring>

#include "ms.h"

namespace ms {
namespace {

struct ClearRow {
    const char *word;
    uint32_t np_mask;     // NPC_STATIS_ families
    bool mainte;          // libsmtnce_Clear_Stats is called
    int mainte_mask;      // its mask (-1 every group, 0 the named group)
    const char *group;
};

constexpr ClearRow kRows[] = {
    {"all", 0xFFFFFFFFu, true, -1, nullptr},
    {"ether", NPC_STATIS_ETHER, true, 0, "ether"},
    {"port", NPC_STATIS_PORT, true, 0, "classify"},
    {"vlan", NPC_STATIS_PV, true, 0, "portvlan"},
    {"stream", NPC_STATIS_STREAM, true, 24, nullptr},  // "stream" and "class"
    {"vif", NPC_STATIS_L3, false, 0, nullptr},
};

}  // namespace

int ms_clearstats(int argc, Args argv, Doc &)
{
    if (argc < 1)
        return MOSSSTAT_E_PARAM;
    const ClearRow *row = nullptr;
    for (const ClearRow &r : kRows) {
        if (std::strcmp(argv[0], r.word) == 0)
            row = &r;
    }
    if (!row)
        return MOSSSTAT_E_PARAM;
    int sent;
    {
        NpCall np;
        if (int e = np.open())
            return e;
        sent = np.send(npc_mk_clear_statis(row->np_mask));
        if (!np.cmd())
            return MOSSSTAT_E_NORES;
    }
    if (sent == 0 && row->mainte)
        return libsmtnce_Clear_Stats(row->mainte_mask, row->group);
    return sent;
}

}  // namespace ms
