// The L3 interface family: interfaces 1-64 on an NP port, enabled or not,
// with a TOS map and a prefilter and a local rule profile bound to them.
//
// Commands other than create need an interface the NP holds; create starts
// the slot afresh. A refused command changes nothing.

#include "sim.h"

// Keeps the NP's L3 interface slots and defines the commands that change them. A builder packs the
// interface number and one word into a new command; when it is applied, the row its kind names
// leads to an apply function, which checks the arguments before it writes to the slot. Binding and
// unbinding of both profile sorts share one pair of functions that are told which fields to work
// on. print_l3if reads the same slots for the state display. None of these functions takes the
// NP's lock, so whoever applies or prints has to hold it.
static_assert(offsetof(npsim_l3if_t, portno) == 2);
// A field that moved without changing the state's size or version would pass the segment's blank
// check and be misread by a process built with the other layout, so the offsets are pinned here.
static_assert(offsetof(npsim_l3if_t, prefilter_bound) == 4);
static_assert(offsetof(npsim_l3if_t, prefilter_prof) == 8);
static_assert(offsetof(npsim_l3if_t, loc_prof) == 10);
static_assert(offsetof(npsim_l3if_t, tos_given) == 12);
static_assert(offsetof(npsim_l3if_t, tos) == 16);
// The eight TOS words take 32 bytes, so the masks start at 16 + 32 = 48 and the record ends at 48
// + 32 = 80.
static_assert(offsetof(npsim_l3if_t, mask) == 48);
static_assert(sizeof(npsim_l3if_t) == 80);
static_assert(offsetof(npsim_state_t, l3) % 4 == 0);

namespace npsim {
namespace {

// The order must match the rows table below, as a kind carries the row in its low byte: kSetTosmap
// is row 4 of family 8, so its kind is 0x0804. New rows go before kRows, which sizes the table.
enum Row : uint16_t {
    kCreateL3if,
    kDeleteL3if,
    kEnableL3if,
    kDisableL3if,
    kSetTosmap,
    kAddPrefilterProf,
    kRemPrefilterProf,
    kAddLocProf,
    kRemLocProf,
    kRows
};
constexpr uint16_t kind(Row r) { return kind_of(kL3if, r); }

// The interface, then one word (the NP port, the TOS map's positions in
// force, or a profile); the TOS map's values and masks ride after the
// buffer.
struct Args {
    int32_t l3if;
    int32_t w;
};

// With the 8 bytes of Args these 64 would make 72, more than the 64-byte argument record holds, so
// they travel in the command's extra bytes.
struct TosExtra {
    uint32_t tos[8];
    uint32_t mask[8];
};

// Interface numbers start at 1 and slots at 0, so interface 1 is ifs[0]. Null means out of range
// only; whether the slot is in use is for the caller to check.
npsim_l3if_t *slot_of(npsim_state_t &st, int32_t n)
{
    return n >= 1 && n <= NPSIM_L3IF_MAX ? &st.l3.ifs[n - 1] : nullptr;
}

// Runs `fn(interface, args)` on the interface a command names, or answers
// that the NP holds no such interface.
template <class Fn>
int32_t with_l3if(npsim_state_t &st, npc_cmd &c, Fn fn)
{
    auto a = cmd_args<Args>(c);
    npsim_l3if_t *x = slot_of(st, a.l3if);
    if (!x)
        return NPC_ERR_ARG;
    // A number out of range and an empty slot get different errors. The callbacks run only on a
    // held interface, so they need not test exists again.
    return x->exists ? fn(*x, a) : NPC_ERR_NOENTRY;
}

int32_t apply_create(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<Args>(c);
    npsim_l3if_t *x = slot_of(st, a.l3if);
    // The port is checked for range only; whether the NP holds it is not looked at.
    if (!x || a.w < 0 || a.w >= NPSIM_PORTS)
        return NPC_ERR_ARG;
    *x = npsim_l3if_t{};
    // The slot has just been zeroed, so creating a held interface again leaves it disabled, with
    // no TOS map and no profile bound.
    x->exists = 1;
    x->portno = static_cast<uint16_t>(a.w);
    return 0;
}

int32_t apply_delete(npsim_state_t &st, npc_cmd &c)
{
    return with_l3if(st, c, [](npsim_l3if_t &x, const Args &) -> int32_t {
        // This clears exists too, so a second delete of the same interface answers
        // NPC_ERR_NOENTRY.
        x = npsim_l3if_t{};
        return 0;
    });
}

int32_t apply_enable(npsim_state_t &st, npc_cmd &c)
{
    return with_l3if(st, c, [](npsim_l3if_t &x, const Args &) -> int32_t {
        x.enabled = 1;
        return 0;
    });
}

int32_t apply_disable(npsim_state_t &st, npc_cmd &c)
{
    return with_l3if(st, c, [](npsim_l3if_t &x, const Args &) -> int32_t {
        x.enabled = 0;
        return 0;
    });
}

int32_t apply_tosmap(npsim_state_t &st, npc_cmd &c)
{
    return with_l3if(st, c, [&](npsim_l3if_t &x, const Args &a) -> int32_t {
        // The word has one bit for each of the eight positions. As unsigned, a negative word
        // becomes a large one, so this single test refuses it along with 0x100 and above.
        if (static_cast<uint32_t>(a.w) > 0xFFu)
            return NPC_ERR_ARG;
        TosExtra t;
        // This reads a whole TosExtra behind the buffer, so a command of this kind must be made
        // with that much extra room, as npc_mk_set_tosmap does.
        memcpy(&t, cmd_extra(c), sizeof t);
        x.tos_given = static_cast<uint32_t>(a.w);
        memcpy(x.tos, t.tos, sizeof x.tos);
        memcpy(x.mask, t.mask, sizeof x.mask);
        return 0;
    });
}

// Binds a rule profile (0-64) in place of the one bound before.
int32_t bind(npsim_state_t &st, npc_cmd &c, uint8_t npsim_l3if_t::*bound, uint16_t npsim_l3if_t::*prof)
{
    return with_l3if(st, c, [&](npsim_l3if_t &x, const Args &a) -> int32_t {
        if (a.w < 0 || a.w >= NPSIM_RULE_PROFILES)
            return NPC_ERR_ARG;
        // Profile 0 is a valid profile, so the number alone could not show that nothing is bound;
        // the flag does.
        x.*bound = 1;
        x.*prof = static_cast<uint16_t>(a.w);
        return 0;
    });
}

// NPC_ERR_NOENTRY here means either that the interface is not held or that it has no such profile
// bound.
int32_t unbind(npsim_state_t &st, npc_cmd &c, uint8_t npsim_l3if_t::*bound, uint16_t npsim_l3if_t::*prof)
{
    return with_l3if(st, c, [&](npsim_l3if_t &x, const Args &) -> int32_t {
        if (!(x.*bound))
            return NPC_ERR_NOENTRY;
        x.*bound = 0;
        x.*prof = 0;
        return 0;
    });
}

int32_t apply_add_prefilter(npsim_state_t &st, npc_cmd &c)
{
    return bind(st, c, &npsim_l3if_t::prefilter_bound, &npsim_l3if_t::prefilter_prof);
}
int32_t apply_rem_prefilter(npsim_state_t &st, npc_cmd &c)
{
    return unbind(st, c, &npsim_l3if_t::prefilter_bound, &npsim_l3if_t::prefilter_prof);
}
int32_t apply_add_loc(npsim_state_t &st, npc_cmd &c)
{
    return bind(st, c, &npsim_l3if_t::loc_bound, &npsim_l3if_t::loc_prof);
}
int32_t apply_rem_loc(npsim_state_t &st, npc_cmd &c)
{
    return unbind(st, c, &npsim_l3if_t::loc_bound, &npsim_l3if_t::loc_prof);
}

void format_one(const npc_cmd &c, Text &t) { t.add(" %d", cmd_args<Args>(c).l3if); }
void format_two(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<Args>(c);
    t.add(" %d %d", a.l3if, a.w);
}
// The builders take the profile first.
void format_bind(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<Args>(c);
    // A bind of profile 5 to interface 2 is held as {2, 5} and traced as " 5 2".
    t.add(" %d %d", a.w, a.l3if);
}

// All eight pairs are traced, also those whose bit in the map word is clear.
void format_tosmap(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<Args>(c);
    TosExtra x;
    memcpy(&x, cmd_extra(c), sizeof x);
    t.add(" %d 0x%02x", a.l3if, static_cast<uint32_t>(a.w));
    for (int i = 0; i < 8; ++i)
        t.add(" %x/%x", x.tos[i], x.mask[i]);
}

const KindRow rows[kRows] = {
    {"create_l3if", apply_create, format_two},
    {"delete_l3if", apply_delete, format_one},
    {"enable_l3if", apply_enable, format_one},
    {"disable_l3if", apply_disable, format_one},
    {"set_tosmap", apply_tosmap, format_tosmap},
    {"add_l3if_prefilter_prof", apply_add_prefilter, format_bind},
    {"rem_l3if_prefilter_prof", apply_rem_prefilter, format_one},
    {"add_l3if_loc_prof", apply_add_loc, format_bind},
    {"rem_l3if_loc_prof", apply_rem_loc, format_one},
};

// Only the argument record is filled here; a caller that asks for extra bytes has to write them
// itself. Null is passed on when no command can be had.
npc_cmd *make(Row r, int32_t l3if, int32_t w = 0, size_t extra = 0)
{
    npc_cmd *c = cmd_new(kind(r), extra);
    if (c) {
        const Args a{l3if, w};
        memcpy(c->args, &a, sizeof a);
    }
    return c;
}

}  // namespace

const FamilyTable l3if_family = {rows, kRows};

void print_l3if(FILE *out, const npsim_state_t &st)
{
    // Counting first keeps the heading out of the display when no interface is held.
    int held = 0;
    for (const npsim_l3if_t &x : st.l3.ifs)
        held += x.exists ? 1 : 0;
    if (!held)
        return;
    fprintf(out, "\nL3 interfaces: %d\n", held);
    fprintf(out, "  l3if  npport  state     prefilter  local\n");
    for (int n = 1; n <= NPSIM_L3IF_MAX; ++n) {
        const npsim_l3if_t &x = st.l3.ifs[n - 1];
        if (!x.exists)
            continue;
        // A 16-bit profile number has at most five digits, so it fits with its terminator; the
        // dash stays when nothing is bound.
        char pf[8] = "-", loc[8] = "-";
        if (x.prefilter_bound)
            snprintf(pf, sizeof pf, "%u", x.prefilter_prof);
        if (x.loc_bound)
            snprintf(loc, sizeof loc, "%u", x.loc_prof);
        fprintf(out, "  %4d  %6u  %-8s  %9s  %5s\n", n, x.portno, x.enabled ? "enabled" : "disabled", pf, loc);
        if (x.tos_given) {
            fprintf(out, "        tosmap 0x%02x:", x.tos_given);
            for (int i = 0; i < 8; ++i)
                fprintf(out, " %x/%x", x.tos[i], x.mask[i]);
            fputc('\n', out);
        }
    }
}

}  // namespace npsim

using namespace npsim;

// The builders check no numbers. A bad one is packed as given and refused when the command is
// applied.
npc_cmd_t *npc_mk_create_l3if(int l3if, int portno) { return make(kCreateL3if, l3if, portno); }
npc_cmd_t *npc_mk_delete_l3if(int l3if) { return make(kDeleteL3if, l3if); }
npc_cmd_t *npc_mk_enable_l3if(int l3if) { return make(kEnableL3if, l3if); }
npc_cmd_t *npc_mk_disable_l3if(int l3if) { return make(kDisableL3if, l3if); }

npc_cmd_t *npc_mk_set_tosmap(int l3if, uint32_t given, const uint32_t tos[8], const uint32_t mask[8])
{
    // Zeroed first, so a null tos or mask sends eight zero words.
    TosExtra x{};
    if (tos)
        memcpy(x.tos, tos, sizeof x.tos);
    if (mask)
        memcpy(x.mask, mask, sizeof x.mask);
    // The cast only changes the type: apply_tosmap turns the word back to unsigned, so a value
    // such as 0x100 arrives intact and is refused there.
    npc_cmd *c = make(kSetTosmap, l3if, static_cast<int32_t>(given), sizeof x);
    if (c)
        memcpy(cmd_extra(*c), &x, sizeof x);
    return c;
}

// make() wants the interface first. Both numbers are ints, so a swap would compile and bind the
// wrong way round.
npc_cmd_t *npc_mk_add_l3if_prefilter_prof(int profile, int l3if) { return make(kAddPrefilterProf, l3if, profile); }
npc_cmd_t *npc_mk_rem_l3if_prefilter_prof(int l3if) { return make(kRemPrefilterProf, l3if); }
npc_cmd_t *npc_mk_add_l3if_loc_prof(int profile, int l3if) { return make(kAddLocProf, l3if, profile); }
npc_cmd_t *npc_mk_rem_l3if_loc_prof(int l3if) { return make(kRemLocProf, l3if); }
