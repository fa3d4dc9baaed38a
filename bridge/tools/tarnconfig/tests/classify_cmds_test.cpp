/*
 * The classify-list and mirror commands against stand-ins of the database:
 * the answer and the exact calls of each sentence; the match-field and
 * extension-point readers as tables.
 */
#include "rows.h"
#include "tarnfdb.h"

#include <cstring>

namespace tarnconfig {
// Declared here by hand, so the parameter lists must stay the same as those of the definitions. In
// C++ a changed parameter type makes a different function, which shows up as an unresolved name at
// link time.
void read_match_fields(const Invocation &in, tarnfdb_clsline_t &a);
// Fills four words from one comma-separated word. Each result packs an offset in the upper 16 bits
// and a size in the lower 16, and 0 stands for a place that is not in use.
void read_extension_points(std::string_view word, uint32_t ext[4]);
} // namespace tarnconfig

using namespace tarnconfig_test;

namespace {

using W = std::vector<std::string>;

/* "add classify 2/3/red normal" with the ten fields, to clslist 4. */
W classify(const W &fields, const W &tail = {})
{
    // The first four words name the command, the stream/class/color triple and the mode. The match
    // fields must follow directly, because the reader finds them by position.
    W w{"add", "classify", "2/3/red", "normal"};
    w.insert(w.end(), fields.begin(), fields.end());
    w.insert(w.end(), {"to", "clslist", "4"});
    // The tail goes after the list number, which is where the optional "line" and its number are
    // read.
    w.insert(w.end(), tail.begin(), tail.end());
    return w;
}
// Ten unused match fields. A row built from it has match flags of 0x0, so it tests only the words
// around the fields.
const W kAny(10, "-");

tarnfdb_clsline_t fields_of(const W &fields)
{
    // Kept in a named local because argv holds pointers into these strings. They have to live
    // until the reader has returned.
    W words = classify(fields);
    std::vector<const char *> argv;
    for (const auto &w : words)
        argv.push_back(w.c_str());
    // The reader gets the complete sentence, not just the ten fields, so they sit at the same
    // positions as in a real command.
    Invocation in{stdout, argv, 0};
    tarnfdb_clsline_t a;
    // Starts from all zero, so a flag or value that a test finds set was put there by the reader.
    memset(&a, 0, sizeof a);
    read_match_fields(in, a);
    return a;
}

// One sentence uses all ten fields, each in a different notation: prefix, full range, open range,
// value with mask, and values above their limit. The second turns down all of its fields, and the
// third shows the single-value forms.
TEST(AddClassify, MatchFields)
{
    /* da sa tos prot dp sp vid cos etype ext */
    auto a = fields_of({"10.0.0.0/8", "1.2.3.4-1.2.3.9", "-5", "6/f0", "80", "1024-2047", "5000", "9", "0800",
                        "ff,-,12/f0"});
    // The low nine bits stand for the nine fields from da to etype. The extension places have
    // their own bits from bit 24 up: the first and third are given and the second is "-", so bits
    // 24 and 26 are set, which makes 0x5000000.
    EXPECT_EQ(a.flags, 0x1FFu | 0x5000000u);
    EXPECT_EQ(a.dst_ip.low, 0x0A000000u);
    EXPECT_EQ(a.dst_ip.mask, 0xFF000000u);
    EXPECT_EQ(a.dst_ip.range, 0u);
    EXPECT_EQ(a.src_ip.high, 0x01020309u);
    EXPECT_EQ(a.src_ip.range, 1u);
    // "-5" has no lower end, which reads as 0, so the field covers 0 to 5. It differs from a lone
    // "-", which leaves the field unused.
    EXPECT_EQ(a.tos.low, 0);
    EXPECT_EQ(a.tos.high, 5);
    // A range keeps the full mask, since its two ends do the selecting.
    EXPECT_EQ(a.tos.mask, 0xFF);
    EXPECT_EQ(a.tos.range, 1);
    EXPECT_EQ(a.proto.low, 0);  /* 6 & 0xf0 */
    // The mask in "6/f0" is read as hex, and the stored value is already cut by it.
    EXPECT_EQ(a.proto.mask, 0xF0);
    EXPECT_EQ(a.vlanid.low, 4095);  /* clamped */
    // 9 is above the highest priority a three-bit field can hold and becomes 7, in the same way as
    // the VLAN id above it.
    EXPECT_EQ(a.dot1p.low, 7);
    // The Ethernet type is read as hex without a prefix, so "0800" is 0x800 and not 800.
    EXPECT_EQ(a.etype.low, 0x800);
    // Extension values are hex too. Without a mask of its own, "ff" gets a mask of all 32 bits.
    EXPECT_EQ(a.ext[0].value, 0xFFu);
    EXPECT_EQ(a.ext[0].mask, 0xFFFFFFFFu);
    // The "-" in the middle keeps its place: the second entry stays empty and the third word still
    // lands in index 2.
    EXPECT_EQ(a.ext[1].mask, 0u);
    // "12/f0" gives 0x12 & 0xf0 = 0x10, so the value is stored with its masked-out bits cleared.
    EXPECT_EQ(a.ext[2].value, 0x10u);
    EXPECT_EQ(a.ext[2].mask, 0xF0u);

    /* Unused: low above high, a prefix above 32, words that do not read. */
    EXPECT_EQ(fields_of({"10.1.2.3/33", "x", "8-4", "200-100", "-", "70000-1", "-", "-", "-5", "-"}).flags, 0u);
    /* A range whose ends are equal is a single value. */
    auto s = fields_of({"-", "-", "7-7", "tcp", "-", "-", "-", "-", "-", "-"});
    // Only the two given fields are flagged. "7-7" has equal ends and so carries no range mark,
    // and the name "tcp" reads as protocol 6 with a full mask.
    EXPECT_EQ(s.flags, uint32_t(TARNFDB_CM_TOS | TARNFDB_CM_PROTO));
    EXPECT_EQ(s.tos.range, 0);
    EXPECT_EQ(s.proto.low, 6);
    EXPECT_EQ(s.proto.mask, 0xFF);
}

// Checks the packing of offset and size, the default size, the upper limit of the offset and what
// happens to words that do not read.
TEST(AddClassify, ExtensionPoints)
{
    // "20" without a size gets size 4. In the second row "14/3" and "x" give 0 without moving the
    // later words, and offset 2000 is cut to 1532. In the third the fifth word is dropped, as
    // there are four places.
    const struct { const char *word; uint32_t ext[4]; } rows[] = {
        {"14/2,20,30/1,40/4", {14u << 16 | 2, 20u << 16 | 4, 30u << 16 | 1, 40u << 16 | 4}},
        {"14/3,x,2000/2", {0, 0, 1532u << 16 | 2, 0}},
        {"1,2,3,4,5", {1u << 16 | 4, 2u << 16 | 4, 3u << 16 | 4, 4u << 16 | 4}},
        {"", {0, 0, 0, 0}},
    };
    for (const auto &r : rows) {
        // Filled with 9 beforehand, so an expected 0 proves that the reader wrote the place and
        // did not just skip it.
        uint32_t ext[4] = {9, 9, 9, 9};
        read_extension_points(r.word, ext);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(ext[k], r.ext[k]) << r.word << " " << k;
    }
}

// Each row holds the sentence, the scripted failures, the expected answer and the expected calls.
// An empty call list means that the sentence has to be refused before the database is touched.
TEST(AddClassify, Sentences)
{
    const std::string u = usage();
    // After the list number come the line, the mode, the stream, the class, the color and the
    // flags. "2/3/red normal" becomes 0,1,3,2 after the line: mode 0, stream 2 counted from zero
    // as 1, class 3 and color 2.
    const std::string add = "tarnfdb_add_classify_action_to_profile(4,";
    // Without "line", or with "line" but no number, the line is 0. Stream and class outside their
    // ranges have error codes of their own, while an unknown color, mode or keyword gets the usage
    // text.
    run_rows({
        {classify(kAny), {}, kOk, {add + "0,0,1,3,2,0x0)"}},
        {classify(kAny, {"line", "3"}), {}, kOk, {add + "3,0,1,3,2,0x0)"}},
        {classify(kAny, {"line"}), {}, kOk, {add + "0,0,1,3,2,0x0)"}},
        {classify(kAny, {"row", "3"}), {}, u, {}},
        {classify(kAny, {"line", "x"}), {}, u, {}},
        {W{"add", "classify", "2/3/red", "dscp", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "to", "clslist", "x"},
         {},
         u,
         {}},
        {W{"add", "classify", "2/3/red", "dot1p", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "to", "list", "4"},
         {},
         u,
         {}},
        {W{"add", "classify", "2/3/red", "fast", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "to", "clslist", "4"},
         {},
         u,
         {}},
        {W{"add", "classify", "0/3/red", "normal", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "to", "clslist", "4"},
         {},
         ng(207, "stream 0 out of range. Valid range is 1-256"),
         {}},
        {W{"add", "classify", "1/8/red", "normal", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "to", "clslist", "4"},
         {},
         ng(208, "class 8 out of range. Valid range is 0-7"),
         {}},
        {W{"add", "classify", "1/3/blue", "normal", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "to", "clslist", "4"},
         {},
         u,
         {}},
        {W{"add", "classify", "1/3/red"}, {}, u, {}},
    });
    // Pairs a library code with the text it must produce. The texts are compared letter by letter,
    // spelling included, and code 1 stands for the general message.
    const struct { uint32_t code; const char *message; } failures[] = {
        {109, "classify profile 4 does not exist."},
        {2603, "maximum classify action in profile."},
        {2605, "no memory in classify profile 4."},
        {2606, "differnt mode in profile 4.(dscp/dot1p)"},
        {1, "cannot add classify action to profile 4."},
    };
    for (auto f : failures)
        run_rows({{classify(kAny), {{"tarnfdb_add_classify_action_to_profile", 0, f.code}}, ng(int(f.code), f.message),
                   {add + "0,0,1,3,2,0x0)"}}});
}

// Covers the whole life of a list: creating, binding to a port and VLAN, unbinding, removing
// lines, showing and deleting.
TEST(Clslist, Sentences)
{
    const std::string u = usage();
    const std::string get = "tarnfdb_get_vid(v1)";
    // "14/2,20" arrives as 14 * 65536 + 2 = 917506 and 20 * 65536 + 4 = 1310724, with 0 for the
    // two places not given. In "remove clslist ... from port" an extra word is noticed only after
    // the VLAN lookup, so that row still expects the lookup. "show clslist all" is passed on as
    // profile 0.
    run_rows({
        {{"create", "clslist", "3"}, {}, kOk, {"tarnfdb_create_classify_profile(3)"}},
        {{"create", "clslist", "x"}, {}, u, {}},
        {{"create", "clslist", "3", "4"}, {}, "no more argument\n", {}},
        {{"create", "clslist", "3"}, {{"tarnfdb_create_classify_profile", 0, 2601}},
         ng(2601, "classify profile 3 already exists."), {"tarnfdb_create_classify_profile(3)"}},
        {{"create", "clslist", "3"}, {{"tarnfdb_create_classify_profile", 0, 2602}},
         ng(2602, "maximum number of classify profile."), {"tarnfdb_create_classify_profile(3)"}},
        {{"delete", "clslist", "3"}, {{"tarnfdb_delete_classify_profile", 0, 109}},
         ng(109, "classify profile 3 does not exist."), {"tarnfdb_delete_classify_profile(3)"}},
        {{"delete", "clslist", "3"}, {{"tarnfdb_delete_classify_profile", 0, 2604}},
         ng(2604, "some action belongs to classify profile 3 yet."), {"tarnfdb_delete_classify_profile(3)"}},
        {{"delete", "clslist", "3"}, {{"tarnfdb_delete_classify_profile", 0, 2607}},
         ng(2607, "some port use classify profile 3 yet."), {"tarnfdb_delete_classify_profile(3)"}},
        {{"add", "clslist", "3", "to", "port", "5", "vlan", "v1"}, {}, kOk,
         {get, "tarnfdb_add_classify_profile_to_pv(3,5,10,0,0,0,0)"}},
        {{"add", "clslist", "3", "to", "port", "5", "vlan", "v1", "14/2,20"}, {}, kOk,
         {get, "tarnfdb_add_classify_profile_to_pv(3,5,10,917506,1310724,0,0)"}},
        {{"add", "clslist", "3", "to", "port", "5", "vlan", "nope"}, {}, ng(103, "VLAN \"nope\" does not exist."),
         {"tarnfdb_get_vid(nope)"}},
        {{"add", "clslist", "3", "at", "port", "5", "vlan", "v1"}, {}, u, {}},
        {{"add", "clslist", "3", "to", "port", "x", "vlan", "v1"}, {}, u, {}},
        {{"add", "clslist", "3", "to", "port", "5", "vlan", "v1"}, {{"tarnfdb_add_classify_profile_to_pv", 0, 1701}},
         ng(1701, "port 5 does not belong to VLAN \"v1\"."), {get, "tarnfdb_add_classify_profile_to_pv(3,5,10,0,0,0,0)"}},
        {{"add", "clslist", "3", "to", "port", "5", "vlan", "v1"}, {{"tarnfdb_add_classify_profile_to_pv", 0, 2701}},
         ng(2701, "port 5 VLAN \"v1\" already bind another classify profile"),
         {get, "tarnfdb_add_classify_profile_to_pv(3,5,10,0,0,0,0)"}},
        {{"add", "clslist", "3", "to", "port", "5", "vlan", "v1"}, {{"tarnfdb_add_classify_profile_to_pv", 0, 109}},
         ng(109, "classify profile 3 does not exist."), {get, "tarnfdb_add_classify_profile_to_pv(3,5,10,0,0,0,0)"}},
        {{"remove", "clslist", "x", "from", "port", "5", "vlan", "v1"}, {}, kOk,
         {get, "tarnfdb_rem_classify_profile_from_pv(5,10)"}},
        {{"remove", "clslist", "3", "from", "port", "5", "vlan", "v1", "x"}, {}, "no more argument\n", {get}},
        {{"remove", "clslist", "3", "from", "port", "5", "vlan", "v1"}, {{"tarnfdb_rem_classify_profile_from_pv", 0, 2702}},
         ng(2702, "port 5 VLAN \"v1\" does not bind classify profile."), {get, "tarnfdb_rem_classify_profile_from_pv(5,10)"}},
        {{"remove", "clslist", "3", "from", "port", "5", "vlan", "v1"}, {{"tarnfdb_rem_classify_profile_from_pv", 0, 102}},
         ng(102, "port 5 does not exist."), {get, "tarnfdb_rem_classify_profile_from_pv(5,10)"}},
        {{"remove", "classify", "from", "clslist", "3", "line", "all"}, {}, kOk,
         {"tarnfdb_rem_classify_all_from_profile(3)"}},
        {{"remove", "classify", "from", "clslist", "3", "line", "2"}, {}, kOk,
         {"tarnfdb_rem_classify_action_from_profile(3,2)"}},
        {{"remove", "classify", "from", "clslist", "3", "line", "2"}, {{"tarnfdb_rem_classify_action_from_profile", 0, 110}},
         ng(110, "classify action 2 does not exist."), {"tarnfdb_rem_classify_action_from_profile(3,2)"}},
        {{"remove", "classify", "from", "clslist", "3", "line", "some"}, {}, u, {}},
        {{"remove", "classify", "from", "clslist", "3", "line", "2", "x"}, {}, "no more argument\n", {}},
        {{"show", "clslist", "all"}, {}, "", {"tarnfdb_disp_classify(0)"}},
        {{"show", "clslist", "7"}, {{"tarnfdb_disp_classify", 0, 109}}, ng(109, "classify profile 7 does not exist."),
         {"tarnfdb_disp_classify(7)"}},
        {{"show", "clslist", "7"}, {{"tarnfdb_disp_classify", 0, 1}}, ng(1, "cannot show classify profile."),
         {"tarnfdb_disp_classify(7)"}},
        {{"show", "clslist"}, {}, u, {}},
        {{"show", "clslist", "x"}, {}, u, {}},
        {{"show", "clslist", "all", "x"}, {}, "no more argument\n", {}},
    });
}

// Shows how the words choose the numbers given to the database, and which ids and ports are
// refused without a call.
TEST(Mirror, Sentences)
{
    const std::string u = usage();
    // The second number of a source call is its type: 1 for in, 2 for in with a VLAN, 3 for out, 4
    // for out with a VLAN and 5 for a VLAN alone, where the port is 0. "vlan all" counts as no
    // VLAN and needs no lookup. Tag types are hex in the sentence and decimal in the log: 88a8 is
    // 34984, and without "tagtype" the value is 0x8100, logged as 33024.
    run_rows({
        {{"create", "mirror", "2"}, {}, kOk, {"tarnfdb_create_mirror(2)"}},
        {{"create", "mirror", "x"}, {}, ng(318, "mirror id  \"x\" invalid."), {}},
        {{"enable", "mirror", "5"}, {}, ng(214, "mirror id 5 is out of range."), {}},
        {{"set", "mirror", "1", "source", "port", "2", "out"}, {}, kOk, {"tarnfdb_set_mirror_source(1,3,2,0)"}},
        {{"set", "mirror", "1", "source", "port", "2", "in", "vlan", "all"}, {}, kOk,
         {"tarnfdb_set_mirror_source(1,1,2,0)"}},
        {{"set", "mirror", "1", "source", "port", "2", "in", "vlan", "v1"}, {}, kOk,
         {"tarnfdb_get_vid(v1)", "tarnfdb_set_mirror_source(1,2,2,10)"}},
        {{"set", "mirror", "1", "source", "port", "2", "out", "x", "v2"}, {}, kOk,
         {"tarnfdb_get_vid(v2)", "tarnfdb_set_mirror_source(1,4,2,20)"}},
        {{"set", "mirror", "1", "source", "vlan", "v2"}, {}, kOk,
         {"tarnfdb_get_vid(v2)", "tarnfdb_set_mirror_source(1,5,0,20)"}},
        {{"set", "mirror", "1", "source", "port", "x", "in"}, {}, ng(320, "mirror source id  \"x\" invalid."), {}},
        {{"set", "mirror", "1", "source", "port", "5", "in"}, {}, ng(216, "mirror source id 5 is out of range."), {}},
        {{"set", "mirror", "1", "source", "port", "2", "both"}, {}, u, {}},
        {{"set", "mirror", "1", "source", "port", "2"}, {}, u, {}},
        {{"set", "mirror", "1", "source", "lag", "2"}, {}, u, {}},
        {{"set", "mirror", "1", "dest", "port", "3"}, {}, kOk, {"tarnfdb_set_mirror_dest(1,3)"}},
        {{"set", "mirror", "1", "dest", "port", "p"}, {}, ng(321, "mirror destination port  \"p\" invalid."), {}},
        {{"set", "mirror", "1", "dest", "port", "0"}, {}, ng(217, "mirror destination port 0 is out of range."), {}},
        {{"set", "mirror", "1", "dest", "vlan", "3"}, {}, u, {}},
        {{"set", "mirror", "1", "classify", "3/2/yellow"}, {}, kOk, {"tarnfdb_set_mirror_classify(1,2,2,1)"}},
        {{"set", "mirror", "1", "classify", "3/8/yellow"}, {}, u, {}},
        {{"set", "mirror", "1", "tag", "off"}, {}, kOk, {"tarnfdb_set_mirror_tag(1,0,33024,0)"}},
        {{"set", "mirror", "1", "tag", "on", "vid", "100"}, {}, kOk, {"tarnfdb_set_mirror_tag(1,1,33024,100)"}},
        {{"set", "mirror", "1", "tag", "on", "tagtype", "88a8", "vid", "4096"}, {}, kOk,
         {"tarnfdb_set_mirror_tag(1,1,34984,4096)"}},
        {{"set", "mirror", "1", "tag", "on", "tagtype", "zz", "vid", "5"}, {}, ng(309, "tagtype \"zz\" invalid."), {}},
        {{"set", "mirror", "1", "tag", "on", "tagtype", "10000", "vid", "5"}, {},
         ng(204, "tagtype 65536 out of range. Valid range is 0-ffff."), {}},
        {{"set", "mirror", "1", "tag", "on", "tagtype", "88a8", "vid"}, {}, u, {}},
        {{"set", "mirror", "1", "tag", "on", "vid", "4095"}, {}, ng(201, "VLAN id 4095 out of range. Valid range is 1-4094."), {}},
        {{"set", "mirror", "1", "tag", "on", "vid", "x"}, {}, ng(307, "VLAN id \"x\" invalid."), {}},
        {{"set", "mirror", "1", "tag", "maybe"}, {}, u, {}},
    });
    // The texts for the mirror codes. 77 is not a code with a text of its own and shows the answer
    // for an unknown one, which still carries the number.
    const struct { uint32_t code; const char *message; } failures[] = {
        {1, "mirror 3 unexpected error."},
        {2901, "mirror 3 is range over."},
        {2902, "mirror 3 already exists."},
        {2903, "mirror 3 does not exist."},
        {2904, "mirror 3 does not set mirroring source."},
        {2905, "mirror 3 does not set mirroring destination."},
        {2906, "mirror 3 connot set destination port same to source."},
        {2907, "mirror 3 cannot delete while enabled."},
        {2908, "mirror 3 already enable."},
        {2909, "mirror 3 already disable."},
        {2910, "mirror 3 cannot modify while enabled."},
        {77, "unknown error at mirror 3."},
    };
    // "enable mirror 3" stands in for the other mirror commands here, with one scripted failure
    // per run.
    for (auto f : failures)
        run_rows({{{"enable", "mirror", "3"}, {{"tarnfdb_enable_mirror", 0, f.code}}, ng(int(f.code), f.message),
                   {"tarnfdb_enable_mirror(3)"}}});
}

} // namespace
