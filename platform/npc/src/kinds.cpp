// The table of command kinds: one table per family, found by the family
// number in the kind's high byte.

#include "sim.h"

namespace npsim {
namespace {

void format_joint(const npc_cmd &c, Text &t) { t.add(" %u", c.nparts); }

const KindRow core_rows[] = {
    {"joint", nullptr, format_joint},
};
const FamilyTable core_family = {core_rows, 1};

const FamilyTable *const families[kFamilies] = {
    &core_family,
    &port_family,
    &phport_family,
    &fdb_family,
    &vlan_family,
    &stream_family,
    &classify_family,
    &statis_family,
    &l3if_family,
    &debug_family,
    &statpack_family,
};

}  // namespace

const KindRow *kind_row(uint16_t kind)
{
    unsigned f = kind >> 8, row = kind & 0xFFu;
    if (f >= kFamilies || row >= families[f]->count)
        return nullptr;
    return &families[f]->rows[row];
}

int kind_by_name(const char *name)
{
    if (!name)
        return -1;
    for (unsigned f = 0; f < kFamilies; ++f) {
        for (unsigned r = 0; r < families[f]->count; ++r) {
            if (strcmp(families[f]->rows[r].name, name) == 0)
                return kind_of(static_cast<Family>(f), static_cast<uint16_t>(r));
        }
    }
    return -1;
}

}  // namespace npsim
