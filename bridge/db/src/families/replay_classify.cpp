// Replay of the classify profiles with their lines and bindings, and of the
// mirrors.
#include "families/classify.h"
#include "families/replay.h"
#include "tarnfdb.h"

namespace tarn::db {

namespace {

constexpr uint16_t kDefaultTagType = 0x8100;
// The words carry their own leading space, since the classify line adds them straight after the
// color. The index is the line's mode, 0 to 2.
constexpr const char *kModes[] = {" normal", " dot1p", " dscp"};

// The extension matches as one word: four entries separated by ",", a set
// one as value[/mask], an unset one empty; "-" when none is set.
void add_extensions(ReplayOut &out, const tarnfdb_clsline_t &l)
{
    // The product covers the four neighbouring flags that start at TARNFDB_CM_EXT0, the same ones
    // the loop below reaches by shifting with k.
    if (!(l.flags & (0xFu * TARNFDB_CM_EXT0))) {
        out.add(" -");
        return;
    }
    out.add(" ");
    for (int k = 0; k < 4; ++k) {
        // The comma goes out before the unset test, so an empty entry still holds its place:
        // entries 0 and 2 set to a and b without masks give "a,,b,".
        if (k)
            out.add(",");
        if (!(l.flags & (uint32_t(TARNFDB_CM_EXT0) << k)))
            continue;
        out.add("%lx", (unsigned long)l.ext[k].value);
        if (l.ext[k].mask != 0xFFFFFFFFu)
            out.add("/%lx", (unsigned long)l.ext[k].mask);
    }
}

void replay_line(const ClassifyRec &c, const ActionRec &a, ReplayOut &out)
{
    const tarnfdb_clsline_t &l = line_of(a);
    out.begin();
    // The sum is an int, so it is cast back to short to suit %hd. The stored stream counts from 0,
    // the printed one from 1.
    out.add("add classify %hd/%hhd/%s", short(l.stream + 1), l.cls, replay_color(l.color));
    // The range test keeps the index inside kModes; a mode outside 0 to 2 is written as " normal".
    out.add("%s", l.mode >= 0 && l.mode <= 2 ? kModes[l.mode] : kModes[0]);
    // A field without text becomes "-", so the words after it keep their position in the line.
    for_each_match_field(l, [&](const char *, const char *text) { out.add(" %s", text ? text : "-"); });
    add_extensions(out, l);
    out.add(" to clslist %d line %ld ", c.number, long(a.line));
    out.finish();
}

// The extension points of a binding, each offset << 16 | width: width 1 or 2
// as offset/width, 4 as the offset alone, any other width empty.
void add_points(ReplayOut &out, const uint32_t (&params)[4])
{
    // With no width set in any of the four points the words are left out altogether, not written
    // as bare commas.
    bool any = false;
    for (uint32_t p : params)
        any = any || (p & 0xFFFF) != 0;
    if (!any)
        return;
    out.add(" ");
    for (int k = 0; k < 4; ++k) {
        if (k)
            out.add(",");
        // For example 0x000C0002 is offset 12 with width 2 and prints "12/2", while 0x00100004
        // prints "16".
        const unsigned offset = params[k] >> 16, width = params[k] & 0xFFFF;
        if (width == 1 || width == 2)
            out.add("%u/%u", offset, width);
        else if (width == 4)
            out.add("%u", offset);
    }
}

void replay_binding(Db &db, const ClassifyRec &c, const PvRec &pv, ReplayOut &out)
{
    // The binding holds a vid but the command wants the name. The lookup comes before begin, so a
    // missing VLAN leaves no half-built line.
    const VlanRec *v = lookup_vlan(db.cfg, pv.vid);
    if (!v)
        return;
    out.begin();
    out.add("add clslist %d to port %d vlan ", c.number, pv.port);
    out.name(v->name);
    add_points(out, pv.params);
    out.finish();
}

// A line whose words end with a VLAN's name; nothing when the VLAN is gone.
template <class Words>
void vlan_line(Db &db, int vid, ReplayOut &out, Words words)
{
    // The caller's words are added between begin and the name, so the callback must only add
    // pieces and must not begin or finish a line itself.
    const VlanRec *v = lookup_vlan(db.cfg, vid);
    if (!v)
        return;
    out.begin();
    words();
    out.name(v->name);
    out.finish();
}

void replay_source(Db &db, int m, const MirrorRec &r, ReplayOut &out)
{
    const int port = r.src_port;
    switch (r.src_type) {
    case TARNFDB_MS_PORT_IN: out.line("set mirror %d source port %d in", m, port); break;
    case TARNFDB_MS_PORT_OUT: out.line("set mirror %d source port %d out", m, port); break;
    case TARNFDB_MS_PORT_IN_VLAN:
        vlan_line(db, r.src_vid, out, [&] { out.add("set mirror %d source port %d in vlan ", m, port); });
        break;
    case TARNFDB_MS_PORT_OUT_VLAN:
        vlan_line(db, r.src_vid, out, [&] { out.add("set mirror %d source port %d out vlan ", m, port); });
        break;
    case TARNFDB_MS_VLAN:
        vlan_line(db, r.src_vid, out, [&] { out.add("set mirror %d source vlan ", m); });
        break;
    default: break;
    }
}

void replay_mirror(Db &db, int m, const MirrorRec &r, ReplayOut &out)
{
    out.line("create mirror %d", m);
    replay_source(db, m, r, out);
    if (r.dst_port)
        out.line("set mirror %d dest port %d", m, r.dst_port);
    // Stream, class and color all zero count as no classify setting. Stored stream 2, class 5 and
    // color 1 give "3/5/yellow".
    if (r.cls_stream || r.cls_class || r.cls_color)
        out.line("set mirror %d classify %d/%d/%s", m, r.cls_stream + 1, r.cls_class,
                 replay_color(r.cls_color));
    // The tag type is spelled out only when it is not the default: type 0x88a8 with vid 100 gives
    // "tag on tagtype 88a8 vid 100".
    if (r.tag_on) {
        if (r.tag_type == kDefaultTagType)
            out.line("set mirror %d tag on vid %d", m, r.tag_vid);
        else
            out.line("set mirror %d tag on tagtype %x vid %d", m, r.tag_type, r.tag_vid);
    }
    if (r.state & TARNFDB_MIRROR_ENABLED)
        out.line("enable mirror %d", m);
}

} // namespace

void reconfig_classify(Db &db, ReplayOut &out)
{
    for (const ClassifyRec *c = ClassifyT::List::at(db.cfg, db.hdr().classify_head); c;
         c = ClassifyT::List::at(db.cfg, c->next)) {
        // The list is created before the lines and bindings that refer to it by number.
        out.line("create clslist %d", c->number);
        for (const ActionRec *a = ActionList::at(db.cfg, c->action_head); a; a = ActionList::at(db.cfg, a->next))
            replay_line(*c, *a, out);
        // A PvRec sits in two lists at once. This walk must follow cls_next; the plain next link
        // leads through the memberships of a VLAN instead.
        for (const PvRec *pv = PvClassifyList::at(db.cfg, c->pv_head); pv; pv = PvClassifyList::at(db.cfg, pv->cls_next))
            replay_binding(db, *c, *pv, out);
    }
}

void reconfig_mirror(Db &db, ReplayOut &out)
{
    for (uint32_t m = 0; m < kMirrors; ++m) {
        // Mirrors live in a fixed table in the header, not in a list, and slot m is mirror m + 1.
        // Slots without the created flag are skipped.
        const MirrorRec &r = db.hdr().mirror[m];
        if (r.state & TARNFDB_MIRROR_CREATED)
            replay_mirror(db, int(m + 1), r, out);
    }
}

} // namespace tarn::db
