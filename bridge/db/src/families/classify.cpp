// The classify family (see classify.h).
#include "families/classify.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "blocks/np.h"
#include "tarn/protocols.h"
#include "tarn/xmlwriter.h"

namespace tarn::db {
namespace {

// ---- NP steps -------------------------------------------------------------

int setting(Db &db, npc_cmd_t *cmd) { return np_exchange(db.np, cmd, kNpSetting); }

} // namespace

// Like the other NP steps below, builds one command and sends it as a setting, returning the
// result of the exchange. The database is not touched here; the callers further down change it
// themselves and discard this result.
int add_classify_act_to_NP(Db &db, int profile, int line, const void *text)
{
    return setting(db, npc_mk_add_classify_act(profile, line, text));
}

int rem_classify_act_to_NP(Db &db, int profile, int line)
{
    return setting(db, npc_mk_rem_classify_act(profile, line));
}

// Takes a bridge port and converts it with np_port(): port 103 is sent as 13, and a number outside
// the known ranges as -1.
int add_classify_prof_to_NP(Db &db, int profile, int vid, int port, const uint32_t ext[4])
{
    return setting(db, npc_mk_add_classify_prof(profile, vid, np_port(port), ext));
}

// Takes a port that is already an NP number, so it must not be converted again;
// rem_classify_prof_to_NP is the variant for bridge ports.
int rem_np_classify_prof_to_NP(Db &db, int vid, int npport)
{
    return setting(db, npc_mk_rem_classify_prof(vid, npport));
}

int rem_classify_prof_to_NP(Db &db, int vid, int port) { return rem_np_classify_prof_to_NP(db, vid, np_port(port)); }

namespace {

// ---- the listing ----------------------------------------------------------

constexpr const char *kColors[] = {"green", "yellow", "red"};
constexpr const char *kModes[] = {"normal", "dot1p", "dscp"};

// Gives an empty string for a value outside the table, so a stray number in a record cannot index
// past its end.
template <size_t N>
const char *name_of(const char *const (&names)[N], long v)
{
    return v >= 0 && size_t(v) < N ? names[v] : "";
}

// 32 minus the trailing zero bits of a mask; 0 for a zero mask.
int prefix_of(uint32_t mask)
{
    // __builtin_ctz is undefined for zero, so that case is settled first. For 0xFFFF0000 it counts
    // 16 zero bits, and the prefix is 16.
    if (mask == 0)
        return 0;
    return 32 - __builtin_ctz(mask);
}

// Text of a match field, built piece by piece into a buffer.
struct FieldText {
    // Not initialised here: a user must set buf[0] to zero before reading text to which nothing
    // may have been added.
    char buf[96];
    size_t len = 0;

    void add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        const int n = vsnprintf(buf + len, sizeof buf - len, format, args);
        va_end(args);
        // vsnprintf returns the length the full text would have had, so len is held to 95 at most.
        // Later pieces then still get one byte for the terminator, and overlong text is cut off. A
        // negative result leaves len unchanged.
        if (n > 0)
            len = std::min(sizeof buf - 1, len + size_t(n));
    }
};

void ipv4(FieldText &t, const tarnfdb_match32_t &m)
{
    auto quad = [&](uint32_t a) {
        t.add("%lu.%lu.%lu.%lu", (unsigned long)(a >> 24), (unsigned long)(a >> 16 & 0xFF),
              (unsigned long)(a >> 8 & 0xFF), (unsigned long)(a & 0xFF));
    };
    quad(m.low);
    if (m.range) {
        t.add("-");
        quad(m.high);
    }
    if (m.mask != 0xFFFFFFFFu)
        t.add("/%d", prefix_of(m.mask));
}

// A numeric field: low, "-high" for a range, "/mask" below the field's
// full mask; in decimal, or in hexadecimal for EtherTypes.
template <class M>
void number(FieldText &t, const M &m, uint32_t full, bool hex = false)
{
    // The mask is printed in hexadecimal even where the values are decimal: a TOS of 16 with mask
    // 252 gives "16/fc", and ports 80 to 90 under the full mask give "80-90".
    t.add(hex ? "%x" : "%d", int(m.low));
    if (m.range)
        t.add(hex ? "-%x" : "-%d", int(m.high));
    if (m.mask < full)
        t.add("/%x", unsigned(m.mask));
}

} // namespace

// Relies on text holding the bytes of a tarnfdb_clsline_t, as add_classify_action() stores them.
const tarnfdb_clsline_t &line_of(const ActionRec &a)
{
    return *reinterpret_cast<const tarnfdb_clsline_t *>(a.text);
}

// Calls back once for each table entry, in table order, whether or not the line matches on that
// field. An absent field comes with null text. Other text lies in a local buffer, so the callback
// must copy whatever it wants to keep.
void for_each_match_field(const tarnfdb_clsline_t &l, MatchFieldFn each, void *ctx)
{
    using Fill = void (*)(FieldText &, const tarnfdb_clsline_t &);
    // Each entry ties a field name to its flag bit and to the function that formats it; a new
    // field needs only a new entry.
    static constexpr struct {
        const char *name;
        uint32_t flag;
        Fill fill;
    } kFields[] = {
        {"dst_ip", TARNFDB_CM_DST_IP, [](FieldText &t, const tarnfdb_clsline_t &l) { ipv4(t, l.dst_ip); }},
        {"src_ip", TARNFDB_CM_SRC_IP, [](FieldText &t, const tarnfdb_clsline_t &l) { ipv4(t, l.src_ip); }},
        {"tos", TARNFDB_CM_TOS, [](FieldText &t, const tarnfdb_clsline_t &l) { number(t, l.tos, 255); }},
        {"proto", TARNFDB_CM_PROTO,
         [](FieldText &t, const tarnfdb_clsline_t &l) {
             char name[64];
             // A protocol name is used only for one exact value; a range, a partial mask or an
             // unknown number falls back to digits.
             if (!l.proto.range && l.proto.mask >= 255 && protocol_name(l.proto.low, name, sizeof name))
                 t.add("%s", name);
             else
                 number(t, l.proto, 255);
         }},
        {"dst_port", TARNFDB_CM_DST_PORT, [](FieldText &t, const tarnfdb_clsline_t &l) { number(t, l.dst_port, 65535); }},
        {"src_port", TARNFDB_CM_SRC_PORT, [](FieldText &t, const tarnfdb_clsline_t &l) { number(t, l.src_port, 65535); }},
        {"vlanid", TARNFDB_CM_VLANID, [](FieldText &t, const tarnfdb_clsline_t &l) { number(t, l.vlanid, 65535); }},
        {"dot1p", TARNFDB_CM_DOT1P, [](FieldText &t, const tarnfdb_clsline_t &l) { number(t, l.dot1p, 255); }},
        {"etype", TARNFDB_CM_ETYPE, [](FieldText &t, const tarnfdb_clsline_t &l) { number(t, l.etype, 65535, true); }},
    };
    for (const auto &f : kFields) {
        if (!(l.flags & f.flag)) {
            each(ctx, f.name, nullptr);
            continue;
        }
        FieldText t;
        t.buf[0] = 0;
        f.fill(t, l);
        each(ctx, f.name, t.buf);
    }
}

namespace {

void list_line(xml::Writer &w, FILE *f, const ActionRec &a)
{
    const tarnfdb_clsline_t &l = line_of(a);
    const uint32_t fl = l.flags;
    w.start_block("classify_line");
    w.leaff("line_no", "%lu", (unsigned long)a.line);
    // The record counts streams from 0, the listing from 1.
    w.leaff("streamid", "%d", l.stream + 1);
    w.leaff("classid", "%hhd", l.cls);
    w.leaf("color", name_of(kColors, l.color));
    w.leaf("mode", name_of(kModes, l.mode));
    for_each_match_field(l, [&](const char *name, const char *text) {
        // The element is written even for an absent field, and is then empty.
        w.start(name);
        if (text)
            w.text(text);
        w.end();
    });
    // The extension matches: each a line of its own with its parts inline;
    // their content is numbers only.
    fputs("        <ext_classifies>\n", f);
    // One extension flag is enough to list all four ids; those whose own flag is clear carry no
    // value or mask. With only the second flag set, ids 1, 3 and 4 appear bare. The shift by k
    // needs the four flags to be adjacent bits.
    if (fl & (0xFu * TARNFDB_CM_EXT0))
        for (int k = 0; k < 4; k++) {
            fprintf(f, "          <ext_classify><id>%d</id>", k + 1);
            if (fl & (uint32_t(TARNFDB_CM_EXT0) << k))
                fprintf(f, "<value>%lx</value><mask>%lx</mask>", (unsigned long)l.ext[k].value,
                        (unsigned long)l.ext[k].mask);
            fputs("</ext_classify>\n", f);
        }
    fputs("        </ext_classifies>\n", f);
    w.end();
}

void list_profile(Db &db, xml::Writer &w, FILE *f, ClassifyRec &c)
{
    w.start_block("classify_list");
    w.leaff("classify_list_no", "%d", c.number);
    w.start_block("classify_lines");
    ActionList::for_each(db.cfg, c.action_head, [&](ActionRec &a) { list_line(w, f, a); });
    w.end();
    w.end();
}

// A new listing file: a unique name from the template, created exclusively
// and never through a link.
int listing_file(char *name)
{
    // The caller's buffer must be writable and hold at least 20 bytes, as mkostemp replaces the X
    // characters in place with the name chosen.
    strcpy(name, "/tmp/clsline-XXXXXX");
    return mkostemp(name, O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

// All refusals come before the record is linked, so a failure leaves nothing to undo.
Err create_classify_profile(Db &db, int profile)
{
    if (!ClassifyT::slot(db.hdr(), profile))
        return TARNFDB_E_NO_CLASSIFY;
    if (lookup_classify(db.cfg, profile))
        return TARNFDB_E_PROFILE_EXISTS;
    ClassifyRec *c = alloc_classify(db.cfg);
    if (!c)
        return TARNFDB_E_PROFILE_FULL;
    // The number has to be set before index_classify(), which receives nothing but the record to
    // index it by.
    c->number = uint16_t(profile);
    c->nlines = 0;
    enQ_classify(db.cfg, c);
    index_classify(db.cfg, c);
    return kOk;
}

// Refuses while a port's VLAN membership is bound to the profile or lines remain, so bindings and
// lines have to be removed first. On success the record is freed and the caller's reference must
// not be used again.
Err delete_classify_profile(Db &db, ClassifyRec &c)
{
    if (c.pv_head != NIL)
        return TARNFDB_E_PROFILE_BOUND;
    if (c.nlines != 0)
        return TARNFDB_E_PROFILE_HAS_LINES;
    unindex_classify(db.cfg, &c);
    deQ_classify(db.cfg, &c);
    free_classify(db.cfg, &c);
    return kOk;
}

// Stores the line in the database first and then sends it to the NP. The NP's answer is dropped,
// so kOk says only that the database holds the line.
Err add_classify_action(Db &db, ClassifyRec &c, int line, const tarnfdb_clsline_t &action)
{
    if (c.nlines >= kMaxLines)
        return TARNFDB_E_LINES_FULL;
    ActionRec *a = alloc_action(db.cfg);
    if (!a)
        return TARNFDB_E_LINES_FULL;
    memcpy(a->text, &action, sizeof a->text);
    // A negative line becomes 0 before the conversion; -1 would otherwise turn into 4294967295.
    enQ_action(db.cfg, &c, a, line < 0 ? 0 : uint32_t(line));
    (void)add_classify_act_to_NP(db, c.number, line, a->text);
    return kOk;
}

Err rem_classify_action(Db &db, ClassifyRec &c, int line)
{
    // Lines count from 1, so zero and negative numbers are answered as not found without a lookup.
    ActionRec *a = line > 0 ? lookup_action(db.cfg, &c, uint32_t(line)) : nullptr;
    if (!a)
        return TARNFDB_E_NO_ACTION;
    deQ_action(db.cfg, &c, a);
    free_action(db.cfg, a);
    (void)rem_classify_act_to_NP(db, c.number, line);
    return kOk;
}

Err rem_classify_all(Db &db, ClassifyRec &c)
{
    while (ActionRec *a = lookup_action(db.cfg, &c, 1)) {
        deQ_action(db.cfg, &c, a);
        free_action(db.cfg, a);
    }
    (void)rem_classify_act_to_NP(db, c.number, 0);
    return kOk;
}

// Binds a profile to one port's membership of a VLAN. A membership holds one profile at a time, so
// a bound one must be released before another can be set. The NP's answer is dropped here too.
Err add_classify_profile_to_pv(Db &db, int profile, PortRec &p, VlanRec &v, const uint32_t ext[4])
{
    PvRec *pv = lookup_pv_by_port_in_a_vlan(db.cfg, &v, p.port_id);
    if (!pv)
        return TARNFDB_E_NOT_MEMBER;
    if (pv->profile != 0)
        return TARNFDB_E_PV_BOUND;
    ClassifyRec *c = lookup_classify(db.cfg, profile);
    if (!c)
        return TARNFDB_E_NO_CLASSIFY;
    // The binding is kept as the record's offset in the configuration segment, not as a pointer,
    // since each process attaches the segment for itself; 0 means unbound.
    touch(pv->profile) = db.off(c);
    memcpy(touch(pv->params), ext, sizeof pv->params);
    enQ_pv_in_classify(db.cfg, c, pv);
    (void)add_classify_prof_to_NP(db, c->number, v.vid, p.port_id, pv->params);
    return kOk;
}

Err rem_classify_profile_from_pv(Db &db, PortRec &p, VlanRec &v)
{
    PvRec *pv = lookup_pv_by_port_in_a_vlan(db.cfg, &v, p.port_id);
    if (!pv)
        return TARNFDB_E_NOT_MEMBER;
    if (pv->profile == 0)
        return TARNFDB_E_PV_NOT_BOUND;
    (void)rem_classify_prof_to_NP(db, v.vid, p.port_id);
    // The profile record is found through pv->profile, so the membership must leave the profile's
    // list before the offset and links are cleared.
    deQ_pv_in_classify(db.cfg, reinterpret_cast<ClassifyRec *>(db.cfg + pv->profile), pv);
    touch(pv->cls_next) = NIL;
    touch(pv->cls_prev) = NIL;
    touch(pv->profile) = 0;
    memset(touch(pv->params), 0, sizeof pv->params);
    return kOk;
}

// Writes the listing to a new file under /tmp and only a short response naming that file to `out`.
// Profile 0 lists all profiles, any other number just that one.
Err disp_classify(Db &db, int profile, FILE *out)
{
    char name[32];
    const int fd = listing_file(name);
    if (fd < 0)
        return TARNFDB_E_GENERAL;
    ClassifyRec *only = nullptr;
    // The file already exists at this point, so an unknown profile has to remove it again as well
    // as close it.
    if (profile != 0 && !(only = lookup_classify(db.cfg, profile))) {
        unlink(name);
        close(fd);
        return TARNFDB_E_NO_CLASSIFY;
    }
    FILE *f = fdopen(fd, "w");
    if (!f) {
        // A failed fdopen leaves the descriptor with the caller, so it is closed here; after
        // success fclose() closes it.
        unlink(name);
        close(fd);
        return TARNFDB_E_GENERAL;
    }
    fprintf(out, "<response>\n  <result>OK</result>\n  <data file=\"%s\"/>\n", name);
    {
        xml::Writer w(f);
        w.start_block("classify_lists");
        if (only)
            list_profile(db, w, f, *only);
        else
            ClassifyT::List::for_each(db.cfg, db.hdr().classify_head,
                                      [&](ClassifyRec &c) { list_profile(db, w, f, c); });
        w.end();
    }
    fputs("</response>\n", out);
    // fflush moves the buffered text to the kernel before fsync pushes it to disk, and both must
    // precede fclose, which ends the use of fd.
    fflush(f);
    fsync(fd);
    fclose(f);
    return kOk;
}

} // namespace tarn::db
