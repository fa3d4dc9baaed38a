/* Mirrors: creation, deletion, enabling, and their source, destination,
 * classification and tag. */
#include "answer.h"
#include "handlers.h"
#include "parse.h"
#include "tarnfdb.h"

#include <cstdint>
#include <optional>

namespace tarnconfig {

namespace {

constexpr int32_t kMirrorMin = 1, kMirrorMax = 4;
// Bounds for the port word of both "source" and "dest".
constexpr int32_t kMirrorPortMin = 1, kMirrorPortMax = 4;
// Sent when "tag on" names no tagtype, and also with "tag off".
constexpr uint16_t kDefaultTagType = 0x8100;

/* The mirror number w[2]: 318 when it is no number, 214 outside 1-4. */
std::optional<int32_t> read_mirror(const Invocation &in)
{
    // Prints the failure answer itself, so callers only return when nothing comes back. Every
    // mirror handler calls it first, which means a bad mirror number is reported ahead of any
    // other mistake in the sentence.
    auto m = read_dec(in.w(2));
    if (!m) {
        answer_invalid(in.out, 318, in.w(2));
        return std::nullopt;
    }
    if (*m < kMirrorMin || *m > kMirrorMax) {
        answer_out_of_range(in.out, 214, *m);
        return std::nullopt;
    }
    return m;
}

/* The answer of a mirror operation. */
void mirror_answer(FILE *out, int rc, uint32_t err, int32_t m)
{
    // The err value is read only after a failure; a zero rc is answered OK whatever err holds.
    if (rc == 0)
        return answer_ok(out);
    const int code = static_cast<int>(err);
    // Stays in place for any code the switch does not list. Every form must hold exactly one %d,
    // since the single argument passed at the end is the mirror number.
    const char *form = "unknown error at mirror %d.";
    switch (code) {
    case TARNFDB_E_GENERAL: form = "mirror %d unexpected error."; break;
    case TARNFDB_E_MIRROR_RANGE: form = "mirror %d is range over."; break;
    case TARNFDB_E_MIRROR_EXISTS: form = "mirror %d already exists."; break;
    case TARNFDB_E_NO_MIRROR: form = "mirror %d does not exist."; break;
    case TARNFDB_E_MIRROR_NO_SOURCE: form = "mirror %d does not set mirroring source."; break;
    case TARNFDB_E_MIRROR_NO_DEST: form = "mirror %d does not set mirroring destination."; break;
    case TARNFDB_E_MIRROR_SAME_PORT: form = "mirror %d connot set destination port same to source."; break;
    case TARNFDB_E_MIRROR_ENABLED: form = "mirror %d cannot delete while enabled."; break;
    case TARNFDB_E_MIRROR_ALREADY_ENABLED: form = "mirror %d already enable."; break;
    case TARNFDB_E_MIRROR_ALREADY_DISABLED: form = "mirror %d already disable."; break;
    case TARNFDB_E_MIRROR_BUSY: form = "mirror %d cannot modify while enabled."; break;
    }
    answer_ngf(out, code, form, m);
}

/* create / delete / enable / disable mirror <n> */
void mirror_state(const Invocation &in, int (*op)(int, uint32_t *))
{
    // The four state commands differ only in the database function passed as op, which takes the
    // mirror number and the place for the error code and returns 0 on success.
    auto m = read_mirror(in);
    if (!m)
        return;
    uint32_t err = 0;
    const int rc = op(*m, &err);
    mirror_answer(in.out, rc, err, *m);
}

// Accepts 1 to 4094 and 4096 to 8191; 0 and 4095 are refused. It takes 64 bits so that the value
// is tested before the caller narrows it to int.
bool user_or_local_vid(int64_t vid) { return (vid >= 1 && vid <= 4094) || (vid >= 4096 && vid <= 8191); }

} // namespace

void cmd_create_mirror(const Invocation &in) { mirror_state(in, tarnfdb_create_mirror); }
void cmd_delete_mirror(const Invocation &in) { mirror_state(in, tarnfdb_delete_mirror); }
void cmd_enable_mirror(const Invocation &in) { mirror_state(in, tarnfdb_enable_mirror); }
void cmd_disable_mirror(const Invocation &in) { mirror_state(in, tarnfdb_disable_mirror); }

/* set mirror <n> source {port <port> {in|out} [<word> {<vlan>|all}] | vlan <name>} */
void cmd_set_mirror_source(const Invocation &in)
{
    auto m = read_mirror(in);
    if (!m)
        return;
    // Fields the chosen source does not use go to the database as 0: the port for a VLAN source,
    // the vid for a port source without a VLAN.
    int type = 0, port = 0, vid = 0;
    if (in.w(4) == "vlan") {
        auto v = lookup_vlan_id(in.out, in.c_str(5));
        if (!v)
            return;
        type = TARNFDB_MS_VLAN;
        vid = *v;
    } else if (in.w(4) == "port") {
        // The shortest port form has 7 words, as in "set mirror 1 source port 2 in", with the
        // direction at w[6].
        if (in.n() < 7)
            return print_usage(in.out);
        auto p = read_dec(in.w(5));
        if (!p)
            return answer_invalid(in.out, 320, in.w(5));
        if (*p < kMirrorPortMin || *p > kMirrorPortMax)
            return answer_out_of_range(in.out, 216, *p);
        const bool out = in.w(6) == "out";
        if (!out && in.w(6) != "in")
            return print_usage(in.out);
        port = *p;
        type = out ? TARNFDB_MS_PORT_OUT : TARNFDB_MS_PORT_IN;
        // A ninth word narrows the source to one VLAN and switches to the matching _VLAN type;
        // "all" keeps the plain port type with vid 0. The word before it, w[7], is not compared
        // with anything.
        if (in.n() >= 9 && in.w(8) != "all") {
            auto v = lookup_vlan_id(in.out, in.c_str(8));
            if (!v)
                return;
            vid = *v;
            type = out ? TARNFDB_MS_PORT_OUT_VLAN : TARNFDB_MS_PORT_IN_VLAN;
        }
    } else {
        return print_usage(in.out);
    }
    uint32_t err = 0;
    const int rc = tarnfdb_set_mirror_source(*m, type, port, vid, &err);
    mirror_answer(in.out, rc, err, *m);
}

/* set mirror <n> dest port <port> */
void cmd_set_mirror_dest(const Invocation &in)
{
    auto m = read_mirror(in);
    if (!m)
        return;
    if (in.w(4) != "port")
        return print_usage(in.out);
    // A word that is no number and a number outside 1 to 4 get different answers, so the range
    // test must follow this one.
    auto p = read_dec(in.w(5));
    if (!p)
        return answer_invalid(in.out, 321, in.w(5));
    if (*p < kMirrorPortMin || *p > kMirrorPortMax)
        return answer_out_of_range(in.out, 217, *p);
    uint32_t err = 0;
    const int rc = tarnfdb_set_mirror_dest(*m, *p, &err);
    mirror_answer(in.out, rc, err, *m);
}

/* set mirror <n> classify <stream>/<class>/<colour> */
void cmd_set_mirror_classify(const Invocation &in)
{
    auto m = read_mirror(in);
    if (!m)
        return;
    // Splits w[4] into two numbers and a trailing word; the word is read as a colour only if the
    // split succeeded.
    auto scc = read_numbers_then_word(in.w(4), 2);
    std::optional<uint8_t> colour = scc ? read_colour(scc->word) : std::nullopt;
    // The order matters: scc and colour are tested first, so the numbers are not read from an
    // empty result. Any bad part gives the same usage text.
    if (!scc || !colour || scc->number[0] < kStreamMin || scc->number[0] > kStreamMax ||
        scc->number[1] < kClassMin || scc->number[1] > kClassMax)
        return print_usage(in.out);
    uint32_t err = 0;
    // The stream is typed from kStreamMin but passed one lower, so stream 3 goes out as 2; the
    // class goes out as typed.
    const int rc = tarnfdb_set_mirror_classify(*m, scc->number[0] - 1, scc->number[1], *colour, &err);
    mirror_answer(in.out, rc, err, *m);
}

/* set mirror <n> tag {on [tagtype <hex>] vid <vid> | off} */
void cmd_set_mirror_tag(const Invocation &in)
{
    auto m = read_mirror(in);
    if (!m)
        return;
    int on = 0;
    int64_t tagtype = kDefaultTagType, vid = 0;
    if (in.w(4) == "on") {
        // Seven words is the form without a tagtype, "set mirror 1 tag on vid 100", where the vid
        // is w[6]. With "tagtype 8100" in between the sentence has nine words and the vid moves to
        // w[8].
        if (in.n() < 7)
            return print_usage(in.out);
        int vid_word = 6;
        if (in.w(5) == "tagtype") {
            auto t = read_hex(in.w(6));
            if (!t)
                return answer_invalid(in.out, 309, in.w(6));
            // The value is judged before the rest of the sentence, so a tagtype out of range is
            // reported even when the vid is absent.
            if (*t < 0 || *t > 0xFFFF)
                return answer_out_of_range(in.out, 204, *t);
            if (in.w(7) != "vid" || in.n() < 9)
                return print_usage(in.out);
            tagtype = *t;
            vid_word = 8;
        } else if (in.w(5) != "vid") {
            return print_usage(in.out);
        }
        auto v = read_dec(in.w(vid_word));
        if (!v)
            return answer_invalid(in.out, 307, in.w(vid_word));
        if (!user_or_local_vid(*v))
            return answer_out_of_range(in.out, 201, *v);
        // Set only once every word of the "on" form has passed; each earlier failure returns
        // without touching the database.
        on = 1;
        vid = *v;
    } else if (in.w(4) != "off") {
        return print_usage(in.out);
    }
    uint32_t err = 0;
    // The casts to int lose nothing: tagtype is at most 0xFFFF and vid at most 8191 after the
    // checks above.
    const int rc = tarnfdb_set_mirror_tag(*m, on, int(tagtype), int(vid), &err);
    mirror_answer(in.out, rc, err, *m);
}

} // namespace tarnconfig
