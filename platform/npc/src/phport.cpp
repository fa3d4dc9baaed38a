// The physical port family: shaping, MAC interface mode and receive pause of
// the four Ethernet ports (numbers 1-4).

#include "sim.h"

namespace npsim {
namespace {

// Stores shaping, MAC mode and receive pause for the physical ports. A builder packs the port and
// two words into a command; the row in its kind, one of these values, picks the table entry whose
// apply function checks the port and writes its fields. The order here and in the table must
// therefore agree. Ports are checked for range only, with no create step.
enum Row : uint16_t { kSetPhShaping, kSetMacIf, kSetReceptPause, kRows };
constexpr uint16_t kind(Row r) { return kind_of(kPhport, r); }

struct PhArgs {
    int32_t phport;
    uint32_t a;
    uint32_t b;
};

// The array is indexed by the port number itself, so slot 0 is not handed out.
npsim_phport_t *phport_in_range(npsim_state_t &st, int32_t n)
{
    return n >= 1 && n <= NPSIM_PHPORTS ? &st.phports[n] : nullptr;
}

int32_t apply_shaping(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<PhArgs>(c);
    npsim_phport_t *p = phport_in_range(st, a.phport);
    if (!p)
        return NPC_ERR_ARG;
    p->shaping_rate = a.a;
    p->shaping_burst = a.b;
    return 0;
}

void format_shaping(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<PhArgs>(c);
    t.add(" %d %u %u", a.phport, a.a, a.b);
}

int32_t apply_mac_if(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<PhArgs>(c);
    npsim_phport_t *p = phport_in_range(st, a.phport);
    // The mode is unsigned here, so -1 arrives as 0xFFFFFFFF and is refused together with 4 and
    // above.
    if (!p || a.a > 3)
        return NPC_ERR_ARG;
    p->mac_if_mode = static_cast<int32_t>(a.a);
    return 0;
}

int32_t apply_pause(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<PhArgs>(c);
    npsim_phport_t *p = phport_in_range(st, a.phport);
    if (!p)
        return NPC_ERR_ARG;
    // Any value is stored as given, not only 0 and 1.
    p->recept_pause = static_cast<int32_t>(a.a);
    return 0;
}

void format_two(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<PhArgs>(c);
    // The cast back to signed traces -1 as the caller gave it, not as 4294967295.
    t.add(" %d %d", a.phport, static_cast<int32_t>(a.a));
}

const KindRow rows[kRows] = {
    {"set_ph_shaping", apply_shaping, format_shaping},
    {"set_mac_if", apply_mac_if, format_two},
    {"set_recept_pause", apply_pause, format_two},
};

}  // namespace

const FamilyTable phport_family = {rows, kRows};

}  // namespace npsim

using namespace npsim;

npc_cmd_t *npc_mk_set_ph_shaping(int phport, uint32_t rate, uint32_t burst)
{
    return cmd_make(kind(kSetPhShaping), PhArgs{phport, rate, burst});
}

npc_cmd_t *npc_mk_set_mac_if(int ether, int mode)
{
    return cmd_make(kind(kSetMacIf), PhArgs{ether, static_cast<uint32_t>(mode), 0});
}

npc_cmd_t *npc_mk_set_recept_pause(int ether, int on)
{
    return cmd_make(kind(kSetReceptPause), PhArgs{ether, static_cast<uint32_t>(on), 0});
}
