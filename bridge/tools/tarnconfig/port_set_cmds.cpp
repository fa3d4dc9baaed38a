/* The port commands after creation: the parameter command and its
 * attribute table, enabling, bandwidth, link frames, default class, link
 * mode and dependency, CoS map and class policing. */
#include "answer.h"
#include "fail_rows.h"
#include "handlers.h"
#include "linktab.h"
#include "qos_cmds.h"
#include "qos_words.h"
#include "side_parties.h"
#include "tarnfdb.h"

#include <cstring>

namespace tarnconfig {

namespace {

constexpr uint32_t kModeChange = TARNFDB_SP_MODE | TARNFDB_SP_FLAGS_TO_NP; /* 0x8001 */

/* A value word of an attribute: which word sets the bit, which clears it. */
struct OnOff {
    const char *set;
    const char *clear;
};

/* One attribute of the port parameter command. */
struct Attribute {
    const char *word;
    enum Kind { Mode, Pvid, Tagtype, Aging, Sldbreaker } kind;
    // Used twice for a Mode row: as the mask of what may change and, when the value word sets it,
    // as the new flag.
    uint16_t bit;      /* Mode: the mode bit */
    OnOff values;      /* Mode, Sldbreaker */
    int bad_value;     /* code of a value word that is neither */
    bool stream_port;  /* the port must be 1-4 (206), checked before the value */
};

// The accept and ignore words of a pair share one bit with their value words swapped, so
// "ignoretag on" does the same as "accept_tag off". The pvid row has 0 for its bad value code
// because a word that is not a number is looked up as a VLAN name instead.
constexpr Attribute kAttributes[] = {
    {"aftype", Attribute::Mode, TARNFDB_PF_UNTAGGED, {"all", "tagonly"}, 301, true},
    {"ingfil", Attribute::Mode, TARNFDB_PF_INGFIL, {"on", "off"}, 302, false},
    {"accept_tag", Attribute::Mode, TARNFDB_PF_TAGGED, {"on", "off"}, 303, false},
    {"ignoretag", Attribute::Mode, TARNFDB_PF_TAGGED, {"off", "on"}, 314, false},
    {"accept_ptag", Attribute::Mode, TARNFDB_PF_PTAGGED, {"on", "off"}, 304, false},
    {"ignoreptag", Attribute::Mode, TARNFDB_PF_PTAGGED, {"off", "on"}, 315, false},
    {"cosedit", Attribute::Mode, TARNFDB_PF_COSEDIT, {"on", "off"}, 315, false},
    {"ignorefdb", Attribute::Mode, TARNFDB_PF_IGNOREFDB, {"on", "off"}, 315, false},
    {"pvid", Attribute::Pvid, 0, {}, 0, false},
    {"tagtype", Attribute::Tagtype, 0, {}, 309, false},
    {"aging", Attribute::Aging, 0, {}, 305, true},
    {"sldbreaker", Attribute::Sldbreaker, 0, {"on", "off"}, 306, false},
};

constexpr int64_t kAgingMin = 60, kAgingMax = 1000000;
constexpr uint32_t kTagTypeMax = 0xffff;

// 4095 lies between the two ranges and is refused, as is everything above 8191.
bool pvid_in_range(int32_t v) { return (v >= 0 && v <= 4094) || (v >= 4096 && v <= 8191); }

/* The change one attribute word asks for; nullopt after an answer. */
struct Change {
    // `what` tells the database which of the other fields to take. Fields that belong to other
    // attributes stay zero, so each kind has to set `what` together with its own value.
    tarnfdb_portpart_t param{};
    uint32_t aging = 0, sldbreaker = 0, what = 0, modemask = 0;
};

// Checks the value word by the kind of the attribute and fills in only the matching fields.
// Nothing is stored here; the caller passes the result on, and after nullopt it must not answer
// again.
std::optional<Change> attribute_change(const Invocation &in, const Attribute &a, int port)
{
    Change ch;
    std::string_view v = in.w(4);
    // The port is tested before the value, so "aftype" on port 101 is answered with 206 even when
    // its value word is wrong too.
    if (a.stream_port && (port < kStreamPortMin || port > kStreamPortMax)) {
        answer_out_of_range(in.out, 206, port);
        return std::nullopt;
    }
    switch (a.kind) {
    case Attribute::Mode:
    case Attribute::Sldbreaker: {
        bool set = v == a.values.set;
        // One comparison decides the value and the second only tells "clear" from a wrong word, so
        // neither word is taken as a default.
        if (!set && v != a.values.clear) {
            answer_invalid(in.out, a.bad_value, v);
            return std::nullopt;
        }
        if (a.kind == Attribute::Sldbreaker) {
            ch.what = TARNFDB_SP_SLDBKR;
            ch.sldbreaker = set ? 1 : 0;
        } else {
            ch.what = kModeChange;
            ch.modemask = a.bit;
            // The mask always names the bit, while the flag holds it only for the setting word.
            // For "ingfil off" the mask is TARNFDB_PF_INGFIL and the flag 0, which tells a bit to
            // clear from a bit not mentioned.
            ch.param.p_flag = set ? a.bit : 0;
        }
        return ch;
    }
    case Attribute::Pvid: {
        // A number is tried first, so a VLAN name that reads as a number is taken as the
        // identifier. Other words go to the lookup, which is handed the output stream; a failed
        // lookup therefore gets no second answer here.
        std::optional<int32_t> vid = read_dec(v);
        if (!vid) {
            vid = lookup_vlan_id(in.out, in.c_str(4));
            if (!vid)
                return std::nullopt;
        } else if (!pvid_in_range(*vid)) {
            answer_out_of_range(in.out, 202, *vid);
            return std::nullopt;
        }
        ch.what = TARNFDB_SP_PVID;
        ch.param.pvid = static_cast<uint16_t>(*vid);
        return ch;
    }
    case Attribute::Tagtype: {
        auto t = read_hex(v);
        if (!t) {
            answer_invalid(in.out, a.bad_value, v);
            return std::nullopt;
        }
        // Tested before the narrowing to 16 bits, which would otherwise turn 0x18100 into 0x8100.
        if (*t > kTagTypeMax) {
            answer_out_of_range(in.out, 204, *t);
            return std::nullopt;
        }
        ch.what = TARNFDB_SP_TAGTYPE;
        ch.param.tagtype = static_cast<uint16_t>(*t);
        return ch;
    }
    case Attribute::Aging: {
        auto s = read_dec(v);
        if (!s) {
            answer_invalid(in.out, a.bad_value, v);
            return std::nullopt;
        }
        // The lower bound also keeps negative numbers away from the unsigned cast below.
        if (*s < kAgingMin || *s > kAgingMax) {
            answer_out_of_range(in.out, 203, *s);
            return std::nullopt;
        }
        ch.what = TARNFDB_SP_AGING;
        ch.aging = static_cast<uint32_t>(*s);
        return ch;
    }
    }
    // Every kind above returns by itself, so this is reached only with a value outside the
    // enumeration.
    return std::nullopt;
}

/* Ports whose links are managed: 101-164. */
bool link_managed(int32_t port) { return port >= 101 && port <= 164; }

/* w[2] as the port number; nullopt after the usage text. */
std::optional<int32_t> port_word(const Invocation &in)
{
    auto port = read_dec(in.w(2));
    if (!port)
        print_usage(in.out);
    return port;
}

} // namespace

/* set port <port> <attribute> <value> */
void cmd_set_port_param(const Invocation &in)
{
    // The checks run in the order port, attribute, surplus words, value, and the first that fails
    // gives the only answer. The database is called once they have all passed.
    auto port = port_word(in);
    if (!port)
        return;
    const Attribute *a = nullptr;
    // The words in the table differ from one another, so at most one row matches and its place in
    // the table does not matter.
    for (const Attribute &row : kAttributes)
        if (in.w(3) == row.word)
            a = &row;
    if (!a)
        return print_usage(in.out);
    if (in.too_many())
        return no_more_argument(in.out);
    auto ch = attribute_change(in, *a, *port);
    if (!ch)
        return;
    uint32_t err = 0;
    // All attributes go through this one call; `ch->what` selects which of the arguments count.
    if (tarnfdb_set_param_to_port(*port, &ch->param, ch->aging, ch->sldbreaker, ch->what, ch->modemask, &err) != 0)
        return answer_failure(in.out, err,
                              {missing(102, *port), {2201, "port %d does not support sldbreaker.", *port},
                               {2202, "cannot set vlan mode of port %d.", *port},
                               {0, "port %d cannot set parameter.", *port}});
    answer_ok(in.out);
}

namespace {

/* enable port <port> / disable port <port>: exactly three words. */
void switch_port(const Invocation &in, int (*op)(int, uint32_t *), uint32_t already, const char *already_format,
                 const char *other_format, void (*tell_link_table)(int))
{
    // Both commands run through here and differ in the database operation, the code and text for a
    // port already in that state, and the link table call.
    auto port = port_word(in);
    if (!port)
        return;
    // The count is compared exactly, so a surplus word gets the usage text here and not the "no
    // more argument" answer of the other commands.
    if (in.n() != 3)
        return print_usage(in.out);
    uint32_t err = 0;
    if (op(*port, &err) != 0)
        return answer_failure(in.out, err,
                              {missing(102, *port), {already, already_format, *port}, {0, other_format, *port}});
    // Reached only after the database has accepted the change, so a port that was already in the
    // wanted state is not reported to the link table again.
    tell_link_table(*port);
    answer_ok(in.out);
}

} // namespace

void cmd_enable_port(const Invocation &in)
{
    switch_port(in, tarnfdb_enable_port, TARNFDB_E_PORT_ENABLED, "port %d already enable.", "cannot enable port %d.",
                link_enable_port);
}

void cmd_disable_port(const Invocation &in)
{
    switch_port(in, tarnfdb_disable_port, TARNFDB_E_PORT_DISABLED, "port %d already disable.",
                "cannot disable port %d.", link_disable_port);
}

/* set port <port> bandwidth {frame_only|frame_gap} */
void cmd_set_port_bandwidth(const Invocation &in)
{
    auto port = port_word(in);
    if (!port)
        return;
    // Left without a value because every path that does not set it returns with the usage text.
    uint32_t mode;
    if (in.w(4) == "frame_only")
        mode = 0;
    else if (in.w(4) == "frame_gap")
        mode = 1;
    else
        return print_usage(in.out);
    uint32_t err = 0;
    if (tarnfdb_set_port_bandwidth_calc_mode(*port, mode, &err) != 0)
        return answer_failure(in.out, err,
                              {missing(102, *port), {0, "port %d cannot set bandwidth calc mode.", *port}});
    answer_ok(in.out);
}

/* set port <port> link_frame {bpdu|lag|pae} {discard|forward} */
void cmd_set_port_link_frame(const Invocation &in)
{
    auto port = port_word(in);
    if (!port)
        return;
    struct Word {
        const char *word;
        int value;
    };
    constexpr Word kinds[] = {{"bpdu", 0}, {"lag", 2}, {"pae", 3}};
    constexpr Word actions[] = {{"discard", 0}, {"forward", 1}};
    // -1 marks a word that was not found, since 0 is a valid value in both tables.
    int kind = -1, action = -1;
    for (const Word &k : kinds)
        if (in.w(4) == k.word)
            kind = k.value;
    for (const Word &a : actions)
        if (in.w(5) == a.word)
            action = a.value;
    if (kind < 0 || action < 0)
        return print_usage(in.out);
    uint32_t err = 0;
    if (tarnfdb_set_port_link_frames(*port, kind, action, &err) != 0)
        return answer_failure(in.out, err,
                              {missing(102, *port), {0, "port %d cannot set link frame mode.", *port}});
    answer_ok(in.out);
}

/* set port <port> default_class <stream>/<class>/<colour> */
void cmd_set_port_default_class(const Invocation &in)
{
    auto port = port_word(in);
    if (!port)
        return;
    auto v = read_numbers_then_word(in.w(4), 2);
    // The colour is read only when the numbers were, so testing `colour` alone also proves that
    // `v` holds a value further down.
    auto colour = v ? read_colour(v->word) : std::nullopt;
    if (!colour)
        return print_usage(in.out);
    if (in.too_many())
        return no_more_argument(in.out);
    uint32_t err = 0;
    // Streams are typed from 1 and passed from 0, while the class is passed as typed. "3/5/red"
    // goes out as stream 2, class 5, colour 2.
    if (tarnfdb_set_default_class(*port, static_cast<uint32_t>(v->number[0] - 1), static_cast<uint32_t>(v->number[1]),
                                  *colour, &err) != 0)
        return answer_failure(in.out, err, {missing(102, *port), {0, "port %d cannot set default class.", *port}});
    answer_ok(in.out);
}

/* set port <port> link_mode {and|or} */
void cmd_set_port_link_mode(const Invocation &in)
{
    auto port = port_word(in);
    if (!port)
        return;
    // 0 stands for a word that is neither, which the next test turns into the usage text.
    int mode = in.w(4) == "and" ? 1 : in.w(4) == "or" ? 2 : 0;
    if (!link_managed(*port) || !mode)
        return print_usage(in.out);
    if (in.too_many())
        return no_more_argument(in.out);
    uint32_t err = 0;
    if (tarnfdb_set_link_mode(*port, mode, &err) != 0)
        return answer_failure(in.out, err, {missing(102, *port), {0, "port %d cannot set link mode.", *port}});
    // The link table gets the same mode, but only after the database has taken it, so a refusal
    // leaves both unchanged.
    linktab_set_port_linkmode(*port, mode);
    answer_ok(in.out);
}

/* set port <port> link_depend {vlan | port <list>} */
void cmd_set_port_link_depend(const Invocation &in)
{
    constexpr int kByVlan = 1, kByPorts = 2;
    auto port = port_word(in);
    if (!port)
        return;
    // A port outside 101-164 gets the usage text, not a range answer. At least five words are
    // needed before w[4] can choose the form.
    if (!link_managed(*port) || in.n() < 5)
        return print_usage(in.out);
    int depend;
    // Stays 0 for the "vlan" form, which has no list.
    uint32_t mask = 0;
    if (in.n() == 5 && in.w(4) == "port") {
        return print_usage(in.out); /* the list is missing */
    } else if (in.n() == 5) {
        if (in.w(4) != "vlan")
            return no_more_argument(in.out);
        depend = kByVlan;
    } else if (in.w(4) == "port") {
        // For "1,3-4" the mask is 1 + 4 + 8 = 13.
        auto list = read_link_depend_list(in.w(5));
        if (!list)
            return print_usage(in.out);
        if (in.n() > 6)
            return no_more_argument(in.out);
        depend = kByPorts;
        mask = *list;
    } else if (in.w(4) == "vlan") {
        return no_more_argument(in.out);
    } else {
        return print_usage(in.out);
    }
    uint32_t err = 0;
    if (tarnfdb_set_link_depend(*port, depend, mask, &err) != 0)
        return answer_failure(in.out, err, {missing(102, *port), {0, "port %d cannot set link depend.", *port}});
    // Given the same values as the database and only after its success, so that the two agree on
    // what the port depends on.
    link_set_port_linkdepend(*port, depend, mask);
    answer_ok(in.out);
}

/* set port <port> cosmap [bit <hex>] val <map> */
void cmd_set_port_cosmap(const Invocation &in)
{
    auto port = port_word(in);
    if (!port)
        return;
    // The map is w[5] after "val" alone and w[7] when "bit <hex>" stands before it. The surplus
    // check below counts from this index and so serves both forms.
    int map_at = 5;
    std::optional<uint32_t> given;
    if (in.w(4) == "bit") {
        given = read_hex(in.w(5));
        // With "bit" the command has eight words, w[0] to w[7], so a smaller count means that the
        // map is missing.
        if (!given || in.n() < 8 || in.w(6) != "val")
            return print_usage(in.out);
        map_at = 7;
    } else if (in.w(4) != "val") {
        return print_usage(in.out);
    }
    auto map = read_cosmap(in.w(map_at));
    if (!map)
        return print_usage(in.out);
    if (in.n() > map_at + 1)
        return no_more_argument(in.out);
    uint32_t err = 0;
    // A typed mask replaces the one derived from the map. Without it, only the positions that have
    // a digit are selected: "1,,3" gives mask 5. Positions without a digit carry value 0.
    if (tarnfdb_set_port_cosmap(*port, given ? *given : map->mask, map->value.data(), &err) != 0)
        return answer_failure(in.out, err, {missing(102, *port), {0, "port %d cannot set cosmap.", *port}});
    answer_ok(in.out);
}

/* set port <port> class_policing class <class>
 *     {off | on rcolor <colour> rate <rate> [burst <burst> [{byte|kbyte}]]} */
void cmd_set_port_class_policing(const Invocation &in)
{
    auto port = port_word(in);
    if (!port)
        return;
    // Only the form of the class number is checked here; its range is left to the database, whose
    // code 2203 has its own row below.
    auto cls = read_dec(in.w(5));
    if (in.w(4) != "class" || !cls)
        return print_usage(in.out);
    // These zeros are what "off" passes on, so that form needs no further words.
    RateBurst policing{0, 0};
    uint8_t colour = 0;
    if (in.w(6) == "on") {
        auto c = read_policing_colour(in.w(8));
        // "on" needs at least eleven words, the last being the rate at w[10]. The burst words are
        // optional and are read by rate_burst_words.
        if (in.n() < 11 || in.w(7) != "rcolor" || !c)
            return print_usage(in.out);
        colour = *c;
        auto rb = rate_burst_words(in, 9);
        // The reader is given the whole command and answers for itself, so a second message here
        // would follow the first.
        if (!rb)
            return;
        policing = *rb;
    } else if (in.w(6) != "off") {
        return print_usage(in.out);
    }
    uint32_t err = 0;
    if (tarnfdb_set_port_class_policing(*port, *cls, policing.rate, policing.burst, colour, &err) != 0)
        return answer_failure(in.out, err,
                              {missing(102, *port), {2203, "invalid class number %d.", *cls},
                               {0, "port %d cannot set class policy.", *port}});
    answer_ok(in.out);
}

} // namespace tarnconfig
