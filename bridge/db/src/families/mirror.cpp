// The mirror family (see mirror.h).
#include "families/mirror.h"

#include "blocks/np.h"
#include "tarnfdb.h"

namespace tarn::db {
namespace {

// Bits of a mirror's state. Enabled is set only on a created mirror, and deletion clears the whole
// state.
constexpr uint16_t kCreated = TARNFDB_MIRROR_CREATED, kEnabled = TARNFDB_MIRROR_ENABLED;

// A mirror step's outcome is the operation's: 1 when the NP refused.
Err sent(int np) { return np == 0 ? kOk : Err(TARNFDB_E_GENERAL); }

int setting(Db &db, npc_cmd_t *cmd) { return np_exchange(db.np, cmd, kNpSetting); }

// A created mirror, or 2901 / 2903.
Err created(Db &db, int m, MirrorRec *&r)
{
    // The number is checked first, so the record is read only for a mirror in range.
    if (Err e = mirror_of(db, m, r); e.failed())
        return e;
    return r->state & kCreated ? kOk : Err(TARNFDB_E_NO_MIRROR);
}

// A created mirror that is not enabled: the source and the destination
// change only then.
Err changeable(Db &db, int m, MirrorRec *&r)
{
    // Reports a bad number or a missing mirror before a busy one.
    if (Err e = created(db, m, r); e.failed())
        return e;
    return r->state & kEnabled ? Err(TARNFDB_E_MIRROR_BUSY) : kOk;
}

} // namespace

int create_mirror_to_NP(Db &db, int m) { return setting(db, npc_mk_create_mirror(m)); }
int delete_mirror_to_NP(Db &db, int m) { return setting(db, npc_mk_delete_mirror(m)); }
int enable_mirror_to_NP(Db &db, int m) { return setting(db, npc_mk_enable_mirror(m)); }
int disable_mirror_to_NP(Db &db, int m) { return setting(db, npc_mk_disable_mirror(m)); }

int set_mirror_source_to_NP(Db &db, int m, const MirrorRec &r)
{
    // The values come from the record, so the caller must store the new ones before this step.
    return setting(db, npc_mk_set_mirror_source(m, r.src_type, r.src_port, r.src_vid));
}

int set_mirror_dest_to_NP(Db &db, int m, const MirrorRec &r)
{
    return setting(db, npc_mk_set_mirror_dest(m, r.dst_port));
}

int set_mirror_classify_to_NP(Db &db, int m, const MirrorRec &r)
{
    return setting(db, npc_mk_set_mirror_classify(m, r.cls_stream, r.cls_class, r.cls_color));
}

int set_mirror_tag_to_NP(Db &db, int m, const MirrorRec &r)
{
    return setting(db, npc_mk_set_mirror_tag(m, r.tag_on, r.tag_type, r.tag_vid));
}

Err mirror_of(Db &db, int m, MirrorRec *&out)
{
    // Mirrors are numbered from 1 while the array starts at 0, so mirror 1 is element 0. When the
    // number is out of range, out is left unset and must not be used.
    if (m < 1 || m > int(kMirrors))
        return TARNFDB_E_MIRROR_RANGE;
    out = &db.hdr().mirror[m - 1];
    return kOk;
}

Err create_mirror(Db &db, int m)
{
    MirrorRec *r;
    if (Err e = mirror_of(db, m, r); e.failed())
        return e;
    if (r->state & kCreated)
        return TARNFDB_E_MIRROR_EXISTS;
    // Resets the whole record, so that settings left by an earlier mirror with this number do not
    // carry over.
    touch(*r) = MirrorRec{};
    r->state = kCreated;
    return sent(create_mirror_to_NP(db, m));
}

Err delete_mirror(Db &db, int m)
{
    MirrorRec *r;
    if (Err e = created(db, m, r); e.failed())
        return e;
    // An enabled mirror has to be disabled before it can be deleted.
    if (r->state & kEnabled)
        return TARNFDB_E_MIRROR_ENABLED;
    // Only the state is cleared here; the other fields keep their old values until create_mirror
    // resets them.
    touch(r->state) = 0;
    return sent(delete_mirror_to_NP(db, m));
}

Err set_mirror_source(Db &db, int m, int type, int port, int vid)
{
    MirrorRec *r;
    // The source can change only while the mirror is disabled, which keeps the checks made by
    // enable_mirror valid for as long as it is enabled.
    if (Err e = changeable(db, m, r); e.failed())
        return e;
    touch(*r);
    r->src_type = uint16_t(type);
    r->src_port = uint16_t(port);
    r->src_vid = uint16_t(vid);
    return sent(set_mirror_source_to_NP(db, m, *r));
}

Err set_mirror_dest(Db &db, int m, int port)
{
    MirrorRec *r;
    if (Err e = changeable(db, m, r); e.failed())
        return e;
    // The record is updated first because the NP step reads the destination from it.
    touch(r->dst_port) = uint16_t(port);
    return sent(set_mirror_dest_to_NP(db, m, *r));
}

Err set_mirror_classify(Db &db, int m, int stream, int cls, int color)
{
    MirrorRec *r;
    // Uses created rather than changeable, so the classify values can also be changed while the
    // mirror is enabled.
    if (Err e = created(db, m, r); e.failed())
        return e;
    touch(*r);
    r->cls_stream = uint16_t(stream);
    r->cls_class = uint16_t(cls);
    r->cls_color = uint16_t(color);
    return sent(set_mirror_classify_to_NP(db, m, *r));
}

Err set_mirror_tag(Db &db, int m, int on, int tagtype, int vid)
{
    MirrorRec *r;
    // As with the classify values, the tag settings may change on an enabled mirror.
    if (Err e = created(db, m, r); e.failed())
        return e;
    touch(*r);
    r->tag_on = uint16_t(on);
    r->tag_type = uint16_t(tagtype);
    r->tag_vid = uint16_t(vid);
    return sent(set_mirror_tag_to_NP(db, m, *r));
}

Err enable_mirror(Db &db, int m)
{
    MirrorRec *r;
    if (Err e = created(db, m, r); e.failed())
        return e;
    if (r->state & kEnabled)
        return TARNFDB_E_MIRROR_ALREADY_ENABLED;
    // A source type of 0 and a destination port of 0 count as not set, so both must have been
    // given before enabling.
    if (r->src_type == 0)
        return TARNFDB_E_MIRROR_NO_SOURCE;
    if (r->dst_port == 0)
        return TARNFDB_E_MIRROR_NO_DEST;
    // Only the two outgoing source kinds are compared with the destination. Copies sent out of the
    // port being watched for outgoing frames would themselves be outgoing frames there. With
    // source and destination both port 5, an outgoing mirror is refused, while other source kinds
    // pass.
    const bool outgoing = r->src_type == TARNFDB_MS_PORT_OUT || r->src_type == TARNFDB_MS_PORT_OUT_VLAN;
    if (outgoing && r->src_port == r->dst_port)
        return TARNFDB_E_MIRROR_SAME_PORT;
    touch(r->state) |= kEnabled;
    return sent(enable_mirror_to_NP(db, m));
}

Err disable_mirror(Db &db, int m)
{
    MirrorRec *r;
    if (Err e = created(db, m, r); e.failed())
        return e;
    if (!(r->state & kEnabled))
        return TARNFDB_E_MIRROR_ALREADY_DISABLED;
    // Inverting the bit promotes it to int, hence the cast back to 16 bits. The created bit and
    // the settings stay, so the mirror can be enabled again without being set up anew.
    touch(r->state) &= uint16_t(~kEnabled);
    return sent(disable_mirror_to_NP(db, m));
}

} // namespace tarn::db
