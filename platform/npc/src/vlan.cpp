// The VLAN family: VLANs with their member ports (tagged, untagged or
// protocol-based, with the tag type and the bound protocol groups), the
// VLAN flags, and the protocol groups with their EtherTypes.
//
// Creating a VLAN the NP holds starts it afresh; the other VLAN commands
// need a VLAN the NP holds. Adding a port that is a member already updates
// its tag and tag type and, for a protocol-based request, binds one more
// group (a group bound already stays bound once).

#include "sim.h"

// Layouts of the shared state (the same on the host and on the appliance).
static_assert(offsetof(npsim_vlan_member_t, tagtype) == 4);
static_assert(offsetof(npsim_vlan_member_t, groups) == 6);
static_assert(sizeof(npsim_vlan_member_t) == 24);
static_assert(offsetof(npsim_vlan_t, flag) == 8);
static_assert(offsetof(npsim_vlan_t, nmembers) == 9);
static_assert(offsetof(npsim_vlan_t, members) == 16);
static_assert(sizeof(npsim_vlan_t) == 400);
static_assert(offsetof(npsim_protgroup_t, group) == 2);
static_assert(offsetof(npsim_protgroup_t, types) == 4);
static_assert(sizeof(npsim_protgroup_t) == 20);
static_assert(offsetof(npsim_state_t, vlans) % 4 == 0);

namespace npsim {
namespace {

// The values index rows[] further down, so both lists keep the same order: a command added here
// needs its row at the same position there. kRows stays last because it sizes that table.
enum Row : uint16_t {
    kCreateVlan,
    kDeleteVlan,
    kAddPortVlan,
    kRemovePortVlan,
    kSetVlFlag,
    kCreateProtgroup,
    kDeleteProtgroup,
    kAddProtToGroup,
    kRemoveProtFromGroup,
    kRows
};
constexpr uint16_t kind(Row r) { return kind_of(kVlan, r); }

constexpr int32_t kMaxVid = 8191;
constexpr int32_t kMaxGroup = 0xFFFF;

// Every command of the family: up to six words.
struct VlanArgs {
    // What each word means depends on the command; words a command does not use are 0.
    int32_t w[6];
};

npc_cmd *vlan_cmd(Row r, int32_t w0, int32_t w1 = 0, int32_t w2 = 0, int32_t w3 = 0, int32_t w4 = 0,
                  int32_t w5 = 0)
{
    return cmd_make(kind(r), VlanArgs{{w0, w1, w2, w3, w4, w5}});
}

bool vid_ok(int32_t vid) { return vid >= 0 && vid <= kMaxVid; }

// The record held already, else the first free slot of the table, started
// afresh; null when the table is full.
template <class T, size_t N>
T *fresh_slot(T (&table)[N], T *held)
{
    // The loop runs only while held is null, so a record passed in skips the search, and the first
    // free slot found ends it.
    for (size_t i = 0; !held && i < N; ++i)
        if (!table[i].in_use)
            held = &table[i];
    if (held) {
        *held = T{};
        // Set after the reset, which clears in_use along with the rest; without it the slot would
        // still count as free.
        held->in_use = 1;
    }
    return held;
}
bool group_ok(int32_t g) { return g >= 0 && g <= kMaxGroup; }
bool port_ok(int32_t npport) { return npport >= 0 && npport < NPSIM_PORTS; }

npsim_vlan_t *held_vlan(npsim_state_t &st, int32_t vid)
{
    // The range is checked before the cast to 16 bits: 65537 would otherwise become 1 and find
    // VLAN 1.
    int i = vid_ok(vid) ? vlan_lookup(st, static_cast<uint16_t>(vid)) : -1;
    return i < 0 ? nullptr : &st.vlans[i];
}

// The VLAN a command names: 0 with `v` set, NPC_ERR_ARG for a VID out of
// range, NPC_ERR_NOENTRY for one the NP does not hold.
int32_t named_vlan(npsim_state_t &st, int32_t vid, npsim_vlan_t *&v)
{
    if (!vid_ok(vid))
        return NPC_ERR_ARG;
    v = held_vlan(st, vid);
    return v ? 0 : NPC_ERR_NOENTRY;
}

int member_index(const npsim_vlan_t &v, int32_t npport)
{
    // Members fill slots 0 to nmembers - 1 without gaps, a rule that adding and removing a port
    // both keep, so the scan can stop at nmembers.
    for (int i = 0; i < v.nmembers; ++i)
        if (v.members[i].npport == npport)
            return i;
    return -1;
}

int32_t apply_create_vlan(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<VlanArgs>(c);
    // Every word is checked before fresh_slot, which wipes a VLAN already held. A refused command
    // therefore leaves that VLAN's members and flag as they were.
    if (!vid_ok(a.w[0]) || a.w[1] < 0 || a.w[1] > 0xFFFF || a.w[2] < 0 || a.w[2] > 0xFFFF)
        return NPC_ERR_ARG;
    // Passing the held VLAN reuses its slot, so one VID never takes two slots. It also means
    // NPC_ERR_FULL can only come up for a VID that is new to the table.
    npsim_vlan_t *v = fresh_slot(st.vlans, held_vlan(st, a.w[0]));
    if (!v)
        return NPC_ERR_FULL;
    v->vid = static_cast<uint16_t>(a.w[0]);
    v->fid = static_cast<uint16_t>(a.w[1]);
    v->fid2 = static_cast<uint16_t>(a.w[2]);
    return 0;
}

int32_t apply_delete_vlan(npsim_state_t &st, npc_cmd &c)
{
    npsim_vlan_t *v = nullptr;
    if (int32_t err = named_vlan(st, cmd_args<VlanArgs>(c).w[0], v))
        return err;
    *v = npsim_vlan_t{};
    return 0;
}

// vid, npport, tag, tagtype, protocol, group
int32_t apply_add_port(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<VlanArgs>(c);
    const bool protocol = a.w[4] != 0;
    // The group word counts only for a protocol-based request; otherwise it is ignored, whatever
    // its value.
    if (!port_ok(a.w[1]) || (protocol && !group_ok(a.w[5])))
        return NPC_ERR_ARG;
    npsim_vlan_t *v = nullptr;
    if (int32_t err = named_vlan(st, a.w[0], v))
        return err;
    int i = member_index(*v, a.w[1]);
    if (i < 0) {
        // Tested only for a new port, so a port that is already a member can still be updated when
        // the VLAN is full.
        if (v->nmembers == NPSIM_VLAN_MEMBERS)
            return NPC_ERR_FULL;
        // The old nmembers is the first unused slot. With members in slots 0 and 1, the new port
        // goes to slot 2 and nmembers becomes 3.
        i = v->nmembers++;
        v->members[i] = npsim_vlan_member_t{};
        v->members[i].npport = static_cast<uint8_t>(a.w[1]);
    }
    npsim_vlan_member_t &m = v->members[i];
    m.tagged = a.w[2] ? 1 : 0;
    m.tagtype = static_cast<uint16_t>(a.w[3]);
    // A request without a protocol leaves the protocol mark and the bound groups alone; only the
    // tag and tag type above change.
    if (protocol) {
        m.protocol = 1;
        const auto g = static_cast<uint16_t>(a.w[5]);
        // Looks for the group among those bound. With groups {5}, binding 5 again keeps ngroups at
        // 1, while binding 9 stores it at index 1 and makes ngroups 2.
        bool bound = false;
        for (int k = 0; k < m.ngroups; ++k)
            bound = bound || m.groups[k] == g;
        if (!bound) {
            if (m.ngroups == NPSIM_MEMBER_GROUPS)
                return NPC_ERR_FULL;
            m.groups[m.ngroups++] = g;
        }
    }
    return 0;
}

int32_t apply_remove_port(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<VlanArgs>(c);
    if (!port_ok(a.w[1]))
        return NPC_ERR_ARG;
    npsim_vlan_t *v = nullptr;
    if (int32_t err = named_vlan(st, a.w[0], v))
        return err;
    int i = member_index(*v, a.w[1]);
    if (i < 0)
        return NPC_ERR_NOPORT;
    // Closes the gap by moving later members down one slot, which keeps their order: removing port
    // 4 from 1, 4, 7 leaves 1, 7. For the last member the loop does nothing.
    for (int k = i + 1; k < v->nmembers; ++k)
        v->members[k - 1] = v->members[k];
    // nmembers drops first, so the index is that of the old last slot. Clearing it removes the
    // copy the shift left behind.
    v->members[--v->nmembers] = npsim_vlan_member_t{};
    return 0;
}

int32_t apply_vl_flag(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<VlanArgs>(c);
    npsim_vlan_t *v = nullptr;
    if (int32_t err = named_vlan(st, a.w[0], v))
        return err;
    const auto value = static_cast<uint32_t>(a.w[1]), keep = static_cast<uint32_t>(a.w[2]);
    // Bits set in keep stay as they are and the others come from value: flag 0x05 with keep
    // 0xFFFFFFFC and value 0x02 gives 0x04 | 0x02 = 0x06. The cast keeps the low 8 bits, the width
    // of flag.
    v->flag = static_cast<uint8_t>((v->flag & keep) | (value & ~keep));
    return 0;
}

npsim_protgroup_t *held_group(npsim_state_t &st, int32_t group)
{
    int i = group_ok(group) ? protgroup_lookup(st, static_cast<uint16_t>(group)) : -1;
    return i < 0 ? nullptr : &st.protgroups[i];
}

// The group a command names, after an EtherType word when `type` is not
// null: as named_vlan.
int32_t named_group(npsim_state_t &st, int32_t group, npsim_protgroup_t *&g, const int32_t *type = nullptr)
{
    // Both words are checked before the lookup, so an EtherType out of range gives NPC_ERR_ARG
    // even when the group does not exist. It also lets callers narrow the type to 16 bits without
    // loss.
    if (!group_ok(group) || (type && (*type < 0 || *type > 0xFFFF)))
        return NPC_ERR_ARG;
    g = held_group(st, group);
    return g ? 0 : NPC_ERR_NOENTRY;
}

int32_t apply_create_group(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<VlanArgs>(c);
    if (!group_ok(a.w[0]))
        return NPC_ERR_ARG;
    // Creating a group already held empties its EtherType list and keeps its slot in the table.
    npsim_protgroup_t *g = fresh_slot(st.protgroups, held_group(st, a.w[0]));
    if (!g)
        return NPC_ERR_FULL;
    g->group = static_cast<uint16_t>(a.w[0]);
    return 0;
}

int32_t apply_delete_group(npsim_state_t &st, npc_cmd &c)
{
    npsim_protgroup_t *g = nullptr;
    if (int32_t err = named_group(st, cmd_args<VlanArgs>(c).w[0], g))
        return err;
    npsim_protgroup_t *end = st.protgroups + NPSIM_PROTGROUPS;
    // Later groups move down one slot, so the used slots stay together at the front and keep their
    // order. A pointer taken earlier to a slot from g onwards then shows a different group or a
    // cleared slot. Deleting a VLAN, in contrast, just clears its slot and moves nothing.
    for (npsim_protgroup_t *p = g + 1; p < end; ++p)
        p[-1] = *p;
    // After the shift the last slot still holds a copy of its old content; left there, a full
    // table would list its last group twice.
    end[-1] = npsim_protgroup_t{};
    return 0;
}

// ethertype, group
int32_t apply_add_prot(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<VlanArgs>(c);
    npsim_protgroup_t *g = nullptr;
    if (int32_t err = named_group(st, a.w[1], g, &a.w[0]))
        return err;
    const auto t = static_cast<uint16_t>(a.w[0]);
    // Looked up before the test for a full list, so adding a type the group has already succeeds
    // even when there is no room left.
    for (int k = 0; k < g->ntypes; ++k)
        if (g->types[k] == t)
            return 0;
    if (g->ntypes == NPSIM_GROUP_TYPES)
        return NPC_ERR_FULL;
    g->types[g->ntypes++] = t;
    return 0;
}

int32_t apply_remove_prot(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<VlanArgs>(c);
    npsim_protgroup_t *g = nullptr;
    if (int32_t err = named_group(st, a.w[1], g, &a.w[0]))
        return err;
    for (int k = 0; k < g->ntypes; ++k) {
        // The word can be compared without a cast because named_group has already limited it to
        // 0..0xFFFF.
        if (g->types[k] != a.w[0])
            continue;
        // The same shift as for VLAN members: removing the first of three types moves the other
        // two down and clears the third place.
        for (int j = k + 1; j < g->ntypes; ++j)
            g->types[j - 1] = g->types[j];
        g->types[--g->ntypes] = 0;
        return 0;
    }
    // The answer for a type the group does not list, the same as for a group that does not exist.
    return NPC_ERR_NOENTRY;
}

// Trace text: the words in decimal, tag types and flag values in hex.
void format_words(const npc_cmd &c, Text &t, int n)
{
    auto a = cmd_args<VlanArgs>(c);
    for (int i = 0; i < n; ++i)
        t.add(" %d", a.w[i]);
}
void format_one(const npc_cmd &c, Text &t) { format_words(c, t, 1); }
void format_two(const npc_cmd &c, Text &t) { format_words(c, t, 2); }
void format_three(const npc_cmd &c, Text &t) { format_words(c, t, 3); }

void format_add_port(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<VlanArgs>(c);
    // The casts match %x, which takes an unsigned value. Tagging port 5 in VLAN 10 with tag type
    // 0x8100 gives " 10 5 1 0x8100 0 0".
    t.add(" %d %d %d 0x%x %d %d", a.w[0], a.w[1], a.w[2], static_cast<unsigned>(a.w[3]), a.w[4], a.w[5]);
}

void format_vl_flag(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<VlanArgs>(c);
    t.add(" %d 0x%x 0x%x", a.w[0], static_cast<unsigned>(a.w[1]), static_cast<unsigned>(a.w[2]));
}

void format_prot(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<VlanArgs>(c);
    t.add(" 0x%04x %d", static_cast<unsigned>(a.w[0]), a.w[1]);
}

const KindRow rows[kRows] = {
    {"create_vlan", apply_create_vlan, format_three},
    {"delete_vlan", apply_delete_vlan, format_one},
    {"add_port_vlan", apply_add_port, format_add_port},
    {"remove_port_vlan", apply_remove_port, format_two},
    {"set_vl_flag", apply_vl_flag, format_vl_flag},
    {"create_protgroup", apply_create_group, format_one},
    {"delete_protgroup", apply_delete_group, format_one},
    {"add_prot_to_group", apply_add_prot, format_prot},
    {"remove_prot_from_group", apply_remove_prot, format_prot},
};

}  // namespace

const FamilyTable vlan_family = {rows, kRows};

int vlan_lookup(const npsim_state_t &st, uint16_t vid)
{
    // The in_use test matters for VID 0: a cleared slot has vid 0 too and would match it.
    for (int i = 0; i < NPSIM_VLANS; ++i)
        if (st.vlans[i].in_use && st.vlans[i].vid == vid)
            return i;
    return -1;
}

int protgroup_lookup(const npsim_state_t &st, uint16_t group)
{
    // Free slots are skipped for the same reason as in vlan_lookup, as group 0 is in range.
    for (int i = 0; i < NPSIM_PROTGROUPS; ++i)
        if (st.protgroups[i].in_use && st.protgroups[i].group == group)
            return i;
    return -1;
}

void print_vlans(FILE *out, const npsim_state_t &st)
{
    // Counted first because the totals go into the headings, and a state with neither VLANs nor
    // groups prints nothing at all.
    int nv = 0, ng = 0;
    for (const npsim_vlan_t &v : st.vlans)
        nv += v.in_use ? 1 : 0;
    for (const npsim_protgroup_t &g : st.protgroups)
        ng += g.in_use ? 1 : 0;
    if (nv == 0 && ng == 0)
        return;
    // VLANs in VID order.
    fprintf(out, "\nVLANs: %d\n", nv);
    fprintf(out, "  vid   fid   fid2  flags  members (npport:tag/tagtype, p = protocol groups)\n");
    // Slots are reused in any order, so each possible VID is looked up in turn; this sorts the
    // output without copying or reordering the table.
    for (int vid = 0; vid <= kMaxVid; ++vid) {
        int i = vlan_lookup(st, static_cast<uint16_t>(vid));
        if (i < 0)
            continue;
        const npsim_vlan_t &v = st.vlans[i];
        fprintf(out, "  %4u  %4u  %4u  0x%02x  ", v.vid, v.fid, v.fid2, v.flag);
        if (v.nmembers == 0)
            fprintf(out, " -");
        // A port tagged with type 0x8100 and bound to groups 1 and 2 prints as "
        // 5:tagged/0x8100/p1,2"; an untagged one without groups is just " 5:untagged".
        for (int k = 0; k < v.nmembers; ++k) {
            const npsim_vlan_member_t &m = v.members[k];
            fprintf(out, " %u:%s", m.npport, m.tagged ? "tagged" : "untagged");
            if (m.tagged)
                fprintf(out, "/0x%04x", m.tagtype);
            if (m.protocol) {
                fprintf(out, "/p");
                for (int g = 0; g < m.ngroups; ++g)
                    fprintf(out, "%s%u", g ? "," : "", m.groups[g]);
            }
        }
        fputc('\n', out);
    }
    fprintf(out, "\nprotocol groups: %d\n", ng);
    // Printed in slot order, not by number.
    for (const npsim_protgroup_t &g : st.protgroups) {
        if (!g.in_use)
            continue;
        fprintf(out, "  group %u:", g.group);
        if (g.ntypes == 0)
            fprintf(out, " -");
        for (int k = 0; k < g.ntypes; ++k)
            fprintf(out, " 0x%04x", g.types[k]);
        fputc('\n', out);
    }
}

}  // namespace npsim

using namespace npsim;

// The makers only pack their arguments. Ranges are checked by the apply functions, so a bad VID
// shows up in the reply and not here.
npc_cmd_t *npc_mk_create_vlan(int vid, int fid, int fid2) { return vlan_cmd(kCreateVlan, vid, fid, fid2); }
npc_cmd_t *npc_mk_delete_vlan(int vid) { return vlan_cmd(kDeleteVlan, vid); }

npc_cmd_t *npc_mk_add_port_vlan(int vid, int npport, int tag, uint16_t tagtype, int protocol, int group)
{
    return vlan_cmd(kAddPortVlan, vid, npport, tag, tagtype, protocol, group);
}

npc_cmd_t *npc_mk_remove_port_vlan(int vid, int npport) { return vlan_cmd(kRemovePortVlan, vid, npport); }

npc_cmd_t *npc_mk_set_vl_flag(int vid, uint32_t value, uint32_t keep)
{
    // The casts carry the bit patterns unchanged: keep 0xFFFFFFFE travels as -2 and apply_vl_flag
    // turns it back.
    return vlan_cmd(kSetVlFlag, vid, static_cast<int32_t>(value), static_cast<int32_t>(keep));
}

npc_cmd_t *npc_mk_create_protgroup(int group) { return vlan_cmd(kCreateProtgroup, group); }
npc_cmd_t *npc_mk_delete_protgroup(int group) { return vlan_cmd(kDeleteProtgroup, group); }

npc_cmd_t *npc_mk_add_prot_to_group(uint16_t ethertype, int group)
{
    // A uint16_t widens to a value from 0 to 0xFFFF, so of the two words only the group can fail
    // the range check.
    return vlan_cmd(kAddProtToGroup, ethertype, group);
}

npc_cmd_t *npc_mk_remove_prot_from_group(uint16_t ethertype, int group)
{
    return vlan_cmd(kRemoveProtFromGroup, ethertype, group);
}

const npsim_vlan_t *npsim_vlan_find(uint16_t vid)
{
    Lock lock;
    if (!lock.ok())
        return nullptr;
    int i = vlan_lookup(lock.state(), vid);
    // Points into the live table and is not a copy, so later commands change what the caller sees.
    // Null means either that the lock failed or that the VLAN is not held.
    return i < 0 ? nullptr : &lock.state().vlans[i];
}

const npsim_protgroup_t *npsim_protgroup_find(uint16_t group)
{
    Lock lock;
    if (!lock.ok())
        return nullptr;
    int i = protgroup_lookup(lock.state(), group);
    // Also a pointer into the live table; deleting a group in an earlier slot moves another entry
    // under it.
    return i < 0 ? nullptr : &lock.state().protgroups[i];
}
