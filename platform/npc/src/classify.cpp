// The classify family: classify profiles with their lines and their bindings
// to VLAN members, prefilter and local rule profiles, and the four mirrors.
//
// Lines keep the database's order: a line added as number k goes before the
// line now at position k, a line 0 or beyond the count is appended, and the
// removal of line 0 removes every line. Rules are appended in the order they
// come. A binding of a (VID, NP port) that is bound already is replaced.

#include "sim.h"

// Builds the classify commands and applies them to st.cls when they are sent. The npc_mk functions
// at the end only pack numbers and records into a ClsArgs buffer. Ranges are checked later, by the
// apply function that the command's row in the table names, and the row's format function writes
// the trace text from the same words. Bindings and profiles are separate: binding a member does
// not need a filled profile, and emptying a profile leaves its bindings. A mirror has an order to
// keep: create, then source and destination, then enable.
static_assert(sizeof(npsim_cls_profile_t) == 4 + 256 * 120);
static_assert(offsetof(npsim_cls_binding_t, profile) == 6);
static_assert(offsetof(npsim_cls_binding_t, ext) == 8);
static_assert(sizeof(npsim_cls_binding_t) == 24);
static_assert(sizeof(npsim_rule_binding_t) == 8);
static_assert(offsetof(npsim_rule_profile_t, prefilter) == 8);
static_assert(offsetof(npsim_mirror_t, dst_port) == 8);
static_assert(offsetof(npsim_mirror_t, tag_vid) == 20);
static_assert(sizeof(npsim_mirror_t) == 24);
// Together these checks stop the build when a field is added or moved so that a size or offset
// changes. A classify profile, for example, must stay a 4-byte count and 256 lines of 120 bytes,
// 30724 bytes in all.
static_assert(offsetof(npsim_state_t, cls) % 4 == 0);

namespace npsim {
namespace {

// The values index the rows table below, so a new command needs its name here and its row there at
// the same position, before kRows.
enum Row : uint16_t {
    kAddClassifyProf,
    kRemClassifyProf,
    kAddClassifyAct,
    kRemClassifyAct,
    kAddPrefilterProf,
    kRemPrefilterProf,
    kAddPrefilterAct,
    kRemPrefilterAct,
    kAddLocProf,
    kRemLocProf,
    kAddLocAct,
    kRemLocAct,
    kCreateMirror,
    kDeleteMirror,
    kSetMirrorSource,
    kSetMirrorDest,
    kSetMirrorClassify,
    kSetMirrorTag,
    kEnableMirror,
    kDisableMirror,
    kRows
};
constexpr uint16_t kind(Row r) { return kind_of(kClassify, r); }

constexpr int32_t kMaxVid = 8191;
// Bits of a mirror's state: 0 is a free slot, 1 a created mirror and 3 an enabled one. kEnabled is
// set only on a mirror that has kCreated.
constexpr uint16_t kCreated = 0x1, kEnabled = 0x2;

// Every command of the family: up to four words, then for a profile binding
// its extension points; a line or rule record rides after the buffer.
struct ClsArgs {
    // The meaning depends on the command. Adding a binding sends profile, VID, port; removing one
    // sends VID, port; a record command sends profile, line, record size; a mirror command starts
    // with the mirror number.
    int32_t w[4];
    uint32_t ext[4];
};

npc_cmd *words(Row r, int32_t w0, int32_t w1 = 0, int32_t w2 = 0, int32_t w3 = 0)
{
    return cmd_make(kind(r), ClsArgs{{w0, w1, w2, w3}, {}});
}

// A command carrying `size` bytes of a record after its words.
npc_cmd *with_record(Row r, int32_t profile, int32_t line, const void *rec, size_t size)
{
    npc_cmd *c = cmd_new(kind(r), size);
    if (!c)
        return nullptr;
    // The size travels in word 2 so that the apply side can compare it with its table's slot
    // before copying, and format_record knows how much it may print.
    const ClsArgs a{{profile, line, static_cast<int32_t>(size), 0}, {}};
    memcpy(c->args, &a, sizeof a);
    // Without a record the bytes stay zero, because cmd_new hands out a zeroed buffer.
    if (rec)
        memcpy(cmd_extra(*c), rec, size);
    return c;
}

// Both numbers start at 0. The VID limit is itself a valid number, the port limit is not.
bool member_ok(int32_t vid, int32_t npport)
{
    return vid >= 0 && vid <= kMaxVid && npport >= 0 && npport < NPSIM_PORTS;
}

// Classify profiles are numbered from 1, so profile 1 is slot 0 and number 0 gives null.
npsim_cls_profile_t *profile_of(npsim_state_t &st, int32_t n)
{
    return n >= 1 && n <= NPSIM_CLS_PROFILES ? &st.cls.profiles[n - 1] : nullptr;
}

// Unlike classify profiles, rule profiles are numbered from 0 and the number is the slot itself.
npsim_rule_profile_t *rules_of(npsim_state_t &st, int32_t n)
{
    return n >= 0 && n < NPSIM_RULE_PROFILES ? &st.cls.rules[n] : nullptr;
}

// The binding of (vid, npport) in `table`, else a free slot when `take`.
template <class B, size_t N>
B *binding(B (&table)[N], int32_t vid, int32_t npport, bool take)
{
    // The first free slot is only remembered while the scan goes on, because the pair may be held
    // further along. If slot 0 is free and slot 1 holds (5, 3), a request for (5, 3) must find
    // slot 1, or the pair would end up bound twice.
    B *free_slot = nullptr;
    for (B &b : table) {
        if (b.in_use && b.vid == vid && b.npport == npport)
            return &b;
        if (!b.in_use && !free_slot)
            free_slot = &b;
    }
    return take ? free_slot : nullptr;
}

// Expects profile, VID and port in words 0 to 2, with the profile number already checked by the
// caller. When it fails, neither the table nor out has changed.
template <class B, size_t N>
int32_t bind(B (&table)[N], const ClsArgs &a, B **out)
{
    if (!member_ok(a.w[1], a.w[2]))
        return NPC_ERR_ARG;
    // A pair that is bound already gets its own slot back even in a full table, so NPC_ERR_FULL
    // can only meet a new pair.
    B *b = binding(table, a.w[1], a.w[2], true);
    if (!b)
        return NPC_ERR_FULL;
    *b = B{};
    // The slot was cleared just before, so a replaced binding keeps nothing of the old one, such
    // as its extension points.
    b->in_use = 1;
    b->vid = static_cast<uint16_t>(a.w[1]);
    b->npport = static_cast<uint16_t>(a.w[2]);
    b->profile = static_cast<uint16_t>(a.w[0]);
    *out = b;
    return 0;
}

// Here the VID and port are words 0 and 1, since no profile is named. The profile that was bound
// keeps its contents.
template <class B, size_t N>
int32_t unbind(B (&table)[N], const ClsArgs &a)
{
    if (!member_ok(a.w[0], a.w[1]))
        return NPC_ERR_ARG;
    B *b = binding(table, a.w[0], a.w[1], false);
    if (!b)
        return NPC_ERR_NOENTRY;
    *b = B{};
    return 0;
}

// ---- classify profiles --------------------------------------------------

int32_t apply_add_prof(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<ClsArgs>(c);
    if (!profile_of(st, a.w[0]))
        return NPC_ERR_ARG;
    npsim_cls_binding_t *b = nullptr;
    int32_t rc = bind(st.cls.bindings, a, &b);
    // The extension points can go in only after bind, which clears the whole slot.
    if (rc == 0)
        memcpy(b->ext, a.ext, sizeof b->ext);
    return rc;
}

int32_t apply_rem_prof(npsim_state_t &st, npc_cmd &c)
{
    return unbind(st.cls.bindings, cmd_args<ClsArgs>(c));
}

int32_t apply_add_act(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<ClsArgs>(c);
    npsim_cls_profile_t *p = profile_of(st, a.w[0]);
    if (!p || a.w[1] < 0 || a.w[2] != NPC_CLASSIFY_LINE_SIZE)
        return NPC_ERR_ARG;
    // This must come before the shift below, which needs one unused slot behind the last line.
    if (p->nlines == NPSIM_CLS_LINES)
        return NPC_ERR_FULL;
    uint32_t at = a.w[1] == 0 || uint32_t(a.w[1]) > p->nlines ? p->nlines : uint32_t(a.w[1]) - 1;
    memmove(p->line[at + 1], p->line[at], (p->nlines - at) * sizeof p->line[0]);
    memcpy(p->line[at], cmd_extra(c), sizeof p->line[0]);
    p->nlines++;
    return 0;
}

int32_t apply_rem_act(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<ClsArgs>(c);
    npsim_cls_profile_t *p = profile_of(st, a.w[0]);
    if (!p || a.w[1] < 0)
        return NPC_ERR_ARG;
    if (a.w[1] == 0) {
        memset(p, 0, sizeof *p);
        return 0;
    }
    const uint32_t k = uint32_t(a.w[1]);
    if (k > p->nlines)
        return NPC_ERR_NOENTRY;
    memmove(p->line[k - 1], p->line[k], (p->nlines - k) * sizeof p->line[0]);
    p->nlines--;
    // The count has just been lowered, so it now names the vacated slot. Clearing it keeps every
    // slot beyond the count zero.
    memset(p->line[p->nlines], 0, sizeof p->line[0]);
    return 0;
}

// ---- prefilter and local rules --------------------------------------------

int32_t apply_add_rule_prof(npsim_rule_binding_t (&table)[NPSIM_RULE_BINDINGS], npsim_state_t &st,
                            npc_cmd &c)
{
    auto a = cmd_args<ClsArgs>(c);
    if (!rules_of(st, a.w[0]))
        return NPC_ERR_ARG;
    npsim_rule_binding_t *b = nullptr;
    return bind(table, a, &b);
}

// Prefilter and local rule bindings live in separate tables, so one member can have one of each,
// and replacing or removing one leaves the other.
int32_t apply_add_prefilter_prof(npsim_state_t &st, npc_cmd &c)
{
    return apply_add_rule_prof(st.cls.prefilter_bindings, st, c);
}
int32_t apply_rem_prefilter_prof(npsim_state_t &st, npc_cmd &c)
{
    return unbind(st.cls.prefilter_bindings, cmd_args<ClsArgs>(c));
}
int32_t apply_add_loc_prof(npsim_state_t &st, npc_cmd &c)
{
    return apply_add_rule_prof(st.cls.loc_bindings, st, c);
}
int32_t apply_rem_loc_prof(npsim_state_t &st, npc_cmd &c)
{
    return unbind(st.cls.loc_bindings, cmd_args<ClsArgs>(c));
}

// Appends a rule of `size` bytes to one of a profile's rule tables.
template <size_t N, size_t S>
int32_t add_rule(uint8_t (&table)[N][S], uint32_t &count, const npc_cmd &c, int32_t size)
{
    // S is the slot size taken from the table's type, so a record of another length is refused
    // before the copy below reads S bytes.
    if (size != int32_t(S))
        return NPC_ERR_ARG;
    // A full table refuses the rule and keeps both its rules and its count.
    if (count == N)
        return NPC_ERR_FULL;
    memcpy(table[count++], cmd_extra(c), S);
    return 0;
}

template <size_t N, size_t S>
void clear_rules(uint8_t (&table)[N][S], uint32_t &count)
{
    memset(table, 0, sizeof table);
    count = 0;
}

// The line number in word 1 is not read here, since rules are only appended. It shows up in the
// trace text alone.
int32_t apply_add_prefilter_act(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<ClsArgs>(c);
    npsim_rule_profile_t *r = rules_of(st, a.w[0]);
    return r ? add_rule(r->prefilter, r->nprefilter, c, a.w[2]) : NPC_ERR_ARG;
}

int32_t apply_add_loc_act(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<ClsArgs>(c);
    npsim_rule_profile_t *r = rules_of(st, a.w[0]);
    return r ? add_rule(r->loc, r->nloc, c, a.w[2]) : NPC_ERR_ARG;
}

// Rules go all at once (line 0); a single rule cannot be named.
template <size_t N, size_t S>
int32_t remove_rules(npsim_state_t &st, npc_cmd &c, uint8_t (npsim_rule_profile_t::*table)[N][S],
                     uint32_t npsim_rule_profile_t::*count)
{
    // The member pointers select which table and count to empty, so the same code serves both
    // kinds of rule. The profile's other table stays as it is.
    auto a = cmd_args<ClsArgs>(c);
    npsim_rule_profile_t *r = rules_of(st, a.w[0]);
    if (!r || a.w[1] != 0)
        return NPC_ERR_ARG;
    clear_rules(r->*table, r->*count);
    return 0;
}

int32_t apply_rem_prefilter_act(npsim_state_t &st, npc_cmd &c)
{
    return remove_rules(st, c, &npsim_rule_profile_t::prefilter, &npsim_rule_profile_t::nprefilter);
}

int32_t apply_rem_loc_act(npsim_state_t &st, npc_cmd &c)
{
    return remove_rules(st, c, &npsim_rule_profile_t::loc, &npsim_rule_profile_t::nloc);
}

// ---- mirrors --------------------------------------------------------------

npsim_mirror_t *mirror_of(npsim_state_t &st, int32_t m)
{
    return m >= 1 && m <= NPSIM_MIRRORS ? &st.cls.mirrors[m - 1] : nullptr;
}

// The mirror a command other than create names: it must be held.
int32_t held_mirror(npsim_state_t &st, const npc_cmd &c, npsim_mirror_t *&m)
{
    // Gives callers two distinct errors: NPC_ERR_ARG for a number outside the range, where m is
    // null, and NPC_ERR_NOENTRY for a valid number that was not created.
    m = mirror_of(st, cmd_args<ClsArgs>(c).w[0]);
    if (!m)
        return NPC_ERR_ARG;
    return m->state & kCreated ? 0 : NPC_ERR_NOENTRY;
}

// Creating a mirror that is already held starts it again: its source, destination and tag settings
// are lost and it is no longer enabled.
int32_t apply_create_mirror(npsim_state_t &st, npc_cmd &c)
{
    npsim_mirror_t *m = mirror_of(st, cmd_args<ClsArgs>(c).w[0]);
    if (!m)
        return NPC_ERR_ARG;
    *m = npsim_mirror_t{};
    m->state = kCreated;
    return 0;
}

int32_t apply_delete_mirror(npsim_state_t &st, npc_cmd &c)
{
    npsim_mirror_t *m;
    int32_t rc = held_mirror(st, c, m);
    if (rc == 0)
        *m = npsim_mirror_t{};
    return rc;
}

// Sets three fields of a held mirror from the command's words 1-3.
using MirrorField = uint16_t npsim_mirror_t::*;
int32_t set_fields(npsim_state_t &st, npc_cmd &c, MirrorField f1, MirrorField f2, MirrorField f3)
{
    auto a = cmd_args<ClsArgs>(c);
    npsim_mirror_t *m;
    // The mirror is checked before the first store, so a refused command leaves all three fields
    // alone.
    if (int32_t rc = held_mirror(st, c, m))
        return rc;
    m->*f1 = uint16_t(a.w[1]);
    m->*f2 = uint16_t(a.w[2]);
    m->*f3 = uint16_t(a.w[3]);
    return 0;
}

// The type must be 1 to 5, which leaves 0 to mean that no source was set; apply_enable_mirror
// relies on that.
int32_t apply_mirror_source(npsim_state_t &st, npc_cmd &c)
{
    const int32_t type = cmd_args<ClsArgs>(c).w[1];
    // A bad type is reported before the mirror is known to be held. A mirror number out of range
    // skips this test and gets its error from set_fields.
    if (mirror_of(st, cmd_args<ClsArgs>(c).w[0]) && (type < 1 || type > 5))
        return NPC_ERR_ARG;
    return set_fields(st, c, &npsim_mirror_t::src_type, &npsim_mirror_t::src_port, &npsim_mirror_t::src_vid);
}

int32_t apply_mirror_dest(npsim_state_t &st, npc_cmd &c)
{
    npsim_mirror_t *m;
    if (int32_t rc = held_mirror(st, c, m))
        return rc;
    m->dst_port = uint16_t(cmd_args<ClsArgs>(c).w[1]);
    return 0;
}

int32_t apply_mirror_classify(npsim_state_t &st, npc_cmd &c)
{
    return set_fields(st, c, &npsim_mirror_t::stream, &npsim_mirror_t::cls, &npsim_mirror_t::color);
}

int32_t apply_mirror_tag(npsim_state_t &st, npc_cmd &c)
{
    return set_fields(st, c, &npsim_mirror_t::tag_on, &npsim_mirror_t::tag_type, &npsim_mirror_t::tag_vid);
}

int32_t apply_enable_mirror(npsim_state_t &st, npc_cmd &c)
{
    npsim_mirror_t *m;
    if (int32_t rc = held_mirror(st, c, m))
        return rc;
    // A freshly created mirror has 0 in both fields, so it cannot be enabled until its source and
    // a non-zero destination port are set.
    if (!m->src_type || !m->dst_port)
        return NPC_ERR_ARG;
    m->state |= kEnabled;
    return 0;
}

int32_t apply_disable_mirror(npsim_state_t &st, npc_cmd &c)
{
    npsim_mirror_t *m;
    if (int32_t rc = held_mirror(st, c, m))
        return rc;
    // Clears only the enable bit, so state 3 becomes 1 and the settings stay for a later enable.
    // Disabling a mirror that is not enabled also succeeds.
    m->state &= uint16_t(~kEnabled);
    return 0;
}

// ---- trace text -----------------------------------------------------------

void format_words(const npc_cmd &c, Text &t, int n)
{
    auto a = cmd_args<ClsArgs>(c);
    // Each word brings its own leading space, because the text follows the command name directly:
    // "rem_classify_act 3 0 -> ok".
    for (int i = 0; i < n; ++i)
        t.add(" %d", a.w[i]);
}
void format_one(const npc_cmd &c, Text &t) { format_words(c, t, 1); }
void format_two(const npc_cmd &c, Text &t) { format_words(c, t, 2); }
void format_three(const npc_cmd &c, Text &t) { format_words(c, t, 3); }
void format_four(const npc_cmd &c, Text &t) { format_words(c, t, 4); }

void format_add_prof(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<ClsArgs>(c);
    t.add(" %d %d %d 0x%x 0x%x 0x%x 0x%x", a.w[0], a.w[1], a.w[2], a.ext[0], a.ext[1], a.ext[2], a.ext[3]);
}

// The tag type is shown in hexadecimal, so 33024 reads as 0x8100.
void format_tag(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<ClsArgs>(c);
    t.add(" %d %d 0x%x %d", a.w[0], a.w[1], static_cast<unsigned>(a.w[2]), a.w[3]);
}

// Profile and line, then the record's words in hexadecimal (as the host
// holds them), at most eight.
void format_record(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<ClsArgs>(c);
    t.add(" %d %d", a.w[0], a.w[1]);
    const unsigned char *rec = cmd_extra(c);
    // A 120-byte record has 30 words, of which 8 are shown; a 12-byte record shows its 3.
    const int32_t n = a.w[2] / 4 < 8 ? a.w[2] / 4 : 8;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t word;
        memcpy(&word, rec + 4 * i, 4);
        t.add(" %x", word);
    }
}

// Must follow the order of Row, since the kind's row number picks the entry. The name is both what
// the trace prints and what an armed fault is matched by. A row left out would shift the later
// commands onto the wrong functions and leave null entries at the end.
const KindRow rows[kRows] = {
    {"add_classify_prof", apply_add_prof, format_add_prof},
    {"rem_classify_prof", apply_rem_prof, format_two},
    {"add_classify_act", apply_add_act, format_record},
    {"rem_classify_act", apply_rem_act, format_two},
    {"add_prefilter_prof", apply_add_prefilter_prof, format_three},
    {"rem_prefilter_prof", apply_rem_prefilter_prof, format_two},
    {"add_prefilter_act", apply_add_prefilter_act, format_record},
    {"rem_prefilter_act", apply_rem_prefilter_act, format_two},
    {"add_loc_prof", apply_add_loc_prof, format_three},
    {"rem_loc_prof", apply_rem_loc_prof, format_two},
    {"add_loc_act", apply_add_loc_act, format_record},
    {"rem_loc_act", apply_rem_loc_act, format_two},
    {"create_mirror", apply_create_mirror, format_one},
    {"delete_mirror", apply_delete_mirror, format_one},
    {"set_mirror_source", apply_mirror_source, format_four},
    {"set_mirror_dest", apply_mirror_dest, format_two},
    {"set_mirror_classify", apply_mirror_classify, format_four},
    {"set_mirror_tag", apply_mirror_tag, format_tag},
    {"enable_mirror", apply_enable_mirror, format_one},
    {"disable_mirror", apply_disable_mirror, format_one},
};

}  // namespace

const FamilyTable classify_family = {rows, kRows};

void print_classify(FILE *out, const npsim_state_t &st)
{
    const npsim_cls_t &c = st.cls;
    // Looks through every table first so that a state without any classify object prints nothing,
    // not even the headings.
    bool any = false;
    for (const npsim_cls_profile_t &p : c.profiles)
        any = any || p.nlines;
    for (const npsim_cls_binding_t &b : c.bindings)
        any = any || b.in_use;
    for (const npsim_rule_profile_t &r : c.rules)
        any = any || r.nprefilter || r.nloc;
    for (const npsim_mirror_t &m : c.mirrors)
        any = any || m.state;
    if (!any)
        return;
    fprintf(out, "\nclassify profiles (profile: lines):\n");
    // Profiles and mirrors are printed by their command numbers, which start at 1, so the slot is
    // one lower. The rule profiles below start at 0.
    for (int n = 1; n <= NPSIM_CLS_PROFILES; ++n)
        if (c.profiles[n - 1].nlines)
            fprintf(out, "  %d: %u\n", n, c.profiles[n - 1].nlines);
    fprintf(out, "classify bindings (vid npport: profile, extension points):\n");
    for (const npsim_cls_binding_t &b : c.bindings)
        if (b.in_use)
            fprintf(out, "  %u %u: %u, 0x%x 0x%x 0x%x 0x%x\n", b.vid, b.npport, b.profile, b.ext[0], b.ext[1],
                    b.ext[2], b.ext[3]);
    for (int n = 0; n < NPSIM_RULE_PROFILES; ++n)
        if (c.rules[n].nprefilter || c.rules[n].nloc)
            fprintf(out, "rule profile %d: %u prefilter, %u local\n", n, c.rules[n].nprefilter, c.rules[n].nloc);
    fprintf(out, "mirrors (state type port vid -> dest, stream/class/color, tag on type vid):\n");
    for (int m = 1; m <= NPSIM_MIRRORS; ++m) {
        const npsim_mirror_t &x = c.mirrors[m - 1];
        // State 0 is a free slot. Whatever remains was created, so the line only has to tell
        // enabled from created.
        if (!x.state)
            continue;
        fprintf(out, "  %d: %s %u %u %u -> %u, %u/%u/%u, tag %u 0x%04x %u\n", m,
                x.state & kEnabled ? "enabled" : "created", x.src_type, x.src_port, x.src_vid, x.dst_port, x.stream,
                x.cls, x.color, x.tag_on, x.tag_type, x.tag_vid);
    }
}

}  // namespace npsim

using namespace npsim;

// A null ext sends four zero extension points. Numbers are not checked here: a bad profile still
// yields a command, which is answered with NPC_ERR_ARG when sent.
npc_cmd_t *npc_mk_add_classify_prof(int profile, int vid, int npport, const uint32_t ext[4])
{
    ClsArgs a{{profile, vid, npport, 0}, {}};
    if (ext)
        memcpy(a.ext, ext, sizeof a.ext);
    return cmd_make(kind(kAddClassifyProf), a);
}
npc_cmd_t *npc_mk_rem_classify_prof(int vid, int npport) { return words(kRemClassifyProf, vid, npport); }
// The line is copied into the command, so the caller's buffer need not outlive this call.
npc_cmd_t *npc_mk_add_classify_act(int profile, int line, const void *classify_line)
{
    return with_record(kAddClassifyAct, profile, line, classify_line, NPC_CLASSIFY_LINE_SIZE);
}
npc_cmd_t *npc_mk_rem_classify_act(int profile, int line) { return words(kRemClassifyAct, profile, line); }

npc_cmd_t *npc_mk_add_prefilter_prof(int profile, int vid, int npport)
{
    return words(kAddPrefilterProf, profile, vid, npport);
}
// Names only the member, which is enough because a member has at most one prefilter binding.
npc_cmd_t *npc_mk_rem_prefilter_prof(int vid, int npport) { return words(kRemPrefilterProf, vid, npport); }
npc_cmd_t *npc_mk_add_prefilter_act(int profile, int line, const void *prefilter_rec)
{
    return with_record(kAddPrefilterAct, profile, line, prefilter_rec, NPC_PREFILTER_REC_SIZE);
}
npc_cmd_t *npc_mk_rem_prefilter_act(int profile, int line) { return words(kRemPrefilterAct, profile, line); }
npc_cmd_t *npc_mk_add_loc_prof(int profile, int vid, int npport) { return words(kAddLocProf, profile, vid, npport); }
npc_cmd_t *npc_mk_rem_loc_prof(int vid, int npport) { return words(kRemLocProf, vid, npport); }
npc_cmd_t *npc_mk_add_loc_act(int profile, int line, const void *loc_rec)
{
    return with_record(kAddLocAct, profile, line, loc_rec, NPC_LOC_REC_SIZE);
}
npc_cmd_t *npc_mk_rem_loc_act(int profile, int line) { return words(kRemLocAct, profile, line); }

npc_cmd_t *npc_mk_create_mirror(int mirror) { return words(kCreateMirror, mirror); }
npc_cmd_t *npc_mk_delete_mirror(int mirror) { return words(kDeleteMirror, mirror); }
// The order of the arguments is the order in which set_fields stores them: type, port, then VID.
npc_cmd_t *npc_mk_set_mirror_source(int mirror, int type, int port, int vid)
{
    return words(kSetMirrorSource, mirror, type, port, vid);
}
npc_cmd_t *npc_mk_set_mirror_dest(int mirror, int port) { return words(kSetMirrorDest, mirror, port); }
npc_cmd_t *npc_mk_set_mirror_classify(int mirror, int stream, int cls, int color)
{
    return words(kSetMirrorClassify, mirror, stream, cls, color);
}
npc_cmd_t *npc_mk_set_mirror_tag(int mirror, int on, int tagtype, int vid)
{
    return words(kSetMirrorTag, mirror, on, tagtype, vid);
}
npc_cmd_t *npc_mk_enable_mirror(int mirror) { return words(kEnableMirror, mirror); }
npc_cmd_t *npc_mk_disable_mirror(int mirror) { return words(kDisableMirror, mirror); }
