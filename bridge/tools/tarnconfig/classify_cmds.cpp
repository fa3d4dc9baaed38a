/* Classify lists: profiles, their lines, their binding to port memberships,
 * and their listing. */
#include "answer.h"
#include "handlers.h"
#include "parse.h"
#include "tarn/matchfield.h"
#include "tarn/protocols.h"
#include "tarnfdb.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace tarnconfig {

namespace {

// A larger offset is lowered to this limit, not refused.
constexpr int kMaxOffset = 1532;   /* extension point offsets */
// Sent to the database as the list number for "all", so a sentence that gives the number 0 makes
// the same call.
constexpr int kShowAll = 0;

// The database's error number is used unchanged as the answer code, which is why the handlers can
// pass it to the code tables of the answers.
int code_of(uint32_t err) { return static_cast<int>(err); }

/* The comma-separated fields of a word, at most four (later ones dropped). */
int split4(std::string_view word, std::string_view (&field)[4])
{
    // "a,,c" gives three fields, the middle one empty, so positions are kept. An empty word still
    // gives one empty field, and the result is never 0.
    int n = 0;
    while (n < 4) {
        const size_t comma = word.find(',');
        field[n++] = word.substr(0, comma);
        if (comma == word.npos)
            break;
        word.remove_prefix(comma + 1);
    }
    return n;
}

/* A whole unsigned decimal number. */
std::optional<uint32_t> whole_decimal(std::string_view s)
{
    // The reader also understands ranges and masks; a result that is either of these is turned
    // down here, so only a single number with its full mask passes.
    auto r = tarn::read_number_match(s, tarn::NumberField{10, 0xFFFFFFFFu, 0xFFFFFFFFu, false});
    if (!r || r->range || r->mask != 0xFFFFFFFFu)
        return std::nullopt;
    return r->low;
}

} // namespace

/* The extension point list of "add clslist": offset/width or offset
 * (width 1, 2 or 4, default 4; offsets above 1532 held there), each as
 * offset << 16 | width; a field that does not read is 0. */
void read_extension_points(std::string_view word, uint32_t ext[4])
{
    std::string_view field[4];
    const int n = split4(word, field);
    // All four places are written, also those beyond the last field, so the caller's array needs
    // no clearing.
    for (int k = 0; k < 4; k++) {
        ext[k] = 0;
        if (k >= n)
            continue;
        std::string_view f = field[k], w;
        if (const size_t slash = f.find('/'); slash != f.npos) {
            // The width is taken from a copy of the field before `f` is cut back to the offset;
            // the other way round it would be lost.
            w = f;
            w.remove_prefix(slash + 1); // within f: slash is one of its places
            f = f.substr(0, slash);
        }
        auto offset = whole_decimal(f);
        // An empty `w` has two causes. In "12" there was no slash, `f` still has its full length
        // and the width is 4. In "12/" `f` has become shorter, so the missing width is read as a
        // number and gets no default.
        std::optional<uint32_t> width = w.empty() && f.size() == field[k].size() ? 4u : whole_decimal(w);
        if (!offset || !width || (*width != 1 && *width != 2 && *width != 4))
            continue;
        // "14/2" becomes 14 << 16 | 2, or 0xE0002; "2000" is held at 1532 and becomes 0x5FC0004.
        // The width is never 0 here, so even offset 0 differs from the 0 of an unread field.
        ext[k] = (*offset > uint32_t(kMaxOffset) ? uint32_t(kMaxOffset) : *offset) << 16 | *width;
    }
}

namespace {

/* A match field read into its place: single when low equals high. */
template <class M>
bool put(M &m, std::optional<tarn::MatchRange> r)
{
    // For a single value `high` and `range` are left as they were, so the structure must be zeroed
    // before it is filled. A failed read changes nothing and answers false, which keeps the
    // field's flag unset.
    if (!r)
        return false;
    m.low = static_cast<decltype(m.low)>(r->low);
    m.mask = static_cast<decltype(m.mask)>(r->mask);
    if (r->low != r->high) {
        m.high = static_cast<decltype(m.high)>(r->high);
        m.range = 1;
    }
    return true;
}

constexpr tarn::NumberField kCos{10, 7, 0xFF, true};
constexpr tarn::NumberField kVid{10, 4095, 0xFFFF, true};
constexpr tarn::NumberField kEtype{16, 0xFFFF, 0xFFFF, false};

/* A protocol by name (a number below 256 in the protocol database), else
 * read as tos is. */
std::optional<tarn::MatchRange> read_proto(std::string_view word)
{
    // The name is tried first: "tcp" gives 6 as both low and high, which is stored as a single
    // value. A protocol number outside 0-255 does not fit the 8-bit mask, so the word then goes to
    // the number reader.
    if (auto n = tarn::protocol_number(word); n && *n >= 0 && *n < 256)
        return tarn::MatchRange{uint32_t(*n), uint32_t(*n), 0xFF, false};
    return tarn::read_number_match(word, tarn::kMatch8);
}

} // namespace

/* The match fields of "add classify", w[4] to w[13]; a field that does not
 * read is not used. */
void read_match_fields(const Invocation &in, tarnfdb_clsline_t &a)
{
    // Each entry ties a word's position in the sentence to its flag and its reader. The entries
    // are not in sentence order, so a change of the grammar means checking every index here. The
    // lambdas capture nothing, which lets them stand as plain function pointers.
    struct {
        int word;
        uint32_t flag;
        bool (*read)(tarnfdb_clsline_t &, std::string_view);
    } const fields[] = {
        {11, TARNFDB_CM_DOT1P, [](tarnfdb_clsline_t &l, std::string_view w) { return put(l.dot1p, tarn::read_number_match(w, kCos)); }},
        {10, TARNFDB_CM_VLANID, [](tarnfdb_clsline_t &l, std::string_view w) { return put(l.vlanid, tarn::read_number_match(w, kVid)); }},
        {12, TARNFDB_CM_ETYPE, [](tarnfdb_clsline_t &l, std::string_view w) { return put(l.etype, tarn::read_number_match(w, kEtype)); }},
        {6, TARNFDB_CM_TOS, [](tarnfdb_clsline_t &l, std::string_view w) { return put(l.tos, tarn::read_number_match(w, tarn::kMatch8)); }},
        {7, TARNFDB_CM_PROTO, [](tarnfdb_clsline_t &l, std::string_view w) { return put(l.proto, read_proto(w)); }},
        {5, TARNFDB_CM_SRC_IP, [](tarnfdb_clsline_t &l, std::string_view w) { return put(l.src_ip, tarn::read_ipv4_match(w)); }},
        {4, TARNFDB_CM_DST_IP, [](tarnfdb_clsline_t &l, std::string_view w) { return put(l.dst_ip, tarn::read_ipv4_match(w)); }},
        {9, TARNFDB_CM_SRC_PORT, [](tarnfdb_clsline_t &l, std::string_view w) { return put(l.src_port, tarn::read_number_match(w, tarn::kMatch16)); }},
        {8, TARNFDB_CM_DST_PORT, [](tarnfdb_clsline_t &l, std::string_view w) { return put(l.dst_port, tarn::read_number_match(w, tarn::kMatch16)); }},
    };
    // The flag is set only after a successful read, and it is what marks a field as used. A word
    // that does not read gives no error; the line is then stored without that condition.
    for (const auto &f : fields)
        if (f.read(a, in.w(f.word)))
            a.flags |= f.flag;
    std::string_view ext[4];
    const int n = split4(in.w(13), ext);
    // A field keeps its own place: if the second does not read, the third still goes to ext[2].
    // The shift relies on the four extension flags being consecutive bits from TARNFDB_CM_EXT0 on.
    for (int k = 0; k < n; k++)
        if (auto v = tarn::read_value_mask(ext[k])) {
            a.ext[k].value = v->low;
            a.ext[k].mask = v->mask;
            a.flags |= uint32_t(TARNFDB_CM_EXT0) << k;
        }
}

namespace {

/* The list number w[2] of "create clslist" and "delete clslist", the whole
 * sentence; nothing after the usage text or "no more argument". */
std::optional<int32_t> read_list_number(const Invocation &in)
{
    // An unreadable number is answered before surplus words are, so a sentence with both faults
    // gets the usage text. An empty result means that the answer has been written and the caller
    // must only return.
    auto n = read_dec(in.w(2));
    if (!n)
        print_usage(in.out);
    else if (in.too_many())
        no_more_argument(in.out);
    else
        return n;
    return std::nullopt;
}

} // namespace

/* create clslist <n> */
void cmd_create_clslist(const Invocation &in)
{
    auto n = read_list_number(in);
    if (!n)
        return;
    // Starts at 0 so that the code is defined even if the call fails without setting it.
    uint32_t err = 0;
    if (tarnfdb_create_classify_profile(*n, &err) != 0) {
        const int code = code_of(err);
        if (code == TARNFDB_E_PROFILE_EXISTS)
            return answer_ngf(in.out, code, "classify profile %d already exists.", *n);
        if (code == TARNFDB_E_PROFILE_FULL)
            return answer_ng(in.out, code, "maximum number of classify profile.");
        return answer_ngf(in.out, code, "cannot create classify profile %d.", *n);
    }
    answer_ok(in.out);
}

/* delete clslist <n> */
void cmd_delete_clslist(const Invocation &in)
{
    auto n = read_list_number(in);
    if (!n)
        return;
    uint32_t err = 0;
    if (tarnfdb_delete_classify_profile(*n, &err) != 0) {
        const int code = code_of(err);
        // A profile that still has lines or is still bound to a port is refused, so "remove
        // classify" and "remove clslist" come before this command.
        switch (code) {
        case TARNFDB_E_NO_CLASSIFY: return answer_not_exist(in.out, code, nullptr, *n);
        case TARNFDB_E_PROFILE_HAS_LINES:
            return answer_ngf(in.out, code, "some action belongs to classify profile %d yet.", *n);
        case TARNFDB_E_PROFILE_BOUND: return answer_ngf(in.out, code, "some port use classify profile %d yet.", *n);
        default: return answer_ngf(in.out, code, "cannot delete profile classify %d.", *n);
        }
    }
    answer_ok(in.out);
}

/* add clslist <n> to port <port> vlan <name> [<ext>] */
void cmd_add_clslist(const Invocation &in)
{
    auto n = read_dec(in.w(2));
    auto port = read_dec(in.w(5));
    if (in.w(3) != "to" || in.w(4) != "port" || in.w(6) != "vlan" || !n || !port)
        return print_usage(in.out);
    const char *name = in.c_str(7);
    // The lookup is given the output stream, and when it finds no id the handler returns without
    // an answer of its own.
    auto vid = lookup_vlan_id(in.out, name);
    if (!vid)
        return;
    // The ninth word is optional. Without it all four points are passed as 0, the same value an
    // unreadable field gets.
    uint32_t ext[4] = {};
    if (in.n() == 9)
        read_extension_points(in.w(8), ext);
    uint32_t err = 0;
    if (tarnfdb_add_classify_profile_to_pv(*n, *port, *vid, ext, &err) != 0) {
        const int code = code_of(err);
        switch (code) {
        // The three missing-object cases differ in their code, from which answer_not_exist takes
        // the object word. A null name selects the number; for the VLAN the name is shown and the
        // 0 is ignored.
        case TARNFDB_E_NO_CLASSIFY: return answer_not_exist(in.out, code, nullptr, *n);
        case TARNFDB_E_NO_PORT: return answer_not_exist(in.out, code, nullptr, *port);
        case TARNFDB_E_NO_VLAN: return answer_not_exist(in.out, code, name, 0);
        case TARNFDB_E_NOT_MEMBER:
            return answer_ngf(in.out, code, "port %d does not belong to VLAN \"%s\".", *port, name);
        // A membership holds one profile, so another must be removed before a new one is added.
        case TARNFDB_E_PV_BOUND:
            return answer_ngf(in.out, code, "port %d VLAN \"%s\" already bind another classify profile", *port, name);
        default: return answer_ngf(in.out, code, "cannot add classify profile %d.", *n);
        }
    }
    answer_ok(in.out);
}

/* remove clslist <n> from port <port> vlan <name> (the list number is not
 * read: a membership has one profile) */
void cmd_remove_clslist(const Invocation &in)
{
    auto port = read_dec(in.w(5));
    if (in.w(3) != "from" || in.w(4) != "port" || !port || in.w(6) != "vlan")
        return print_usage(in.out);
    const char *name = in.c_str(7);
    auto vid = lookup_vlan_id(in.out, name);
    if (!vid)
        return;
    // Checked after the lookup, so an unknown VLAN name is reported first even when the sentence
    // is also too long.
    if (in.too_many())
        return no_more_argument(in.out);
    uint32_t err = 0;
    if (tarnfdb_rem_classify_profile_from_pv(*port, *vid, &err) != 0) {
        const int code = code_of(err);
        switch (code) {
        case TARNFDB_E_NO_PORT: return answer_not_exist(in.out, code, nullptr, *port);
        case TARNFDB_E_NO_VLAN: return answer_not_exist(in.out, code, name, 0);
        case TARNFDB_E_NOT_MEMBER:
            return answer_ngf(in.out, code, "port %d does not belong to VLAN \"%s\".", *port, name);
        case TARNFDB_E_PV_NOT_BOUND:
            return answer_ngf(in.out, code, "port %d VLAN \"%s\" does not bind classify profile.", *port, name);
        default: return answer_ng(in.out, code, "cannot remove classify profile.");
        }
    }
    answer_ok(in.out);
}

/* add classify <stream>/<class>/<colour> <mode> <da> <sa> <tos> <prot> <dp>
 * <sp> <vid> <cos> <etype> <ext> to clslist <n> [line <line>] */
void cmd_add_classify(const Invocation &in)
{
    // The words "to clslist" have fixed places after the match fields, so every match field needs
    // a word in the sentence, also one that is not to be used.
    if (in.w(14) != "to" || in.w(15) != "clslist")
        return print_usage(in.out);
    auto scc = read_numbers_then_word(in.w(2), 2);
    // A class outside 0-255 is a grammar error, while one that passes here but exceeds kClassMax
    // gets answer 208. So 300 prints the usage text and 200 is named in a range answer.
    if (!scc || scc->number[1] < 0 || scc->number[1] > 255)
        return print_usage(in.out);
    const int32_t stream = scc->number[0], cls = scc->number[1];
    if (stream < kStreamMin || stream > kStreamMax)
        return answer_out_of_range(in.out, 207, stream);
    if (cls > kClassMax)
        return answer_out_of_range(in.out, 208, cls);
    auto colour = read_colour(scc->word);
    if (!colour)
        return print_usage(in.out);
    int32_t mode;
    if (in.w(3) == "normal")
        mode = 0;
    else if (in.w(3) == "dscp")
        mode = 2;
    else if (in.w(3) == "dot1p")
        mode = 1;
    else
        return print_usage(in.out);

    tarnfdb_clsline_t action;
    // Needed before the match fields are read: flags are added with |=, and `high` and `range` are
    // written only for ranges, so leftover bytes would become conditions of the line.
    memset(&action, 0, sizeof action);
    action.mode = mode;
    // Sentences count streams from 1 and the database from 0, so stream 256 is stored as 255. The
    // range check above keeps the subtraction from going below 0.
    action.stream = static_cast<uint16_t>(stream - 1);
    action.cls = static_cast<int8_t>(cls);
    action.color = *colour;
    read_match_fields(in, action);

    auto n = read_dec(in.w(16));
    if (!n)
        return print_usage(in.out);
    // Stays 0 when the sentence names no line; the database call receives that 0 as the line
    // number.
    int32_t line = 0;
    if (in.n() == 19) {
        auto l = read_dec(in.w(18));
        if (in.w(17) != "line" || !l)
            return print_usage(in.out);
        line = *l;
    }
    uint32_t err = 0;
    if (tarnfdb_add_classify_action_to_profile(*n, line, &action, &err) != 0) {
        const int code = code_of(err);
        switch (code) {
        case TARNFDB_E_NO_CLASSIFY: return answer_not_exist(in.out, code, nullptr, *n);
        case TARNFDB_E_LINES_FULL: return answer_ng(in.out, code, "maximum classify action in profile.");
        case 2605: return answer_ngf(in.out, code, "no memory in classify profile %d.", *n);
        case 2606: return answer_ngf(in.out, code, "differnt mode in profile %d.(dscp/dot1p)", *n);
        default: return answer_ngf(in.out, code, "cannot add classify action to profile %d.", *n);
        }
    }
    answer_ok(in.out);
}

/* remove classify from clslist <n> line {all|<line>} */
void cmd_remove_classify(const Invocation &in)
{
    auto n = read_dec(in.w(4));
    const bool all = in.w(6) == "all";
    auto line = all ? std::optional<int32_t>(0) : read_dec(in.w(6));
    if (in.w(2) != "from" || in.w(3) != "clslist" || !n || in.w(5) != "line" || !line)
        return print_usage(in.out);
    if (in.too_many())
        return no_more_argument(in.out);
    uint32_t err = 0;
    const int rc = all ? tarnfdb_rem_classify_all_from_profile(*n, &err)
                       : tarnfdb_rem_classify_action_from_profile(*n, *line, &err);
    if (rc != 0) {
        const int code = code_of(err);
        switch (code) {
        case TARNFDB_E_NO_ACTION: return answer_not_exist(in.out, code, nullptr, *line);
        case TARNFDB_E_NO_CLASSIFY: return answer_not_exist(in.out, code, nullptr, *n);
        case 2605: return answer_ngf(in.out, code, "no memory classify profile %d.", *n);
        default: return answer_ngf(in.out, code, "cannot remove classify action %d.", *line);
        }
    }
    answer_ok(in.out);
}

/* show clslist {<n>|all}: the database prints the answer that names the
 * listing file. */
void cmd_show_clslist(const Invocation &in)
{
    auto n = in.w(2) == "all" ? std::optional<int32_t>(kShowAll) : read_dec(in.w(2));
    if (!n)
        return print_usage(in.out);
    if (in.too_many())
        return no_more_argument(in.out);
    // The database prints the listing answer itself, so text still waiting in this stream is sent
    // out first to keep the order.
    fflush(in.out);
    uint32_t err = 0;
    // On success nothing more is written, since an OK here would be a second answer to the same
    // sentence. Only a failure is answered by this handler.
    if (tarnfdb_disp_classify(*n, &err) != 0) {
        const int code = code_of(err);
        switch (code) {
        case TARNFDB_E_NO_ACTION: return answer_ngf(in.out, code, "no action in profile classify %d.", *n);
        case TARNFDB_E_NO_CLASSIFY: return answer_not_exist(in.out, code, nullptr, *n);
        case 112: return answer_ng(in.out, code, "classify profile does not exist.");
        default: return answer_ng(in.out, code, "cannot show classify profile.");
        }
    }
}

} // namespace tarnconfig
