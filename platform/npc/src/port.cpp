// The port family: NP ports 0-74, their mode bits, parameters, policers,
// CoS maps, default classes and bandwidth calculation modes.
//
// Creation (set_port_param with NPC_PP_CREATE) starts the port's slot afresh;
// set_port_param without it and delete_port need a port the NP holds. The
// other commands are accepted on any port in range and land in its slot.

#include "sim.h"

namespace npsim {
namespace {

// Keeps the NP's port slots and defines the commands that change them. The parameters travel in a
// record of their own with a mask that says which to take; the other commands share a record of
// plain words, whose meaning the builder, the apply function and the format function of a command
// must agree on. These values are the row numbers in the kinds, so their order must match the
// table below. None of the apply functions takes the NP's lock; the caller has to hold it.
enum Row : uint16_t {
    kSetPortParam,
    kSetPortFlags,
    kDeletePort,
    kEnablePort,
    kDisablePort,
    kSetClassPolicing,
    kSetCosmap,
    kSetDefClass,
    kSetBandwidthCalcMode,
    kRows
};
constexpr uint16_t kind(Row r) { return kind_of(kPort, r); }

// The reserved byte fills offset 13, which would otherwise be padding before tagtype, so all 20
// bytes copied into the command have a set value.
struct ParamArgs {
    int32_t npport;
    uint32_t mask;
    uint16_t p_flag;
    uint8_t p_type;
    uint8_t pri;
    uint8_t phport;
    uint8_t reserved;
    uint16_t tagtype;
    uint16_t pvid;
    uint16_t fid;
};

// The other commands: the port and up to nine words.
struct PortArgs {
    int32_t npport;
    uint32_t w[9];
};

// Null means out of range only. Commands that need a held port test exists themselves.
npsim_port_t *port_in_range(npsim_state_t &st, int32_t npport)
{
    return npport >= 0 && npport < NPSIM_PORTS ? &st.ports[npport] : nullptr;
}

int32_t apply_param(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<ParamArgs>(c);
    npsim_port_t *p = port_in_range(st, a.npport);
    if (!p)
        return NPC_ERR_ARG;
    // With create, parameters whose mask bit is clear end up zero; without it they keep their old
    // values.
    if (a.mask & NPC_PP_CREATE) {
        *p = npsim_port_t{};
        // The zeroed slot has also lost its enabled state, policers, CoS map and default class, so
        // commands that set these have to come after the create to last.
        p->exists = 1;
    } else if (!p->exists) {
        return NPC_ERR_NOPORT;
    }
    if (a.mask & NPC_PP_FLAG)
        p->p_flag = a.p_flag;
    if (a.mask & NPC_PP_TYPE)
        p->p_type = a.p_type;
    if (a.mask & NPC_PP_PRI)
        p->pri = a.pri;
    if (a.mask & NPC_PP_PHPORT)
        p->phport = a.phport;
    if (a.mask & NPC_PP_TAGTYPE)
        p->tagtype = a.tagtype;
    if (a.mask & NPC_PP_PVID)
        p->pvid = a.pvid;
    if (a.mask & NPC_PP_FID)
        p->fid = a.fid;
    return 0;
}

// All parameters are traced, also those the mask leaves out.
void format_param(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<ParamArgs>(c);
    t.add(" %d 0x%x 0x%x %u %u %u 0x%x %u 0x%x", a.npport, a.mask, a.p_flag, a.p_type, a.pri, a.phport,
          a.tagtype, a.pvid, a.fid);
}

int32_t apply_flags(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<PortArgs>(c);
    npsim_port_t *p = port_in_range(st, a.npport);
    if (!p)
        return NPC_ERR_ARG;
    uint32_t keep = a.w[1];
    // Bits set in keep stay as they are and the rest come from the flags. With p_flag 0x41, flags
    // 0x30 and keep 0x0F, 0x01 is kept and 0x30 taken, giving 0x31. A keep of 0 replaces every
    // bit.
    p->p_flag = (p->p_flag & keep) | (a.w[0] & ~keep);
    return 0;
}

void format_flags(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<PortArgs>(c);
    t.add(" %d 0x%x 0x%x", a.npport, a.w[0], a.w[1]);
}

int32_t apply_delete(npsim_state_t &st, npc_cmd &c)
{
    npsim_port_t *p = port_in_range(st, cmd_args<PortArgs>(c).npport);
    if (!p)
        return NPC_ERR_ARG;
    // A delete zeroes the whole slot, exists included, so a second one ends here. Settings made on
    // a port that was never created are not cleared by it either.
    if (!p->exists)
        return NPC_ERR_NOPORT;
    *p = npsim_port_t{};
    return 0;
}

// On is the value stored, so enable and disable share one body. The port need not exist yet, but a
// later create sets it back to disabled.
template <uint32_t On>
int32_t apply_enable(npsim_state_t &st, npc_cmd &c)
{
    npsim_port_t *p = port_in_range(st, cmd_args<PortArgs>(c).npport);
    if (!p)
        return NPC_ERR_ARG;
    p->enabled = On;
    return 0;
}

void format_port(const npc_cmd &c, Text &t) { t.add(" %d", cmd_args<PortArgs>(c).npport); }

int32_t apply_policing(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<PortArgs>(c);
    npsim_port_t *p = port_in_range(st, a.npport);
    // The class indexes eight policers, so above 7 the write would leave the array. A negative
    // class is a large unsigned number here and is refused too.
    if (!p || a.w[0] > 7)
        return NPC_ERR_ARG;
    npsim_policing_t &pol = p->policing[a.w[0]];
    pol.rate = a.w[1];
    pol.burst = a.w[2];
    // The colour crossed the command as an unsigned word; the cast brings a negative one back.
    pol.color = static_cast<int32_t>(a.w[3]);
    return 0;
}

void format_policing(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<PortArgs>(c);
    t.add(" %d %d %u %u %d", a.npport, static_cast<int32_t>(a.w[0]), a.w[1], a.w[2],
          static_cast<int32_t>(a.w[3]));
}

int32_t apply_cosmap(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<PortArgs>(c);
    npsim_port_t *p = port_in_range(st, a.npport);
    if (!p)
        return NPC_ERR_ARG;
    p->cos_mask = a.w[0];
    // The map takes words 1 to 8, which with the mask in word 0 uses all nine words of the record.
    memcpy(p->cosmap, &a.w[1], sizeof p->cosmap);
    return 0;
}

void format_cosmap(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<PortArgs>(c);
    t.add(" %d 0x%x", a.npport, a.w[0]);
    for (int i = 1; i <= 8; ++i)
        t.add(" %u", a.w[i]);
}

int32_t apply_def_class(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<PortArgs>(c);
    npsim_port_t *p = port_in_range(st, a.npport);
    if (!p)
        return NPC_ERR_ARG;
    // The three values are stored unchecked, in the order in which the builder packs them.
    p->def_spno = a.w[0];
    p->def_pri = a.w[1];
    p->def_color = a.w[2];
    return 0;
}

void format_def_class(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<PortArgs>(c);
    t.add(" %d %u %u %u", a.npport, a.w[0], a.w[1], a.w[2]);
}

int32_t apply_bw_mode(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<PortArgs>(c);
    npsim_port_t *p = port_in_range(st, a.npport);
    if (!p)
        return NPC_ERR_ARG;
    p->bw_calc_mode = a.w[0];
    return 0;
}

void format_bw_mode(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<PortArgs>(c);
    t.add(" %d %u", a.npport, a.w[0]);
}

// enable_port and disable_port are the same template, told apart only by the value they store.
const KindRow rows[kRows] = {
    {"set_port_param", apply_param, format_param},
    {"set_port_flags", apply_flags, format_flags},
    {"delete_port", apply_delete, format_port},
    {"enable_port", apply_enable<1>, format_port},
    {"disable_port", apply_enable<0>, format_port},
    {"set_class_policing", apply_policing, format_policing},
    {"set_cosmap", apply_cosmap, format_cosmap},
    {"set_def_class", apply_def_class, format_def_class},
    {"set_bandwidth_calc_mode", apply_bw_mode, format_bw_mode},
};

// Four words are enough for every command built through here; the CoS map needs all nine and fills
// its record itself. Words left out are sent as zero.
npc_cmd *port_cmd(Row r, int npport, uint32_t w0 = 0, uint32_t w1 = 0, uint32_t w2 = 0, uint32_t w3 = 0)
{
    return cmd_make(kind(r), PortArgs{npport, {w0, w1, w2, w3, 0, 0, 0, 0, 0}});
}

}  // namespace

const FamilyTable port_family = {rows, kRows};

}  // namespace npsim

using namespace npsim;

npc_cmd_t *npc_mk_set_port_param(int npport, uint32_t mask, uint16_t p_flag, uint8_t p_type, uint8_t pri,
                                 uint8_t phport, uint16_t tagtype, uint16_t pvid, uint16_t fid)
{
    // The record is filled by position, with the 0 for the reserved byte. p_type, pri and phport
    // are all single bytes, so swapping them would still compile.
    return cmd_make(kind(kSetPortParam), ParamArgs{npport, mask, p_flag, p_type, pri, phport, 0, tagtype, pvid, fid});
}

// A set bit in keep leaves that flag of the port alone, whatever flags says about it.
npc_cmd_t *npc_mk_set_port_flags(int npport, uint32_t flags, uint32_t keep)
{
    return port_cmd(kSetPortFlags, npport, flags, keep);
}

npc_cmd_t *npc_mk_delete_port(int npport) { return port_cmd(kDeletePort, npport); }
npc_cmd_t *npc_mk_enable_port(int npport) { return port_cmd(kEnablePort, npport); }
npc_cmd_t *npc_mk_disable_port(int npport) { return port_cmd(kDisablePort, npport); }

npc_cmd_t *npc_mk_set_class_policing(int npport, int cls, uint32_t rate, uint32_t burst, int color)
{
    // A bad class is not refused here but when the command is applied.
    return port_cmd(kSetClassPolicing, npport, static_cast<uint32_t>(cls), rate, burst, static_cast<uint32_t>(color));
}

npc_cmd_t *npc_mk_set_cosmap(int npport, uint32_t mask, const uint32_t map[8])
{
    // The map words start as zero, so a null map clears the port's CoS map and does not leave the
    // old one.
    PortArgs a{npport, {mask, 0, 0, 0, 0, 0, 0, 0, 0}};
    if (map)
        memcpy(&a.w[1], map, 8 * sizeof(uint32_t));
    return cmd_make(kind(kSetCosmap), a);
}

npc_cmd_t *npc_mk_set_def_class(int npport, uint32_t def_spno, uint32_t def_pri, uint32_t def_color)
{
    return port_cmd(kSetDefClass, npport, def_spno, def_pri, def_color);
}

// The mode is passed on as given, and no range is checked when it is stored.
npc_cmd_t *npc_mk_set_bandwidth_calc_mode(int npport, uint32_t mode)
{
    return port_cmd(kSetBandwidthCalcMode, npport, mode);
}
