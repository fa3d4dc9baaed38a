/*
 * The VLAN, membership and protocol-group commands against stand-ins of the
 * database and the side parties: the answer and the exact calls of each
 * sentence and each scripted library result.
 */
#include "rows.h"

using namespace tarnconfig_test;

namespace {

using W = std::vector<std::string>;

// One scripted library result and the text the user gets for it. The code serves twice, as what
// the library call returns and as the number in the NG answer, so these tables also pin that
// library codes reach the user unchanged.
struct Outcome {
    uint32_t code;
    const char *message;
};

/* One sentence whose call `call` fails with each code in turn: the NG
 * answer, after the calls `tried` (the failing one last). */
void run_failures(const W &words, const char *call, const Calls &tried, std::initializer_list<Outcome> outcomes)
{
    // Each code is a run of its own with one row, so the scripted failure and the recorded calls
    // are reset before the next. Since the call list is compared exactly, a command that went on
    // to a side party after the failure would break the row.
    for (const Outcome &o : outcomes)
        run_rows({{words, {{call, 0, o.code}}, ng(int(o.code), o.message), tried}});
}

// The reserved name and a bad id are refused before the library is called, which the empty call
// lists show. Registration follows a successful create only.
TEST(CreateVlan, All)
{
    const std::string u = usage();
    // Without a vid the library gets -1, but the registration carries 7, so the registered id is
    // the one the VLAN ended up with and not the argument. The id rows walk the edges: 4096 is
    // taken, while 0, 4095 and 8192 are refused with 201. A word that does not start with a number
    // gets 307 instead, and 12x reads as 12.
    run_rows({
        {{"create", "vlan"}, {}, u, {}},
        {{"create", "vlan", "v9"}, {}, kOk, {"tarnfdb_create_vlan(v9,-1)", "vigil_register(vlan,v9,7)"}},
        {{"create", "vlan", "v9", "vid", "4096"},
         {},
         kOk,
         {"tarnfdb_create_vlan(v9,4096)", "vigil_register(vlan,v9,4096)"}},
        {{"create", "vlan", "v9", "vid", "12x"}, {}, kOk, {"tarnfdb_create_vlan(v9,12)", "vigil_register(vlan,v9,12)"}},
        {{"create", "vlan", "all"}, {}, ng(1401, "VLAN name \"all\" is reserved."), {}},
        {{"create", "vlan", "all", "vid", "5"}, {}, ng(1401, "VLAN name \"all\" is reserved."), {}},
        {{"create", "vlan", "v9", "vid"}, {}, u, {}},
        {{"create", "vlan", "v9", "id", "5"}, {}, u, {}},
        {{"create", "vlan", "v9", "vid", "5", "x"}, {}, "no more argument\n", {}},
        {{"create", "vlan", "v9", "vid", "x"}, {}, ng(307, "VLAN id \"x\" invalid."), {}},
        {{"create", "vlan", "v9", "vid", "4095"}, {}, ng(201, "VLAN id 4095 out of range. Valid range is 1-4094."), {}},
        {{"create", "vlan", "v9", "vid", "0"}, {}, ng(201, "VLAN id 0 out of range. Valid range is 1-4094."), {}},
        {{"create", "vlan", "v9", "vid", "8192"}, {}, ng(201, "VLAN id 8192 out of range. Valid range is 1-4094."), {}},
    });
    // The name holds markup characters on purpose. The library must get it raw, while the answer
    // must carry &lt; and &amp; in their place; the double quote stays as it is.
    const W words{"create", "vlan", "a<&\"b", "vid", "30"};
    const Calls tried{"tarnfdb_create_vlan(a<&\"b,30)"};
    // Code 1 has no text of its own among the create errors and shows the general message. The
    // table has to follow the sentence above, since the name and the id 30 are quoted in several
    // of the texts.
    run_failures(words, "tarnfdb_create_vlan", tried,
                 {
                     {1401, "VLAN \"a&lt;&amp;\"b\" already exists."},
                     {1402, "VLAN id 30 already in use."},
                     {1403, "VLAN name too long."},
                     {1404, "maximum number of VLAN."},
                     {1405, "maximum number of vlans and fwdlists."},
                     {1406, "cannot allocate new VLAN id."},
                     {1, "cannot create VLAN \"a&lt;&amp;\"b\"."},
                 });
}

// The command turns the name into an id first, then deletes by id, and unregisters by name once
// the delete has succeeded. In the failing rows the call list ends at the delete, so a VLAN that
// still has ports keeps its registration.
TEST(DeleteVlan, All)
{
    const std::string u = usage();
    // The look-up that precedes each delete of v1; it resolves to id 10, the number seen in the
    // delete calls below.
    const Calls found{"tarnfdb_get_vid(v1)"};
    // An unknown name that begins with a digit, such as 9lives, is answered without quotes,
    // whereas nope is quoted, though both are looked up. Code 103 can also come from the delete
    // itself, after a good look-up, and then gives the same text as an unknown name.
    run_rows({
        {{"delete", "vlan"}, {}, u, {}},
        {{"delete", "vlan", "v1"}, {}, kOk, found + Calls{"tarnfdb_delete_vlan(10)", "vigil_unregister(vlan,v1)"}},
        /* The name is looked up before the words are counted. */
        {{"delete", "vlan", "nope", "x"}, {}, ng(103, "VLAN \"nope\" does not exist."), {"tarnfdb_get_vid(nope)"}},
        {{"delete", "vlan", "9lives"}, {}, ng(103, "VLAN 9lives does not exist."), {"tarnfdb_get_vid(9lives)"}},
        {{"delete", "vlan", "v1", "x"}, {}, "no more argument\n", found},
        {{"delete", "vlan", "v1"},
         {{"tarnfdb_delete_vlan", 0, 1501}},
         ng(1501, "some port belongs to VLAN \"v1\" yet."),
         found + Calls{"tarnfdb_delete_vlan(10)"}},
        {{"delete", "vlan", "v1"},
         {{"tarnfdb_delete_vlan", 0, 103}},
         ng(103, "VLAN \"v1\" does not exist."),
         found + Calls{"tarnfdb_delete_vlan(10)"}},
        {{"delete", "vlan", "v1"},
         {{"tarnfdb_delete_vlan", 0, 1}},
         ng(1, "cannot delete VLAN \"v1\"."),
         found + Calls{"tarnfdb_delete_vlan(10)"}},
    });
}

// A VLAN id of 0 stands for all VLANs in these calls, and a named VLAN is looked up first. The
// value is checked before the library is asked to change anything, so a bad value leaves only the
// look-up, or no call at all for "all".
TEST(SetVlan, All)
{
    const std::string u = usage();
    // The learning call takes an "off" flag, so the word is inverted: off sends 1 and on sends 0,
    // while the other two switches send 1 for on. For the limit, none sends 0 and the numbers 2
    // and 50000 are the accepted ends; 1 and 50001 are refused with 205. A word after the value is
    // ignored here, unlike in the create and delete commands.
    run_rows({
        {{"set", "vlan", "v1", "learning"}, {}, u, {}},
        /* "all" is every VLAN, without a look-up. */
        {{"set", "vlan", "all", "learning", "off"}, {}, kOk, {"tarnfdb_set_vlan_learning_off(0,1)"}},
        {{"set", "vlan", "v1", "learning", "on", "extra"},
         {},
         kOk,
         {"tarnfdb_get_vid(v1)", "tarnfdb_set_vlan_learning_off(10,0)"}},
        {{"set", "vlan", "v2", "simple_loop_detection", "on"},
         {},
         kOk,
         {"tarnfdb_get_vid(v2)", "tarnfdb_set_vlan_sld(20,1)"}},
        {{"set", "vlan", "all", "ignorefdb", "on"}, {}, kOk, {"tarnfdb_set_vlan_ignore_fdb(0,1)"}},
        {{"set", "vlan", "all", "learninglimit", "none"}, {}, kOk, {"tarnfdb_set_vlan_learninglimit(0,0)"}},
        {{"set", "vlan", "all", "learninglimit", "2"}, {}, kOk, {"tarnfdb_set_vlan_learninglimit(0,2)"}},
        {{"set", "vlan", "all", "learninglimit", "50000"}, {}, kOk, {"tarnfdb_set_vlan_learninglimit(0,50000)"}},
        {{"set", "vlan", "all", "learninglimit", "1"}, {}, ng(205, "learning limit 1 out of range. Valid range is 2-2048."), {}},
        {{"set", "vlan", "all", "learninglimit", "50001"},
         {},
         ng(205, "learning limit 50001 out of range. Valid range is 2-2048."),
         {}},
        {{"set", "vlan", "all", "learninglimit", "many"}, {}, ng(311, "learning limit \"many\" invalid."), {}},
        {{"set", "vlan", "all", "simple_loop_detection", "yes"},
         {},
         ng(310, "simple loop detection \"yes\" invalid."),
         {}},
        {{"set", "vlan", "all", "ignorefdb", "yes"}, {}, ng(310, "ignore fdb \"yes\" invalid."), {}},
        {{"set", "vlan", "all", "learning", "<x>"}, {}, ng(310, "learning \"&lt;x&gt;\" invalid."), {}},
        {{"set", "vlan", "nope", "learning", "on"}, {}, ng(103, "VLAN \"nope\" does not exist."), {"tarnfdb_get_vid(nope)"}},
    });
    /* The failing call is made with VLAN id 0 and the value as read. */
    const struct {
        // The field made is the argument list as the call log prints it, joined to the call name
        // to form the one expected entry. The line break at the end of the learning limit text is
        // part of the expected answer, so trimming it makes the row fail.
        const char *attribute, *value, *call, *made, *message;
    } failures[] = {
        {"simple_loop_detection", "off", "tarnfdb_set_vlan_sld", "(0,0)", "VLAN \"all\" cannot set simple loop detection."},
        {"learninglimit", "100", "tarnfdb_set_vlan_learninglimit", "(0,100)", "VLAN \"all\" cannot set learning limit.\n"},
        {"ignorefdb", "off", "tarnfdb_set_vlan_ignore_fdb", "(0,0)", "VLAN \"all\" cannot set ignore fdb."},
        {"learning", "off", "tarnfdb_set_vlan_learning_off", "(0,1)", "VLAN \"all\" cannot set learning off."},
    };
    // Every attribute is tried with the same two codes: 1 gives the text particular to the
    // attribute, 103 the shared one about a missing VLAN. Using "all" keeps the look-up out of the
    // expected calls.
    for (const auto &f : failures)
        run_failures({"set", "vlan", "all", f.attribute, f.value}, f.call, {std::string(f.call) + f.made},
                     {{1, f.message}, {103, "VLAN \"all\" does not exist."}});
}

// The order of the checks shows in the call lists. The word count up to the VLAN keyword, the
// fixed words and the port come before the look-up; the VLAN name, the tag words and the options
// come after it. Moving a check across the look-up changes the recorded calls even where the
// answer stays the same.
TEST(AddPort, Grammar)
{
    const std::string u = usage();
    const Calls found{"tarnfdb_get_vid(v1)"};
    // The option allowed depends on the tag word: tagtype goes with on and protgroup with off. The
    // wrong pairing, or an option without its value, is answered as surplus words and not with the
    // usage text. The tag type is read as hex, so 10000 is 65536 and out of range, while the group
    // is decimal and 65536 itself is the first number too large.
    run_rows({
        {{"add", "port", "5", "to", "vlan"}, {}, u, {}},
        {{"add", "port", "5", "to", "vlan", "v1"}, {}, u, found},
        {{"add", "port", "5", "to", "vlan", "v1", "tag"}, {}, u, found},
        {{"add", "port", "5", "to", "vlan", "v1", "tags", "on"}, {}, u, found},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "yes"}, {}, u, found},
        {{"add", "port", "5", "into", "vlan", "v1", "tag", "on"}, {}, u, {}},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "on", "tagtype"}, {}, "no more argument\n", found},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "on", "protgroup", "3"}, {}, "no more argument\n", found},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "off", "tagtype", "88a8"}, {}, "no more argument\n", found},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "off", "protgroup", "3", "x"}, {}, "no more argument\n", found},
        {{"add", "port", "x", "to", "vlan", "v1", "tag", "on"}, {}, ng(102, "port \"x\" does not exist."), {}},
        {{"add", "port", "5", "to", "vlan", "nope", "tag", "on"},
         {},
         ng(103, "VLAN \"nope\" does not exist."),
         {"tarnfdb_get_vid(nope)"}},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "on", "tagtype", "zz"}, {}, ng(309, "tagtype \"zz\" invalid."), found},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "on", "tagtype", "10000"},
         {},
         ng(204, "tagtype 65536 out of range. Valid range is 0-ffff."),
         found},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "off", "protgroup", "g"},
         {},
         ng(316, "protocol group \"g\" invalid."),
         found},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "off", "protgroup", "65536"},
         {},
         ng(212, "protocol group 65536 is out of range."),
         found},
        /* A VLAN with a local id takes no tagged member. */
        {{"add", "port", "5", "to", "vlan", "local1", "tag", "on"},
         {},
         ng(309, "VLAN \"local1\" has local VLAN id(4096-8191), can't specify tag \"on\"."),
         {"tarnfdb_get_vid(local1)"}},
    });
}

// The arguments after VLAN and port are the tagged flag, the tag type, the flag for a protocol
// group and the group. Without a tagtype word the type is 33024, which is 0x8100, even for an
// untagged port; 88a8 arrives as 34984. When no group is given, both its flag and its number are
// 0.
TEST(AddPort, Calls)
{
    // What must follow a successful add of port 5, in this order: the link table, the status event
    // and the registration. The name v1 goes into the last two and the id 10 into the first.
    const Calls joined{"linktab_add_port_vlan(5,1,10)", "libev_PortVlan_Status(0,5,v1,1)",
                       "vigil_register(portvlan,5/v1,-1)"};
    // The port number decides the link table step: port 5 passes 1 as its second argument, port
    // 120 passes 2, and port 50 makes no link table call at all. The event and the registration
    // are made in all three cases. The local1 row shows that a local id, here 5000, is accepted as
    // long as the port is untagged.
    run_rows({
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "off"},
         {},
         kOk,
         Calls{"tarnfdb_get_vid(v1)", "tarnfdb_add_port_to_vlan(10,5,0,33024,0,0)"} + joined},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "on", "tagtype", "88a8"},
         {},
         kOk,
         Calls{"tarnfdb_get_vid(v1)", "tarnfdb_add_port_to_vlan(10,5,1,34984,0,0)"} + joined},
        {{"add", "port", "5", "to", "vlan", "v1", "tag", "off", "protgroup", "3"},
         {},
         kOk,
         Calls{"tarnfdb_get_vid(v1)", "tarnfdb_add_port_to_vlan(10,5,0,33024,1,3)"} + joined},
        {{"add", "port", "120", "to", "vlan", "local1", "tag", "off"},
         {},
         kOk,
         {"tarnfdb_get_vid(local1)", "tarnfdb_add_port_to_vlan(5000,120,0,33024,0,0)",
          "linktab_add_port_vlan(120,2,5000)", "libev_PortVlan_Status(0,120,local1,1)",
          "vigil_register(portvlan,120/local1,-1)"}},
        {{"add", "port", "50", "to", "vlan", "v1", "tag", "on"},
         {},
         kOk,
         {"tarnfdb_get_vid(v1)", "tarnfdb_add_port_to_vlan(10,50,1,33024,0,0)", "libev_PortVlan_Status(0,50,v1,1)",
          "vigil_register(portvlan,50/v1,-1)"}},
    });
}

// The sentence names a protocol group so that the group errors 1615 and 2803 have a number to
// show.
TEST(AddPort, Failures)
{
    const W words{"add", "port", "5", "to", "vlan", "v1", "tag", "off", "protgroup", "3"};
    // The list ends at the add, so after any of these codes there must be no link table change, no
    // event and no registration for a membership that was not made.
    const Calls tried{"tarnfdb_get_vid(v1)", "tarnfdb_add_port_to_vlan(10,5,0,33024,1,3)"};
    // Codes 1611 and 1614 share one text and differ only in the number shown. Code 1604 is
    // scripted here even though the sentence says tag off: the text depends on the code alone and
    // not on the words typed.
    run_failures(words, "tarnfdb_add_port_to_vlan", tried,
                 {
                     {102, "port 5 does not exist."},
                     {103, "VLAN \"v1\" does not exist."},
                     {1603, "port 5 already belongs to VLAN \"v1\"."},
                     {1604, "VLAN \"v1\" has local VLAN id(4096-8191). cannot specify tag \"on\"."},
                     {1605, "Maximum number of ports in VLAN."},
                     {1606, "cannot add port 5 (fdbentry already exists)."},
                     {1607, "cannot add port 5 (fdb is full)."},
                     {1610, "port 5 belongs to LAG."},
                     {1611, "port 5 already belongs to VLAN as untagged port."},
                     {1614, "port 5 already belongs to VLAN as untagged port."},
                     {1612, "other port belongs to VLAN \"v1\" as IP interface port."},
                     {1613, "port 5 already belongs to another VLAN."},
                     {1615, "protocol group 3 already belongs to VLAN."},
                     {1616, "maximum number of protocol groups in this port."},
                     {2803, "protocol group 3 does not exist."},
                     {1, "cannot add port 5."},
                 });
}

// The number of words is checked first, so one word too many gives the usage text without a
// look-up, where deleting a VLAN looks the name up and then complains of the surplus. The port is
// read next and the VLAN name last.
TEST(RemovePort, All)
{
    const std::string u = usage();
    const W words{"remove", "port", "5", "to", "xyz", "v1"};
    // Both the good row and the failures start with these two calls; the good row appends the
    // clean-up to them.
    const Calls tried{"tarnfdb_get_vid(v1)", "tarnfdb_rem_port_from_vlan(10,5)"};
    // Success undoes the steps of an add in the same order: link table, event, registration. The
    // event's last argument is 2 here where joining sends 1, and unregistering needs only the name
    // 5/v1.
    run_rows({
        {{"remove", "port", "5", "from", "vlan"}, {}, u, {}},
        {{"remove", "port", "5", "from", "vlan", "v1", "x"}, {}, u, {}},
        {{"remove", "port", "p", "from", "vlan", "v1"}, {}, ng(102, "port \"p\" does not exist."), {}},
        {{"remove", "port", "5", "from", "vlan", "nope"},
         {},
         ng(103, "VLAN \"nope\" does not exist."),
         {"tarnfdb_get_vid(nope)"}},
        /* The two middle words are not examined. */
        {words,
         {},
         kOk,
         tried + Calls{"linktab_rm_port_vlan(5,1,10)", "libev_PortVlan_Status(0,5,v1,2)",
                       "vigil_unregister(portvlan,5/v1)"}},
    });
    // A port still used by an IP interface (1302) or a classify profile (1702) stays a member, so
    // the link table and the registration must be left alone; the call list stops at the failed
    // removal for that reason.
    run_failures(words, "tarnfdb_rem_port_from_vlan", tried,
                 {
                     {102, "port 5 does not exist."},
                     {103, "VLAN \"v1\" does not exist."},
                     {1302, "IP interface belongs to port 5 yet."},
                     {1701, "port 5 does not belong to VLAN \"v1\"."},
                     {1702, "port 5 use classify profile yet."},
                     {1, "cannot remove port 5."},
                 });
}

// Group numbers are decimal and protocols are hex: 8100 reaches the library as 33024 and 0800 as
// 2048. A value that cannot be read and one out of range have different codes, 316 and 212 for a
// group, 317 and 213 for a protocol, and neither reaches the library.
TEST(Protgroup, Commands)
{
    const std::string u = usage();
    // The joining word must suit the verb, to for add and from for remove; the reverse gives the
    // usage text, unlike removing a port, where that word is not looked at. A surplus word after
    // the group number is ignored on create. The largest group is 65535, and both 65536 and -1 are
    // refused.
    run_rows({
        {{"create", "protgroup"}, {}, u, {}},
        {{"create", "protgroup", "3", "extra"}, {}, kOk, {"tarnfdb_create_protgroup(3)"}},
        {{"delete", "protgroup", "65535"}, {}, kOk, {"tarnfdb_delete_protgroup(65535)"}},
        {{"create", "protgroup", "x"}, {}, ng(316, "protocol group \"x\" invalid."), {}},
        {{"create", "protgroup", "65536"}, {}, ng(212, "protocol group 65536 is out of range."), {}},
        {{"delete", "protgroup", "-1"}, {}, ng(212, "protocol group -1 is out of range."), {}},
        {{"add", "protocol", "8100", "to", "protgroup", "2"}, {}, kOk, {"tarnfdb_add_prot_to_group(33024,2)"}},
        {{"remove", "protocol", "0800", "from", "protgroup", "2"}, {}, kOk, {"tarnfdb_remove_prot_from_group(2048,2)"}},
        {{"add", "protocol", "0800", "from", "protgroup", "2"}, {}, u, {}},
        {{"remove", "protocol", "0800", "to", "protgroup", "2"}, {}, u, {}},
        {{"add", "protocol", "0800", "to", "group", "2"}, {}, u, {}},
        {{"add", "protocol", "0800", "to", "protgroup"}, {}, u, {}},
        {{"add", "protocol", "10000", "to", "protgroup", "2"}, {}, ng(213, "ether type 65536 is out of range."), {}},
        {{"add", "protocol", "ip", "to", "protgroup", "2"}, {}, ng(317, "ether type \"ip\" invalid."), {}},
        {{"add", "protocol", "0800", "to", "protgroup", "two"}, {}, ng(316, "protocol group \"two\" invalid."), {}},
        {{"add", "protocol", "0800", "to", "protgroup", "70000"}, {}, ng(212, "protocol group 70000 is out of range."), {}},
    });
    const W create{"create", "protgroup", "4"}, del{"delete", "protgroup", "4"};
    // The protocol is typed with three digits on purpose: 806 is read as 2054, and the answers
    // must print it padded to four, as 0806.
    const W add{"add", "protocol", "806", "to", "protgroup", "4"};
    const W remove{"remove", "protocol", "806", "from", "protgroup", "4"};
    // Code 1 has no message among the create errors, so the answer is the bare word unknown;
    // removing a protocol does the same, while the VLAN and port commands name the action that
    // failed.
    run_failures(create, "tarnfdb_create_protgroup", {"tarnfdb_create_protgroup(4)"},
                 {{2801, "maximum number of protocol groups."},
                  {2802, "protocol group 4 already exists."},
                  {1, "unknown"}});
    run_failures(del, "tarnfdb_delete_protgroup", {"tarnfdb_delete_protgroup(4)"},
                 {{2803, "protocol group 4 does not exist."}, {2911, "some port use protocol group 4 yet."}});
    // Codes 2805 and 2806 separate a protocol already in this group from one held by another
    // group, and only the first text names the group.
    run_failures(add, "tarnfdb_add_prot_to_group", {"tarnfdb_add_prot_to_group(2054,4)"},
                 {{2804, "maximum number of protocol in group 4."},
                  {2805, "protocol 0806 already exists in group 4."},
                  {2806, "protocol 0806 already exists in other group."}});
    run_failures(remove, "tarnfdb_remove_prot_from_group", {"tarnfdb_remove_prot_from_group(2054,4)"},
                 {{2807, "protocol 0806 does not exist in group 4."}, {1, "unknown"}});
}

} // namespace
