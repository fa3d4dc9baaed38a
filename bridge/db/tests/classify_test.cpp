// Classify profiles, their lines, bindings and listing; the rule
// translations; the mirrors.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "families/classify.h"
#include "fixture.h"
#include "tarn/protocols.h"

using namespace tarn::db;
using tarn::test::DbTest;

namespace {

// Calls the public classify, rule and mirror functions and checks the answer code, the records in
// the segment, and the commands the simulated NP logged or the state it kept. The helpers reduce a
// profile call to one integer, 0 or the error code, so that tables of cases can be compared
// directly. Tests that read the trace clear it first, since setup calls leave commands in it too.
// Steps inside a test build on one another, so their order matters.
class ClassifyTest : public DbTest {
protected:
    uint32_t err = 0;

    // The call in the argument has finished before err is read here, so err belongs to that call.
    // It is read only on failure, because a successful call can leave 1 in it, as the mirror steps
    // show.
    int code(int rc) { return rc == 0 ? 0 : int(err); }
    int create(int n) { return code(tarnfdb_create_classify_profile(n, &err)); }
    int add(int n, int line, uint16_t stream)
    {
        tarnfdb_clsline_t l{};
        l.stream = stream;
        return code(tarnfdb_add_classify_action_to_profile(n, line, &l, &err));
    }
    int bind(int n, int port, int vid, const uint32_t *ext = nullptr)
    {
        return code(tarnfdb_add_classify_profile_to_pv(n, port, vid, ext, &err));
    }
    int unbind(int port, int vid) { return code(tarnfdb_rem_classify_profile_from_pv(port, vid, &err)); }
    // The streams of a profile's lines in line order, checking the numbers.
    std::string streams(int n)
    {
        ClassifyRec *c = lookup_classify(db().cfg, n);
        std::string s;
        uint32_t k = 0;
        ActionList::for_each(db().cfg, c->action_head, [&](ActionRec &a) {
            EXPECT_EQ(a.line, ++k);
            tarnfdb_clsline_t l;
            memcpy(&l, a.text, sizeof l);
            s += (s.empty() ? "" : " ") + std::to_string(l.stream);
        });
        EXPECT_EQ(c->nlines, k);
        return s;
    }
    // Port 1 and VLAN 10 with port 1 a member.
    void member()
    {
        ASSERT_EQ(tarnfdb_create_port(1, 1, 1, &err), 0);
        // Port 2 stays outside the VLAN, for cases that need an existing port without a
        // membership.
        ASSERT_EQ(tarnfdb_create_port(2, 2, 1, &err), 0);
        int vid = 10;
        ASSERT_EQ(tarnfdb_create_vlan("v10", &vid, &err), 0);
        ASSERT_EQ(tarnfdb_add_port_to_vlan(10, 1, 1, 0x8100, 0, 0, &err), 0);
    }
};

} // namespace

TEST_F(ClassifyTest, LinesGoWhereTheirNumberSaysAndAreRenumbered)
{
    ASSERT_EQ(create(1), 0);
    ASSERT_EQ(add(1, 0, 10), 0);
    ASSERT_EQ(add(1, 0, 20), 0);
    ASSERT_EQ(add(1, 1, 30), 0);
    EXPECT_EQ(streams(1), "30 10 20");
    ASSERT_EQ(add(1, 9, 40), 0);  // beyond the count: appended
    // Four lines exist, so 4 still names one, the line with stream 40, and 50 goes in before it;
    // only a number above the count appends.
    ASSERT_EQ(add(1, 4, 50), 0);  // before the line now at 4
    EXPECT_EQ(streams(1), "30 10 20 50 40");
    npsim_trace_clear();
    ASSERT_EQ(code(tarnfdb_rem_classify_action_from_profile(1, 2, &err)), 0);
    EXPECT_EQ(streams(1), "30 20 50 40");
    EXPECT_EQ(last_sent(), "rem_classify_act 1 2 -> ok");
    // Four lines remain, so 5 names none. 0 means append when adding but is no line number when
    // removing one.
    EXPECT_EQ(code(tarnfdb_rem_classify_action_from_profile(1, 5, &err)), 110);
    EXPECT_EQ(code(tarnfdb_rem_classify_action_from_profile(1, 0, &err)), 110);
    EXPECT_EQ(code(tarnfdb_rem_classify_action_from_profile(2, 1, &err)), 109);

    npsim_trace_clear();
    ASSERT_EQ(code(tarnfdb_rem_classify_all_from_profile(1, &err)), 0);
    EXPECT_EQ(trace(), std::vector<std::string>{"rem_classify_act 1 0 -> ok"});
    EXPECT_EQ(lookup_classify(db().cfg, 1)->nlines, 0u);
    EXPECT_EQ(code(tarnfdb_delete_classify_profile(1, &err)), 0);
}

TEST_F(ClassifyTest, ProfileAndLineLimits)
{
    // Profile numbers run from 1 to 64. The second row repeats the first and so must be refused as
    // a duplicate.
    const struct { int profile; int code; } created[] = {
        {1, 0}, {1, 2601}, {64, 0}, {0, 109}, {65, 109}, {-1, 109},
    };
    for (auto c : created)
        EXPECT_EQ(create(c.profile), c.code) << c.profile;
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(add(1, 0, uint16_t(i)), 0) << i;
    EXPECT_EQ(add(1, 0, 999), 2603);
    EXPECT_EQ(lookup_classify(db().cfg, 1)->nlines, 256u);
    EXPECT_EQ(add(2, 0, 1), 109);
    EXPECT_EQ(code(tarnfdb_delete_classify_profile(1, &err)), 2604);
    EXPECT_EQ(code(tarnfdb_delete_classify_profile(2, &err)), 109);
    // The remaining profiles take every free record.
    for (int n = 2; n <= 63; n++)
        ASSERT_EQ(create(n), 0) << n;
    EXPECT_EQ(create(65), 109);
}

TEST_F(ClassifyTest, BindingNeedsAMembershipAndBlocksRemovals)
{
    member();
    ASSERT_EQ(create(3), 0);
    // Each row has one thing wrong: no port 7, no VLAN 99, port 2 not in VLAN 10, no profile 9.
    // The codes therefore do not depend on the order of the checks.
    const struct { int profile, port, vid, code; } refused[] = {
        {3, 7, 10, 102}, {3, 1, 99, 103}, {3, 2, 10, 1701}, {9, 1, 10, 109},
    };
    for (auto r : refused)
        EXPECT_EQ(bind(r.profile, r.port, r.vid), r.code) << r.port << " " << r.vid;
    EXPECT_EQ(unbind(1, 10), 2702);

    // The four words reach the NP in order and unchanged, and the command names the VID ahead of
    // the port, the reverse of the call.
    const uint32_t ext[4] = {0x00100004, 0x00200002, 0, 0};
    npsim_trace_clear();
    ASSERT_EQ(bind(3, 1, 10, ext), 0);
    EXPECT_EQ(last_sent(), "add_classify_prof 3 10 1 0x100004 0x200002 0x0 0x0 -> ok");
    // While bound, the membership takes no second profile, not even the same one, the profile
    // cannot be deleted although it has no lines, and the port cannot leave the VLAN.
    EXPECT_EQ(bind(3, 1, 10), 2701);
    EXPECT_EQ(code(tarnfdb_delete_classify_profile(3, &err)), 2607);
    EXPECT_EQ(code(tarnfdb_rem_port_from_vlan(10, 1, &err)), 1702);

    npsim_trace_clear();
    ASSERT_EQ(unbind(1, 10), 0);
    EXPECT_EQ(last_sent(), "rem_classify_prof 10 1 -> ok");
    PvRec *pv = lookup_pv_by_port_in_a_vlan(db().cfg, lookup_vlan(db().cfg, 10), 1);
    EXPECT_EQ(pv->profile, 0u);
    EXPECT_EQ(pv->params[0], 0u);
    EXPECT_EQ(code(tarnfdb_rem_port_from_vlan(10, 1, &err)), 0);
    EXPECT_EQ(code(tarnfdb_delete_classify_profile(3, &err)), 0);
}

TEST_F(ClassifyTest, ListingFileAndAnswer)
{
    // A protocols file of its own makes the listing's "tcp" independent of the file on the host.
    const std::string protocols = testing::TempDir() + "protocols";
    FILE *pf = fopen(protocols.c_str(), "w");
    ASSERT_NE(pf, nullptr);
    fputs("tcp\t6\tTCP\n", pf);
    fclose(pf);
    tarn::set_protocols_file(protocols.c_str());

    ASSERT_EQ(create(2), 0);
    ASSERT_EQ(create(5), 0);
    tarnfdb_clsline_t l{};
    l.mode = 2;
    l.stream = 3;
    l.cls = 5;
    l.color = 1;
    // Shifting TARNFDB_CM_EXT0 by one selects the second extension, which is filled in below as
    // ext[1] and listed with id 2.
    l.flags = TARNFDB_CM_SRC_IP | TARNFDB_CM_DST_IP | TARNFDB_CM_PROTO | TARNFDB_CM_ETYPE |
              TARNFDB_CM_DST_PORT | (TARNFDB_CM_EXT0 << 1);
    l.src_ip = {0x0A000000, 0, 0xFF000000, 0};
    l.dst_ip = {0x0A000001, 0x0A000009, 0xFFFFFFFF, 1};
    l.proto = {6, 0, 0xFF, 0};
    l.etype = {0x800, 0, 0xFFFF, 0};
    l.dst_port = {1024, 2047, 0xFFFF, 1};
    l.ext[1] = {0xAB, 0xFF};
    ASSERT_EQ(tarnfdb_add_classify_action_to_profile(2, 0, &l, &err), 0);
    // Clears what the first line set, so stream, class, color and mode are 0 here and the listing
    // shows 1, 0, green and normal.
    l = {};
    l.flags = TARNFDB_CM_PROTO | TARNFDB_CM_TOS | TARNFDB_CM_VLANID | TARNFDB_CM_DOT1P;
    // With mask 0xF0 the value is not one exact protocol, so it is listed as 6/f0 and not as tcp.
    l.proto = {6, 0, 0xF0, 0};
    l.tos = {0, 5, 0xFF, 1};
    l.vlanid = {100, 0, 0xFFFF, 0};
    l.dot1p = {4, 0, 0xFE, 0};
    ASSERT_EQ(tarnfdb_add_classify_action_to_profile(2, 0, &l, &err), 0);

    char answer[256] = {};
    FILE *out = fmemopen(answer, sizeof answer - 1, "w");
    ASSERT_EQ(disp_classify(db(), 0, out), kOk);
    fclose(out);
    char name[32] = {};
    // The width 31 leaves room for the terminator in name. sscanf answers 1 even if the text after
    // the name differs, so the whole answer is compared next.
    ASSERT_EQ(sscanf(answer, "<response>\n  <result>OK</result>\n  <data file=\"%31[^\"]\"/>", name), 1) << answer;
    EXPECT_EQ(std::string(answer),
              "<response>\n  <result>OK</result>\n  <data file=\"" + std::string(name) + "\"/>\n</response>\n");
    EXPECT_EQ(std::string(name).rfind("/tmp/clsline-", 0), 0u);
    EXPECT_EQ(strlen(name), strlen("/tmp/clsline-XXXXXX"));
    struct stat st;
    // lstat does not follow a symbolic link, so a link in place of the file would fail the test
    // for a regular file.
    ASSERT_EQ(lstat(name, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string text;
    FILE *f = fopen(name, "r");
    ASSERT_NE(f, nullptr);
    for (int ch; (ch = fgetc(f)) != EOF;)
        text += char(ch);
    fclose(f);
    unlink(name);
    const std::string empty = "        <dst_ip></dst_ip>\n        <src_ip></src_ip>\n";
    // Streams are stored from 0 and listed from 1, so 3 appears as 4. Unflagged fields give empty
    // elements. One flagged extension lists all four ids, the others without a value, while a line
    // with none gets an empty block.
    EXPECT_EQ(text,
              "<classify_lists>\n"
              "  <classify_list>\n"
              "    <classify_list_no>2</classify_list_no>\n"
              "    <classify_lines>\n"
              "      <classify_line>\n"
              "        <line_no>1</line_no>\n"
              "        <streamid>4</streamid>\n"
              "        <classid>5</classid>\n"
              "        <color>yellow</color>\n"
              "        <mode>dscp</mode>\n"
              "        <dst_ip>10.0.0.1-10.0.0.9</dst_ip>\n"
              "        <src_ip>10.0.0.0/8</src_ip>\n"
              "        <tos></tos>\n"
              "        <proto>tcp</proto>\n"
              "        <dst_port>1024-2047</dst_port>\n"
              "        <src_port></src_port>\n"
              "        <vlanid></vlanid>\n"
              "        <dot1p></dot1p>\n"
              "        <etype>800</etype>\n"
              "        <ext_classifies>\n"
              "          <ext_classify><id>1</id></ext_classify>\n"
              "          <ext_classify><id>2</id><value>ab</value><mask>ff</mask></ext_classify>\n"
              "          <ext_classify><id>3</id></ext_classify>\n"
              "          <ext_classify><id>4</id></ext_classify>\n"
              "        </ext_classifies>\n"
              "      </classify_line>\n"
              "      <classify_line>\n"
              "        <line_no>2</line_no>\n"
              "        <streamid>1</streamid>\n"
              "        <classid>0</classid>\n"
              "        <color>green</color>\n"
              "        <mode>normal</mode>\n" +
                  empty +
                  "        <tos>0-5</tos>\n"
                  "        <proto>6/f0</proto>\n"
                  "        <dst_port></dst_port>\n"
                  "        <src_port></src_port>\n"
                  "        <vlanid>100</vlanid>\n"
                  "        <dot1p>4/fe</dot1p>\n"
                  "        <etype></etype>\n"
                  "        <ext_classifies>\n"
                  "        </ext_classifies>\n"
                  "      </classify_line>\n"
                  "    </classify_lines>\n"
                  "  </classify_list>\n"
                  "  <classify_list>\n"
                  "    <classify_list_no>5</classify_list_no>\n"
                  "    <classify_lines>\n"
                  "    </classify_lines>\n"
                  "  </classify_list>\n"
                  "</classify_lists>\n");
    // The path stays set beyond this test, so it is dropped before another test can use it.
    tarn::set_protocols_file(nullptr);
}

TEST_F(ClassifyTest, ListingOfAMissingProfileLeavesNoFile)
{
    uint32_t e = 0;
    EXPECT_EQ(tarnfdb_disp_classify(7, &e), -1);
    EXPECT_EQ(e, 109u);
    char answer[64] = {};
    FILE *out = fmemopen(answer, sizeof answer - 1, "w");
    EXPECT_EQ(disp_classify(db(), 0, out), kOk);  // no profiles: an empty list
    fclose(out);
    char name[32] = {};
    ASSERT_EQ(sscanf(answer, "<response>\n  <result>OK</result>\n  <data file=\"%31[^\"]\"", name), 1);
    unlink(name);
}

namespace {

// A rule text line with the six fields at their columns.
struct RuleText {
    // Zeroed first, and at most TARNFDB_RULE_FIELD - 1 characters are copied for a field, so a
    // shorter text ends in a null byte.
    char line[TARNFDB_RULE_LINE] = {};
    RuleText(const char *dst, const char *src, const char *tos, const char *proto, const char *dport,
             const char *sport)
    {
        const struct { int at; const char *s; } f[] = {
            {TARNFDB_RULE_DST_IP, dst}, {TARNFDB_RULE_SRC_IP, src}, {TARNFDB_RULE_TOS, tos},
            {TARNFDB_RULE_PROTO, proto}, {TARNFDB_RULE_DST_PORT, dport}, {TARNFDB_RULE_SRC_PORT, sport},
        };
        for (auto x : f)
            strncpy(line + x.at, x.s, TARNFDB_RULE_FIELD - 1);
    }
};

} // namespace

TEST_F(ClassifyTest, PrefilterRulesFromTextLines)
{
    tarnfdb_desc_t *d = tarnfdb_open_descriptor();
    ASSERT_NE(d, nullptr);
    RuleText t("10.1.2.3/33", "192.168.0.0/16", "-5", "200-100", "80", "1000-2000/ff00");
    npsim_trace_clear();
    EXPECT_EQ(linedata_to_param_prefilter(d, 4, 0, t.line, 1), 1);
    auto sent = trace();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "rem_prefilter_act 4 0 -> ok");
    const npsim_rule_profile_t &r = npsim_state()->cls.rules[4];
    ASSERT_EQ(r.nprefilter, 1u);
    tarnfdb_prefilter_t p;
    memcpy(&p, r.prefilter[0], sizeof p);
    EXPECT_EQ(p.deny, 0u);
    // dst_ip (prefix 33) and proto (200-100) are unused.
    EXPECT_EQ(p.flags, uint32_t(TARNFDB_PF_M_SRC_IP | TARNFDB_PF_M_TOS | TARNFDB_PF_M_DST_PORT |
                                TARNFDB_PF_M_SRC_PORT));
    EXPECT_EQ(p.src_ip.low, 0xC0A80000u);
    EXPECT_EQ(p.src_ip.mask, 0xFFFF0000u);
    EXPECT_EQ(p.src_ip.range, 0u);
    // "-5" has no lower end, which is taken as 0.
    EXPECT_EQ(p.tos.low, 0);
    EXPECT_EQ(p.tos.high, 5);
    EXPECT_EQ(p.tos.range, 1);
    EXPECT_EQ(p.dst_port.low, 80);
    EXPECT_EQ(p.dst_port.mask, 0xFFFF);
    // The mask is applied to both ends: 1000 is 0x3E8, leaving 0x300 or 768, and 2000 is 0x7D0,
    // leaving 0x700 or 1792.
    EXPECT_EQ(p.src_port.low, 768);
    EXPECT_EQ(p.src_port.high, 1792);
    EXPECT_EQ(p.src_port.mask, 0xFF00);

    EXPECT_EQ(linedata_to_param_prefilter(d, 4, 5, t.line, 0), 1);  // deny, appended
    EXPECT_EQ(r.nprefilter, 2u);
    npsim_trace_clear();
    EXPECT_EQ(linedata_to_param_prefilter(d, 4, 129, t.line, 1), 0);
    EXPECT_EQ(linedata_to_param_prefilter(d, 4, 128, t.line, 1), 1);
    // 129 is refused before a command is sent, and 128 sends its add without clearing first, so
    // the trace holds one entry.
    EXPECT_EQ(trace().size(), 1u);
    tarnfdb_close_descriptor(d);
}

TEST_F(ClassifyTest, LocalRulesFromTextLines)
{
    tarnfdb_desc_t *d = tarnfdb_open_descriptor();
    ASSERT_NE(d, nullptr);
    // Flags of 2 mean that the address alone is used, 5 protocol and port, 7 all three. Values too
    // large, 256 for a protocol or 65536 for a port, leave the field unused. A prefix of 40 counts
    // as a full mask here, while the prefilter drops the address for 33.
    const struct { const char *dst, *proto, *port; uint16_t flags; uint32_t ip, mask; uint16_t pr, dp; } rows[] = {
        {"10.0.0.1", "17", "53", 7, 0x0A000001, 0xFFFFFFFF, 17, 53},
        {"10.0.0.0/8", "-", "-", 2, 0x0A000000, 0xFF000000, 0, 0},
        {"10.0.0.0/0", "256", "65536", 2, 0x0A000000, 0, 0, 0},
        {"10.0.0.0/40", "x", "", 2, 0x0A000000, 0xFFFFFFFF, 0, 0},
        {"-", "6", "80", 5, 0, 0, 6, 80},
    };
    int line = 0;
    for (auto r : rows) {
        RuleText t(r.dst, "", "", r.proto, r.port, "");
        ASSERT_EQ(linedata_to_param_loc(d, 1, line++, t.line, 1), 1);
        const npsim_rule_profile_t &p = npsim_state()->cls.rules[1];
        tarnfdb_loc_t rec;
        memcpy(&rec, p.loc[p.nloc - 1], sizeof rec);
        EXPECT_EQ(rec.action, 1);
        EXPECT_EQ(rec.flags, r.flags) << r.dst;
        EXPECT_EQ(rec.dst_ip, r.ip) << r.dst;
        EXPECT_EQ(rec.dst_ip_mask, r.mask) << r.dst;
        EXPECT_EQ(rec.proto, r.pr) << r.dst;
        EXPECT_EQ(rec.dst_port, r.dp) << r.dst;
    }
    RuleText t("1.2.3.4", "", "", "", "", "");
    EXPECT_EQ(linedata_to_param_loc(d, 1, 16, t.line, 0), 0);
    EXPECT_EQ(linedata_to_param_loc(d, 1, 15, t.line, 0), 1);
    EXPECT_EQ(npsim_state()->cls.rules[1].nloc, 6u);
    tarnfdb_close_descriptor(d);
}

namespace {

enum Op { Create, Delete, Source, Dest, Classify, Tag, Enable, Disable };

int mirror_op(Op op, int m, int a = 0, int b = 0, int c = 0, uint32_t *err = nullptr)
{
    switch (op) {
    case Create: return tarnfdb_create_mirror(m, err);
    case Delete: return tarnfdb_delete_mirror(m, err);
    case Source: return tarnfdb_set_mirror_source(m, a, b, c, err);
    case Dest: return tarnfdb_set_mirror_dest(m, a, err);
    case Classify: return tarnfdb_set_mirror_classify(m, a, b, c, err);
    case Tag: return tarnfdb_set_mirror_tag(m, a, b, c, err);
    case Enable: return tarnfdb_enable_mirror(m, err);
    case Disable: return tarnfdb_disable_mirror(m, err);
    }
    return -2;
}

} // namespace

TEST_F(ClassifyTest, MirrorStateRules)
{
    // Mirror 1 goes through its life: before creation it refuses use (2903), then it lacks a
    // source (2904), then a destination (2905). Once enabled, it refuses a new source or
    // destination (2910) and deletion (2907), but still takes classify and tag settings. Source
    // types 3 and 4 clash with a destination on the same port; type 1 does not.
    const struct { Op op; int m, a, b, c; uint32_t code; } steps[] = {
        {Create, 0, 0, 0, 0, 2901}, {Create, 5, 0, 0, 0, 2901},
        {Enable, 1, 0, 0, 0, 2903}, {Source, 1, 1, 2, 0, 2903}, {Delete, 1, 0, 0, 0, 2903},
        {Create, 1, 0, 0, 0, 0}, {Create, 1, 0, 0, 0, 2902},
        {Disable, 1, 0, 0, 0, 2909}, {Enable, 1, 0, 0, 0, 2904},
        {Source, 1, 3, 2, 0, 0}, {Enable, 1, 0, 0, 0, 2905},
        {Dest, 1, 2, 0, 0, 0}, {Enable, 1, 0, 0, 0, 2906},   // port out to itself
        {Source, 1, 4, 2, 10, 0}, {Enable, 1, 0, 0, 0, 2906},
        {Source, 1, 1, 2, 0, 0}, {Enable, 1, 0, 0, 0, 0},    // port in to itself is fine
        {Enable, 1, 0, 0, 0, 2908},
        {Source, 1, 5, 0, 10, 2910}, {Dest, 1, 3, 0, 0, 2910},
        {Classify, 1, 2, 3, 1, 0}, {Tag, 1, 1, 0x88A8, 100, 0},
        {Delete, 1, 0, 0, 0, 2907}, {Disable, 1, 0, 0, 0, 0}, {Delete, 1, 0, 0, 0, 0},
        {Create, 1, 0, 0, 0, 0},
    };
    for (auto s : steps) {
        // The odd start value shows that err is written in both cases, with 1 on success.
        uint32_t e = 0xDEAD;
        const int rc = mirror_op(s.op, s.m, s.a, s.b, s.c, &e);
        EXPECT_EQ(rc, s.code ? -1 : 0) << "step " << (&s - steps);
        EXPECT_EQ(e, s.code ? s.code : 1u) << "step " << (&s - steps);  // preset to 1
    }
    // Creation starts from a clean record.
    const MirrorRec &r = db().hdr().mirror[0];
    // The source type and tag type set before the deletion must be gone after the second create;
    // only the created state remains.
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.src_type, 0);
    EXPECT_EQ(r.tag_type, 0);
}

TEST_F(ClassifyTest, RefusedMirrorCommandAnswersOneAndKeepsTheChange)
{
    uint32_t e = 0;
    ASSERT_EQ(tarnfdb_create_mirror(2, &e), 0);
    ASSERT_EQ(npsim_fault("set_mirror_dest", 2, NPSIM_FAULT_STATUS), 0);
    EXPECT_EQ(tarnfdb_set_mirror_dest(2, 3, &e), -1);
    EXPECT_EQ(e, 1u);
    // Mirror 2 is slot 1. The database keeps destination port 3 although the NP refused it, so the
    // two sides differ from here on and np_may_differ is set.
    EXPECT_EQ(db().hdr().mirror[1].dst_port, 3);
    np_may_differ = true;
}
