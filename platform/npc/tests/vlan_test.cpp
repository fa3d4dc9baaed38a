// The simulated NP's VLANs and protocol groups: each row sends one command
// on one NP and checks its outcome, its trace line and what the NP holds
// after it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "npc.h"
#include "npsim.h"

namespace {

// Status of one send (-2 when the call itself failed); the command is freed.
int send_once(npc_handle_t *h, npc_cmd_t *c, int *err = nullptr)
{
    // A failed call gives -2, which keeps it apart from the -1 the tests expect when the NP
    // answered but refused the command.
    int rc = npc_call(h, 0, c, nullptr, 0);
    int status = rc == 0 ? npc_status(c) : -2;
    // The error code is read out of the command itself, so this must come before the free. It is
    // read even when the call failed.
    if (err)
        *err = npc_rd_err(c);
    // The command is freed whatever the outcome, so a caller can build one inside the argument
    // list but must not touch it afterwards.
    npc_cmdNFreeB(c);
    return status;
}

std::string trace_line(uint32_t i)
{
    char buf[NPSIM_TRACE_TEXT];
    return npsim_trace_get(i, buf, sizeof buf) == 0 ? buf : "<none>";
}

// Members of a VLAN as "npport:t/tagtype" or "npport:u", "+p1,2" for groups.
std::string members(uint16_t vid)
{
    const npsim_vlan_t *v = npsim_vlan_find(vid);
    // Kept distinct from the empty string, which means the VLAN exists but has no members.
    if (!v)
        return "<no vlan>";
    std::string s;
    for (int i = 0; i < v->nmembers; ++i) {
        // Members are written in table order, not sorted, so comparing the string also checks the
        // order: port 5 added before port 3 gives "5:u 3:t/88a8".
        const npsim_vlan_member_t &m = v->members[i];
        char part[64];
        snprintf(part, sizeof part, "%s%u:%s", i ? " " : "", m.npport, m.tagged ? "t" : "u");
        s += part;
        // The tag type is shown for tagged members only; the 0x8100 given with an untagged port is
        // therefore not checked through this string.
        if (m.tagged) {
            snprintf(part, sizeof part, "/%x", m.tagtype);
            s += part;
        }
        // The first group brings the "+p" and later ones a comma, so groups 1 and 2 on untagged
        // port 7 read "7:u+p1,2".
        for (int g = 0; g < m.ngroups; ++g) {
            snprintf(part, sizeof part, "%s%u", g ? "," : "+p", m.groups[g]);
            s += part;
        }
    }
    return s;
}

// Ethernet types of a protocol group in table order, four hex digits each with a blank between:
// 0x0800 and 0x86DD give "0800 86dd". An empty string means the group exists without types.
std::string types(uint16_t group)
{
    const npsim_protgroup_t *g = npsim_protgroup_find(group);
    if (!g)
        return "<no group>";
    std::string s;
    for (int i = 0; i < g->ntypes; ++i) {
        char part[16];
        snprintf(part, sizeof part, "%s%04x", i ? " " : "", g->types[i]);
        s += part;
    }
    return s;
}

// Gives each test a reset NP and a handle of its own. The row test expects its first command at
// trace entry 0, so neither the reset nor npc_init may leave a trace entry behind.
class NpVlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test sends on a null
        // handle.
        ASSERT_EQ(npsim_reset(), 0);
        h = npc_init();
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override { npc_release(h); }
    npc_handle_t *h = nullptr;
};

// The rows share one NP and run in order, each building on the state the earlier ones left.
// Adding, dropping or moving a row can change what later rows must expect.
TEST_F(NpVlan, CommandsChangeVlansAndGroupsAndAreTraced)
{
    // One step of the script. The command comes from a function so that it is built only when its
    // turn comes, since send_once frees it; holds is likewise evaluated after the send.
    struct Row {
        std::function<npc_cmd_t *()> make;
        int err;  // NPC_ERR_* of the reply, 0 for success
        const char *line;
        std::function<bool()> holds;
    };
    // The flag rows on VLAN 10 chain from 0: value 1 keep 0xFE gives 0x1, value 2 keep 0xFD gives
    // (1 & 0xFD) | (2 & 0x02) = 0x3, and value 0 keep 0xFE clears bit 0 and leaves 0x2.
    const Row rows[] = {
        {[] { return npc_mk_create_vlan(10, 10, 10); }, 0, "create_vlan 10 10 10 -> ok",
         [] { const npsim_vlan_t *v = npsim_vlan_find(10); return v && v->fid == 10 && v->fid2 == 10 && v->flag == 0; }},
        {[] { return npc_mk_create_vlan(5000, 5000, 5000); }, 0, "create_vlan 5000 5000 5000 -> ok",
         [] { return npsim_vlan_find(5000) != nullptr; }},
        {[] { return npc_mk_create_vlan(8192, 1, 1); }, NPC_ERR_ARG, "create_vlan 8192 1 1 -> bad status",
         [] { return npsim_vlan_find(8192 & 0xFFFF) == nullptr; }},
        {[] { return npc_mk_add_port_vlan(10, 5, 0, 0x8100, 0, 0); }, 0, "add_port_vlan 10 5 0 0x8100 0 0 -> ok",
         [] { return members(10) == "5:u"; }},
        {[] { return npc_mk_add_port_vlan(10, 3, 1, 0x88A8, 0, 0); }, 0, "add_port_vlan 10 3 1 0x88a8 0 0 -> ok",
         [] { return members(10) == "5:u 3:t/88a8"; }},
        // A second protocol group on one member binds both, a repeated one once.
        {[] { return npc_mk_add_port_vlan(10, 7, 0, 0x8100, 1, 1); }, 0, "add_port_vlan 10 7 0 0x8100 1 1 -> ok",
         [] { return members(10) == "5:u 3:t/88a8 7:u+p1"; }},
        {[] { return npc_mk_add_port_vlan(10, 7, 0, 0x8100, 1, 2); }, 0, "add_port_vlan 10 7 0 0x8100 1 2 -> ok",
         [] { return members(10) == "5:u 3:t/88a8 7:u+p1,2"; }},
        {[] { return npc_mk_add_port_vlan(10, 7, 0, 0x8100, 1, 2); }, 0, "add_port_vlan 10 7 0 0x8100 1 2 -> ok",
         [] { return members(10) == "5:u 3:t/88a8 7:u+p1,2"; }},
        {[] { return npc_mk_add_port_vlan(11, 5, 0, 0x8100, 0, 0); }, NPC_ERR_NOENTRY,
         "add_port_vlan 11 5 0 0x8100 0 0 -> bad status", [] { return npsim_vlan_find(11) == nullptr; }},
        {[] { return npc_mk_add_port_vlan(10, -1, 0, 0x8100, 0, 0); }, NPC_ERR_ARG,
         "add_port_vlan 10 -1 0 0x8100 0 0 -> bad status", [] { return members(10) == "5:u 3:t/88a8 7:u+p1,2"; }},
        // Removal closes the member list up.
        {[] { return npc_mk_remove_port_vlan(10, 3); }, 0, "remove_port_vlan 10 3 -> ok",
         [] { return members(10) == "5:u 7:u+p1,2"; }},
        {[] { return npc_mk_remove_port_vlan(10, 3); }, NPC_ERR_NOPORT, "remove_port_vlan 10 3 -> bad status",
         [] { return members(10) == "5:u 7:u+p1,2"; }},
        // Flags: new = (old & keep) | (value & ~keep).
        {[] { return npc_mk_set_vl_flag(10, 1, 0xFE); }, 0, "set_vl_flag 10 0x1 0xfe -> ok",
         [] { return npsim_vlan_find(10)->flag == 0x1; }},
        {[] { return npc_mk_set_vl_flag(10, 2, 0xFD); }, 0, "set_vl_flag 10 0x2 0xfd -> ok",
         [] { return npsim_vlan_find(10)->flag == 0x3; }},
        {[] { return npc_mk_set_vl_flag(10, 0, 0xFE); }, 0, "set_vl_flag 10 0x0 0xfe -> ok",
         [] { return npsim_vlan_find(10)->flag == 0x2; }},
        {[] { return npc_mk_set_vl_flag(12, 1, 0xFE); }, NPC_ERR_NOENTRY, "set_vl_flag 12 0x1 0xfe -> bad status",
         [] { return true; }},
        // A VLAN created again starts afresh.
        {[] { return npc_mk_create_vlan(10, 10, 10); }, 0, "create_vlan 10 10 10 -> ok",
         [] { return members(10).empty() && npsim_vlan_find(10)->flag == 0; }},
        {[] { return npc_mk_delete_vlan(5000); }, 0, "delete_vlan 5000 -> ok",
         [] { return npsim_vlan_find(5000) == nullptr && npsim_vlan_find(10) != nullptr; }},
        {[] { return npc_mk_delete_vlan(5000); }, NPC_ERR_NOENTRY, "delete_vlan 5000 -> bad status",
         [] { return true; }},

        {[] { return npc_mk_create_protgroup(1); }, 0, "create_protgroup 1 -> ok", [] { return types(1).empty(); }},
        {[] { return npc_mk_create_protgroup(2); }, 0, "create_protgroup 2 -> ok", [] { return types(2).empty(); }},
        {[] { return npc_mk_add_prot_to_group(0x0800, 1); }, 0, "add_prot_to_group 0x0800 1 -> ok",
         [] { return types(1) == "0800"; }},
        {[] { return npc_mk_add_prot_to_group(0x0806, 1); }, 0, "add_prot_to_group 0x0806 1 -> ok",
         [] { return types(1) == "0800 0806"; }},
        {[] { return npc_mk_add_prot_to_group(0x86DD, 1); }, 0, "add_prot_to_group 0x86dd 1 -> ok",
         [] { return types(1) == "0800 0806 86dd"; }},
        {[] { return npc_mk_add_prot_to_group(0x0800, 3); }, NPC_ERR_NOENTRY,
         "add_prot_to_group 0x0800 3 -> bad status", [] { return types(3) == "<no group>"; }},
        {[] { return npc_mk_remove_prot_from_group(0x0800, 1); }, 0, "remove_prot_from_group 0x0800 1 -> ok",
         [] { return types(1) == "0806 86dd"; }},
        {[] { return npc_mk_remove_prot_from_group(0x0800, 1); }, NPC_ERR_NOENTRY,
         "remove_prot_from_group 0x0800 1 -> bad status", [] { return types(1) == "0806 86dd"; }},
        // Deleting the first group closes the table up; the second keeps its types.
        {[] { return npc_mk_delete_protgroup(1); }, 0, "delete_protgroup 1 -> ok",
         [] { return types(1) == "<no group>" && npsim_state()->protgroups[0].group == 2; }},
        {[] { return npc_mk_delete_protgroup(1); }, NPC_ERR_NOENTRY, "delete_protgroup 1 -> bad status",
         [] { return true; }},
    };
    // The row number doubles as the trace index. This works because a refused command is traced
    // too, so every row adds exactly one entry.
    uint32_t i = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        // Starts as something other than 0, so a code that was never written could not pass for
        // success.
        int err = -1;
        // Any expected error code means status -1. A failed call would give -2 and match neither
        // case.
        EXPECT_EQ(send_once(h, r.make(), &err), r.err ? -1 : 0);
        EXPECT_EQ(err, r.err);
        EXPECT_EQ(trace_line(i), r.line);
        EXPECT_TRUE(r.holds());
        ++i;
    }
}

// Fills each table to its NPSIM_ limit, then sends one more. The extra key must be new, because
// repeating an existing VLAN or member is accepted and would not show a full table.
TEST_F(NpVlan, TablesHoldTheirCapacityAndRefuseMore)
{
    ASSERT_EQ(send_once(h, npc_mk_create_vlan(1, 1, 1)), 0);
    // Uses ports 0 to NPSIM_VLAN_MEMBERS - 1. Port 20 below must stay outside that range, so a
    // limit above 20 would need another port there.
    for (int p = 0; p < NPSIM_VLAN_MEMBERS; ++p)
        ASSERT_EQ(send_once(h, npc_mk_add_port_vlan(1, p, 0, 0x8100, 0, 0)), 0);
    int err = 0;
    EXPECT_EQ(send_once(h, npc_mk_add_port_vlan(1, 20, 0, 0x8100, 0, 0), &err), -1);
    EXPECT_EQ(err, NPC_ERR_FULL);

    // Starts at 2 because VLAN 1 from above already takes one of the NPSIM_VLANS places.
    for (int v = 2; v <= NPSIM_VLANS; ++v)
        ASSERT_EQ(send_once(h, npc_mk_create_vlan(v, v, v)), 0);
    EXPECT_EQ(send_once(h, npc_mk_create_vlan(4000, 4000, 4000), &err), -1);
    EXPECT_EQ(err, NPC_ERR_FULL);

    // Numbering from 100 leaves group 1 unused for the create that must be refused.
    for (int g = 0; g < NPSIM_PROTGROUPS; ++g)
        ASSERT_EQ(send_once(h, npc_mk_create_protgroup(100 + g)), 0);
    EXPECT_EQ(send_once(h, npc_mk_create_protgroup(1), &err), -1);
    EXPECT_EQ(err, NPC_ERR_FULL);
    // Types counted up from 0x9000 do not include 0x0800, so the add that follows asks for a new
    // place in group 100.
    for (int t = 0; t < NPSIM_GROUP_TYPES; ++t)
        ASSERT_EQ(send_once(h, npc_mk_add_prot_to_group(uint16_t(0x9000 + t), 100)), 0);
    EXPECT_EQ(send_once(h, npc_mk_add_prot_to_group(0x0800, 100), &err), -1);
    EXPECT_EQ(err, NPC_ERR_FULL);
}

// A refused or failed send leaves the VLAN as it was; the fault names are
// the trace names.
TEST_F(NpVlan, FaultsLeaveTheVlanAlone)
{
    ASSERT_EQ(send_once(h, npc_mk_create_vlan(7, 7, 7)), 0);
    // The count of 1 spends the fault on the first matching send, which is why the same add
    // succeeds further down. The status mode yields a reply with an error, the call mode makes
    // npc_call itself fail.
    ASSERT_EQ(npsim_fault("add_port_vlan", 1, NPSIM_FAULT_STATUS), 0);
    ASSERT_EQ(npsim_fault("set_vl_flag", 1, NPSIM_FAULT_CALL), 0);
    int err = 0;
    EXPECT_EQ(send_once(h, npc_mk_add_port_vlan(7, 1, 0, 0x8100, 0, 0), &err), -1);
    EXPECT_EQ(err, NPC_ERR_REFUSED);
    EXPECT_EQ(send_once(h, npc_mk_set_vl_flag(7, 1, 0xFE)), -2);
    // Empty rather than "<no vlan>": the VLAN is still there and the refused add left no member in
    // it.
    EXPECT_EQ(members(7), "");
    EXPECT_EQ(npsim_vlan_find(7)->flag, 0);
    EXPECT_EQ(send_once(h, npc_mk_add_port_vlan(7, 1, 0, 0x8100, 0, 0)), 0);
    EXPECT_EQ(members(7), "1:u");
    // These faults are only armed, not triggered: the check is that npsim_fault knows each name.
    // They stay armed at the end, so the next test relies on the reset in SetUp to clear them.
    for (const char *name : {"create_vlan", "delete_vlan", "remove_port_vlan", "create_protgroup",
                             "delete_protgroup", "add_prot_to_group", "remove_prot_from_group"})
        EXPECT_EQ(npsim_fault(name, 1, NPSIM_FAULT_CALL), 0) << name;
}

// The state display lists VLANs in VID order with their members, and the
// protocol groups in table order; it leaves both out while the NP holds none.
TEST_F(NpVlan, StateShowsVlansAndGroups)
{
    auto dump = [] {
        char *buf = nullptr;
        size_t len = 0;
        // The stream allocates the buffer, and buf and len are only dependable after a flush or
        // close. Hence the order: close, copy into the string, then free.
        FILE *f = open_memstream(&buf, &len);
        EXPECT_EQ(npsim_dump(f), 0);
        fclose(f);
        std::string s(buf, len);
        free(buf);
        return s;
    };
    EXPECT_EQ(dump().find("VLANs"), std::string::npos);
    // VLAN 20 is created before VLAN 3 so that the display has to sort them. Its members go in as
    // port 4, then 2, and are expected in that order, unsorted.
    ASSERT_EQ(send_once(h, npc_mk_create_vlan(20, 20, 20)), 0);
    ASSERT_EQ(send_once(h, npc_mk_create_vlan(3, 3, 3)), 0);
    ASSERT_EQ(send_once(h, npc_mk_add_port_vlan(20, 4, 1, 0x88A8, 0, 0)), 0);
    // Binds protocol group 6 before the group is created; the NP accepts this, as a member only
    // records the group number.
    ASSERT_EQ(send_once(h, npc_mk_add_port_vlan(20, 2, 0, 0x8100, 1, 6)), 0);
    ASSERT_EQ(send_once(h, npc_mk_set_vl_flag(20, 2, 0xFD)), 0);
    ASSERT_EQ(send_once(h, npc_mk_create_protgroup(6)), 0);
    ASSERT_EQ(send_once(h, npc_mk_add_prot_to_group(0x0800, 6)), 0);
    const std::string s = dump();
    // Only the end of the display is compared, so the sections before it can change freely, but a
    // new section after the protocol groups would break this test.
    const std::string tail =
        "\nVLANs: 2\n"
        "  vid   fid   fid2  flags  members (npport:tag/tagtype, p = protocol groups)\n"
        "     3     3     3  0x00   -\n"
        "    20    20    20  0x02   4:tagged/0x88a8 2:untagged/p6\n"
        "\nprotocol groups: 1\n"
        "  group 6: 0x0800\n";
    // Must be fatal: with a shorter dump the unsigned subtraction below would wrap and substr
    // would throw std::out_of_range.
    ASSERT_GE(s.size(), tail.size());
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
}

}  // namespace
