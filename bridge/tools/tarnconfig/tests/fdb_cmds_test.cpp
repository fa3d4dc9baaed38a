/*
 * The forwarding-entry commands against stand-ins of the database: the
 * answer and the exact calls of each sentence and each scripted library
 * result.
 */
#include "rows.h"

using namespace tarnconfig_test;

namespace {

using W = std::vector<std::string>;

// A plain address, neither reserved nor malformed, so it does not decide the outcome of a row.
const char *const kMac = "00:11:22:33:44:55";
// The lookup that turns "v1" into id 10. Rows add the database call to it, or expect it alone when
// the sentence is refused after the lookup.
const Calls kV1{"tarnfdb_get_vid(v1)"};

// Shows where in the sentence each check happens. The address and the words before the VLAN name
// are checked first, so those rows expect no call; the port, the flags and surplus words are read
// after the lookup, so those rows expect the lookup alone.
TEST(StaticEntry, Words)
{
    const std::string u = usage();
    // The answer to surplus words is a plain line, without the response frame around the other
    // errors.
    const std::string more = "no more argument\n";
    // The numbers after the address are the port and the flags, then a 0. "discard" gives port 0
    // and flags 4, and "port 3" gives flags 0. The flag value is hex: "1ff" is 511 but reaches the
    // database as 255. A "flag" with no value gets the same answer as a surplus word.
    run_rows({
        {{"create", "sfdbentry", kMac, "in", "vlan"}, {}, u, {}},
        {{"create", "sfdbentry", kMac, "on", "vlan", "v1", "discard"}, {}, u, {}},
        {{"create", "sfdbentry", kMac, "in", "port", "v1", "discard"}, {}, u, {}},
        {{"create", "sfdbentry", "0:11:22:33:44:55", "in", "vlan", "v1", "discard"},
         {}, ng(312, "mac address \"0:11:22:33:44:55\" invalid."), {}},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v9", "discard"},
         {}, ng(103, "VLAN \"v9\" does not exist."), {"tarnfdb_get_vid(v9)"}},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v1", "discard"},
         {}, kOk, kV1 + Calls{"tarnfdb_create_sfil(10,00:11:22:33:44:55,0,4,0)"}},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v1", "port", "3"},
         {}, kOk, kV1 + Calls{"tarnfdb_create_sfil(10,00:11:22:33:44:55,3,0,0)"}},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v1", "port", "3", "flag", "1ff"},
         {}, kOk, kV1 + Calls{"tarnfdb_create_sfil(10,00:11:22:33:44:55,3,255,0)"}},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v1"}, {}, u, kV1},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v1", "drop"}, {}, u, kV1},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v1", "port", "x"}, {}, u, kV1},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v1", "port", "3", "flag", "zz"}, {}, u, kV1},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v1", "port", "3", "mask", "1"}, {}, u, kV1},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v1", "discard", "x"}, {}, more, kV1},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v1", "port", "3", "flag"}, {}, more, kV1},
        {{"create", "sfdbentry", kMac, "in", "vlan", "v1", "port", "3", "flag", "1", "x"}, {}, more, kV1},
        {{"delete", "sfdbentry", kMac, "in", "vlan", "v1"},
         {}, kOk, kV1 + Calls{"tarnfdb_delete_sfil(10,00:11:22:33:44:55,0)"}},
        {{"delete", "sfdbentry", kMac, "in", "vlan", "v1", "x"}, {}, more, kV1},
    });
}

// Here the sentences are correct and the database refuses them, so both calls are expected in each
// row.
TEST(StaticEntry, Failures)
{
    // Names port 7 so that the text for code 102 has a port to show. The delete sentence has no
    // port.
    const W create{"create", "sfdbentry", kMac, "in", "vlan", "v1", "port", "7"};
    const W remove{"delete", "sfdbentry", kMac, "in", "vlan", "v1"};
    const Calls created = kV1 + Calls{"tarnfdb_create_sfil(10,00:11:22:33:44:55,7,0,0)"};
    const Calls deleted = kV1 + Calls{"tarnfdb_delete_sfil(10,00:11:22:33:44:55,0)"};
    // The flag picks the sentence, the operation that fails and the expected calls together. Code
    // 103 comes from the create call after the lookup has worked, and must read the same as a
    // failed lookup. Code 1 gives the general text of either command.
    const struct {
        bool create;
        uint32_t code;
        const char *message;
    } rows[] = {
        {true, 2001, "fdbentry 00:11:22:33:44:55 already exists."},
        {true, 2002, "cannot create fdbentry 00:11:22:33:44:55, fdb is full."},
        {true, 102, "port 7 does not exist."},
        {true, 103, "VLAN \"v1\" does not exist."},
        {true, 1, "cannot create fdbentry 00:11:22:33:44:55."},
        {false, 105, "fdbentry 00:11:22:33:44:55 does not exist."},
        {false, 2101, "fdbentry 00:11:22:33:44:55 is created by system."},
        {false, 2102, "fdbentry 00:11:22:33:44:55 is differnt type."},
        {false, 1, "cannot delete fdbentry 00:11:22:33:44:55."},
    };
    for (const auto &r : rows) {
        // The name has to match the logged operation exactly, since the scripted failure is found
        // by it.
        const char *op = r.create ? "tarnfdb_create_sfil" : "tarnfdb_delete_sfil";
        // The 0 in the failure means the first call of the operation. The code appears in the
        // answer as well as choosing the text.
        run_rows({{r.create ? create : remove, {{op, 0, r.code}}, ng(int(r.code), r.message),
                   r.create ? created : deleted}});
    }
}

// Local entries belong to a port and not to a VLAN, so no lookup is expected in any row and a
// refused sentence leaves the log empty.
TEST(LocalEntry, All)
{
    const std::string u = usage();
    const std::string more = "no more argument\n";
    // The common start of the create calls. A row adds the flags and a last 0, so the text ends
    // with the part the row is about.
    const std::string made = "tarnfdb_create_lfil(3,00:11:22:33:44:55,";
    // The last word chooses the flags: "local" 1, "both" 2, "local_learning" 3 and "discard" 4.
    // The address ending in 05 is refused as reserved and the one ending in 10 is accepted, so the
    // check covers only part of the 01:80:c2 addresses. Dashes instead of colons make an address
    // invalid. Code 2102 has no text of its own here, unlike for static entries, and gets the
    // general one with its number kept.
    run_rows({
        {{"create", "lfdbentry", kMac, "in", "port"}, {}, u, {}},
        {{"create", "lfdbentry", kMac, "to", "port", "3", "local"}, {}, u, {}},
        {{"create", "lfdbentry", "01:80:c2:00:00:05", "in", "port", "3", "discard"},
         {}, ng(313, "cannot specify reserved mac address \"01:80:c2:00:00:05\"."), {}},
        {{"create", "lfdbentry", "01:80:c2:00:00:10", "in", "port", "3", "discard"},
         {}, kOk, {"tarnfdb_create_lfil(3,01:80:c2:00:00:10,4,0)"}},
        {{"create", "lfdbentry", "01-80-c2-00-00-10", "in", "port", "3", "discard"},
         {}, ng(312, "mac address \"01-80-c2-00-00-10\" invalid."), {}},
        {{"create", "lfdbentry", kMac, "in", "port", "x", "local"}, {}, u, {}},
        {{"create", "lfdbentry", kMac, "in", "port", "3"}, {}, u, {}},
        {{"create", "lfdbentry", kMac, "in", "port", "3", "remote"}, {}, u, {}},
        {{"create", "lfdbentry", kMac, "in", "port", "3", "local"}, {}, kOk, {made + "1,0)"}},
        {{"create", "lfdbentry", kMac, "in", "port", "3", "both"}, {}, kOk, {made + "2,0)"}},
        {{"create", "lfdbentry", kMac, "in", "port", "3", "local_learning"}, {}, kOk, {made + "3,0)"}},
        {{"create", "lfdbentry", kMac, "in", "port", "3", "discard", "x"}, {}, more, {}},
        {{"create", "lfdbentry", kMac, "in", "port", "3", "local"},
         {{"tarnfdb_create_lfil", 0, 2001}}, ng(2001, "fdbentry 00:11:22:33:44:55 already exists."), {made + "1,0)"}},
        {{"create", "lfdbentry", kMac, "in", "port", "3", "local"},
         {{"tarnfdb_create_lfil", 0, 2002}}, ng(2002, "fdb is full."), {made + "1,0)"}},
        {{"create", "lfdbentry", kMac, "in", "port", "3", "local"},
         {{"tarnfdb_create_lfil", 0, 102}}, ng(102, "port 3 does not exist."), {made + "1,0)"}},
        {{"create", "lfdbentry", kMac, "in", "port", "3", "local"},
         {{"tarnfdb_create_lfil", 0, 1}}, ng(1, "cannot create fdbentry 00:11:22:33:44:55."), {made + "1,0)"}},
        {{"delete", "lfdbentry", kMac, "in", "port", "3"}, {}, kOk, {"tarnfdb_delete_lfil(3,00:11:22:33:44:55,0)"}},
        {{"delete", "lfdbentry", kMac, "in", "port", "3", "local"}, {}, more, {}},
        {{"delete", "lfdbentry", kMac, "in", "port", "3"},
         {{"tarnfdb_delete_lfil", 0, 105}}, ng(105, "fdbentry 00:11:22:33:44:55 does not exist."),
         {"tarnfdb_delete_lfil(3,00:11:22:33:44:55,0)"}},
        {{"delete", "lfdbentry", kMac, "in", "port", "3"},
         {{"tarnfdb_delete_lfil", 0, 2101}}, ng(2101, "fdbentry 00:11:22:33:44:55 is created by system."),
         {"tarnfdb_delete_lfil(3,00:11:22:33:44:55,0)"}},
        {{"delete", "lfdbentry", kMac, "in", "port", "3"},
         {{"tarnfdb_delete_lfil", 0, 2102}}, ng(2102, "cannot delete fdbentry 00:11:22:33:44:55."),
         {"tarnfdb_delete_lfil(3,00:11:22:33:44:55,0)"}},
    });
}

// Learned entries are cleared all at once or for one VLAN; a single port is answered with the
// usage text.
TEST(LearnedEntries, Clearing)
{
    const std::string u = usage();
    const std::string more = "no more argument\n";
    // A surplus word is refused before the VLAN lookup here, so that row expects no call, unlike
    // the static entries, where the lookup comes first. In the last row the database fails with
    // code 1 but the answer carries 103: a failed clearing is reported as a VLAN that does not
    // exist.
    run_rows({
        {{"delete", "dfdbentry", "all", "in"}, {}, u, {}},
        {{"delete", "dfdbentry", "all", "in", "all"}, {}, kOk, {"tarnfdb_clear_fdb()"}},
        {{"delete", "dfdbentry", "all", "in", "all", "extra"}, {}, more, {}},
        {{"delete", "dfdbentry", "any", "in", "all"}, {}, u, {}},
        {{"delete", "dfdbentry", "all", "of", "all"}, {}, u, {}},
        {{"delete", "dfdbentry", "all", "in", "port", "3"}, {}, u, {}},
        {{"delete", "dfdbentry", "all", "in", "vlan"}, {}, u, {}},
        {{"delete", "dfdbentry", "all", "in", "vlan", "v1"}, {}, kOk, kV1 + Calls{"tarnfdb_clear_fdb_vlan(10)"}},
        {{"delete", "dfdbentry", "all", "in", "vlan", "v1", "x"}, {}, more, {}},
        {{"delete", "dfdbentry", "all", "in", "vlan", "nope"},
         {}, ng(103, "VLAN \"nope\" does not exist."), {"tarnfdb_get_vid(nope)"}},
        {{"delete", "dfdbentry", "all", "in", "vlan", "v1"},
         {{"tarnfdb_clear_fdb_vlan", 0, 1}}, ng(103, "VLAN \"v1\" does not exist."),
         kV1 + Calls{"tarnfdb_clear_fdb_vlan(10)"}},
    });
}

} // namespace
