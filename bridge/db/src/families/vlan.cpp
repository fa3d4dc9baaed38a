// The vlan family (see vlan.h).
#include "families/vlan.h"

#include <cstring>
#include <span>

#include "blocks/ingress.h"
#include "blocks/np.h"
#include "blocks/pv.h"
#include "families/fdb.h"
#include "families/port.h"

namespace tarn::db {
namespace {

// VID 4095 lies in neither range: user VIDs end at 4094 and local ones begin at 4096, so
// create_vlan refuses it.
constexpr uint16_t kMaxUserVid = 4094;
constexpr uint16_t kFirstLocalVid = 4096;
constexpr uint16_t kMaxLocalVid = 8191;

bool user_vid(int64_t vid) { return vid >= 1 && vid <= kMaxUserVid; }

// ---- NP steps -------------------------------------------------------------

// A VLAN or protocol-group command: a failed one is sent once more at once.
int setting(Db &db, npc_cmd_t *cmd) { return np_exchange(db.np, cmd, kNpSetting); }

} // namespace

// Reads the forwarding database id from the record, so create_vlan calls it after init_fdb.
int create_vlan_to_NP(Db &db, const VlanRec &v)
{
    return setting(db, npc_mk_create_vlan(v.vid, int(v.fdb.fid), int(v.fdb.fid)));
}

int delete_vlan_to_NP(Db &db, int vid) { return setting(db, npc_mk_delete_vlan(vid)); }

// Takes the database's port number and converts it with np_port on the way out.
int add_port_to_vlan_to_NP(Db &db, int vid, int port, int tag, int tagtype, int protocol, int group)
{
    return setting(db, npc_mk_add_port_vlan(vid, np_port(port), tag, uint16_t(tagtype), protocol, group));
}

// Takes a port number that is already the NP's; rem_port_from_vlan_to_NP is the variant that
// converts first.
int rem_np_port_from_vlan_to_NP(Db &db, int vid, int npport)
{
    return setting(db, npc_mk_remove_port_vlan(vid, npport));
}

int rem_port_from_vlan_to_NP(Db &db, int vid, int port) { return rem_np_port_from_vlan_to_NP(db, vid, np_port(port)); }

int set_vlan_flag_to_NP(Db &db, int vid, uint32_t value, uint32_t keep)
{
    return setting(db, npc_mk_set_vl_flag(vid, value, keep));
}

int create_protgroup_to_NP(Db &db, int group) { return setting(db, npc_mk_create_protgroup(group)); }

int delete_protgroup_to_NP(Db &db, int group) { return setting(db, npc_mk_delete_protgroup(group)); }

int add_prot_to_group_to_NP(Db &db, int ethertype, int group)
{
    return setting(db, npc_mk_add_prot_to_group(ethertype, group));
}

namespace {

// ---- helpers ----------------------------------------------------------------

ProtGroupRec *find_group(Header &h, uint32_t group)
{
    for (uint32_t i = 0; i < h.nprotgroup && i < kProtGroups; i++)
        if (h.protgroup[i].number == group)
            return &h.protgroup[i];
    return nullptr;
}

bool port_binds(const PortRec &p, uint32_t group)
{
    for (uint32_t i = 0; i < p.part.npg && i < 8; i++)
        if (p.part.pg[i].group == group)
            return true;
    return false;
}

// Appends at index npg without checking for room. The caller must have made sure that npg is below
// 8, as add_port_to_vlan does on both of its paths.
void add_binding(PortRec &p, int group, int vid)
{
    touch(p.part.pg);
    touch(p.part.npg);
    p.part.pg[p.part.npg].group = uint16_t(group);
    p.part.pg[p.part.npg].vid = uint16_t(vid);
    p.part.npg++;
}

// Drops every binding of the VID; the others keep their order.
void drop_bindings(PortRec &p, uint16_t vid)
{
    touch(p.part.pg);
    touch(p.part.npg);
    // Compacts in place, which works because kept never runs ahead of i. With bindings for VIDs
    // 10, 20, 10, 30 and VID 10 dropped, slots 0 and 1 end up as 20 and 30, the other six are
    // cleared and the count becomes 2.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < p.part.npg && i < 8; i++)
        if (p.part.pg[i].vid != vid)
            p.part.pg[kept++] = p.part.pg[i];
    for (uint32_t i = kept; i < 8; i++)
        p.part.pg[i] = tarnfdb_pgbind_t{};
    p.part.npg = kept;
}

void set_pvid(Db &db, PortRec &p, uint16_t vid)
{
    // Ports are chained by their PVID, so the port must leave its old chain before the field
    // changes and join the new one after. Changing the field first would look for the port on the
    // wrong chain. A PVID of 0 means the port has no untagged VLAN.
    deQ_port_by_pvid(db.cfg, &p);
    touch(p.part.pvid) = vid;
    enQ_port_by_pvid(db.cfg, &p);
    (void)set_port_pvid_to_NP(db, p);
}

// Runs fn(VlanRec&) on the VLAN `vid`, or on every VLAN in VID order for 0.
template <class Fn>
Err each_vlan(Db &db, int vid, Fn fn)
{
    // With VID 0 the answer is success even if there is no VLAN at all; a missing VLAN is an error
    // only when it was asked for by number.
    if (vid == 0) {
        VlanT::List::for_each(db.cfg, db.hdr().vlan_head, fn);
        return kOk;
    }
    VlanRec *v = lookup_vlan(db.cfg, vid);
    if (!v)
        return TARNFDB_E_NO_VLAN;
    fn(*v);
    return kOk;
}

} // namespace

// ---- VLANs ----------------------------------------------------------------

Err create_vlan(Db &db, const char *name, int &vid)
{
    // Looking at no more than one character past the limit is enough to tell a name that is too
    // long; a name of exactly the maximum length passes.
    if (strnlen(name, TARNFDB_VLAN_NAME_MAX + 1) > TARNFDB_VLAN_NAME_MAX)
        return TARNFDB_E_VLAN_NAME_LONG;
    if (lookup_vlan_by_vlanname(db.cfg, name))
        return TARNFDB_E_VLAN_EXISTS;
    int id = vid;
    if (id < 0) {
        id = search_free_DOT1QVID(db.cfg);
        if (id < 0)
            return TARNFDB_E_NO_FREE_VID;
    } else {
        // 1-4094, or a local VID 4096-8191 (a VLAN of the host, never tagged).
        if (!user_vid(id) && !(id >= kFirstLocalVid && id <= kMaxLocalVid))
            return TARNFDB_E_VID_RANGE;
        if (lookup_vlan(db.cfg, id))
            return TARNFDB_E_VID_IN_USE;
    }
    VlanRec *v = alloc_vlan(db.cfg);
    if (!v)
        return TARNFDB_E_VLAN_FULL;
    // The whole field is cleared first because the record may have been used before, and a shorter
    // name would otherwise keep the tail of an older one.
    memset(v->name, 0, sizeof v->name);
    memcpy(v->name, name, strlen(name));
    v->vid = uint16_t(id);
    v->vlan_flag = 0;
    v->npv = v->upv = 0;
    v->sld_last_tick = v->sld_msgcnt = 0;
    init_fdb(v->fdb, uint32_t(id), kFdbKindVlan);

    (void)create_vlan_to_NP(db, *v);
    // Name and VID must be in place by now: the VLAN list runs in VID order, and the two lookups
    // find the record by exactly these fields.
    enQ_vlan(db.cfg, v);
    touch(db.hdr().nvlan)++;
    hAdd_vlan_by_vlanname(db.cfg, v);
    index_vlan(db.cfg, v);
    touch(db.hdr().hist[kHistVlansCreated])++;
    vid = id;
    return kOk;
}

// Refuses a VLAN that still has members. On success the record goes back to the pool, so the
// caller's reference must not be used afterwards.
Err delete_vlan(Db &db, VlanRec &v)
{
    if (v.pv_head != NIL)
        return TARNFDB_E_VLAN_HAS_PORTS;
    (void)delete_vlan_to_NP(db, v.vid);
    // Both kinds of entries are cleared while the record is still whole, and the name and VID
    // lookups are undone before it is freed, since they depend on fields inside it.
    clear_fdb(db, v.fdb, kFilStatic);
    clear_fdb(db, v.fdb, kFilDynamic);
    hRem_vlan_by_vlanname(db.cfg, &v);
    unindex_vlan(db.cfg, &v);
    deQ_vlan(db.cfg, &v);
    touch(db.hdr().nvlan)--;
    free_vlan(db.cfg, &v);
    touch(db.hdr().hist[kHistVlansDeleted])++;
    return kOk;
}

// ---- memberships ------------------------------------------------------------

Err add_port_to_vlan(Db &db, VlanRec &v, PortRec &p, int tag, int tagtype, int protocol, int group)
{
    const int vid = v.vid, port = p.port_id;
    if (tag && !user_vid(vid))
        return TARNFDB_E_TAG_LOCAL_VID;
    // A port has one PVID and so one plain untagged VLAN. Protocol-based memberships do not use
    // the PVID and pass this test.
    if (!tag && !protocol && p.part.pvid != 0)
        return TARNFDB_E_ALREADY_UNTAGGED;
    if (protocol && !find_group(db.hdr(), uint32_t(group)))
        return TARNFDB_E_NO_GROUP;
    // A VIF port that has an untagged VLAN can join nothing further, and a VLAN takes one VIF port
    // at most. The search skips the port itself, so a VIF may still add a second protocol group to
    // a VLAN it already belongs to.
    if (p.part.p_type == TARNFDB_PT_VIF) {
        if (p.part.pvid != 0)
            return TARNFDB_E_VIF_HAS_UNTAGGED;
        PvRec *other = PvVlanList::find(db.cfg, v.pv_head, [&](const PvRec &pv) {
            const PortRec *q = lookup_port(db.cfg, pv.port);
            return pv.port != port && q && q->part.p_type == TARNFDB_PT_VIF;
        });
        if (other)
            return TARNFDB_E_VLAN_HAS_VIF;
    }
    if (PvRec *pv = lookup_pv_by_port_in_a_vlan(db.cfg, &v, port)) {
        // Only a protocol-based request adds to a protocol-based membership:
        // one more group bound on the port.
        if (!(protocol && (pv->pv_flag & TARNFDB_PV_PROTOCOL)))
            return TARNFDB_E_ALREADY_MEMBER;
        if (port_binds(p, uint32_t(group)))
            return TARNFDB_E_GROUP_BOUND;
        if (p.part.npg >= 8)
            return TARNFDB_E_BINDINGS_FULL;
        (void)add_port_to_vlan_to_NP(db, vid, port, tag, tagtype, protocol, group);
        // The membership exists and is already counted, so on this path just the binding grows and
        // the member counters stay as they are.
        add_binding(p, group, vid);
        return kOk;
    }
    // A new protocol-based membership takes a binding too, and the port has
    // room for eight.
    if (protocol && p.part.npg >= 8)
        return TARNFDB_E_BINDINGS_FULL;
    PvRec *pv = alloc_pv(db.cfg, &v);
    if (!pv)
        return TARNFDB_E_VLAN_PORTS_FULL;
    pv->vid = uint16_t(vid);
    pv->pad = 0;
    pv->port = port;
    // A plain untagged membership ends up with flag value 0. rem_port_from_vlan relies on that to
    // tell whether the port's PVID has to be cleared.
    pv->pv_flag = uint8_t((tag ? TARNFDB_PV_TAGGED : 0) | (protocol ? TARNFDB_PV_PROTOCOL : 0));
    pv->reserved = 0;
    pv->tagtype = uint16_t(tagtype);
    pv->profile = 0;
    memset(pv->params, 0, sizeof pv->params);
    if (!tag && !protocol)
        set_pvid(db, p, uint16_t(vid));
    (void)add_port_to_vlan_to_NP(db, vid, port, tag, tagtype, protocol, group);
    if (protocol)
        add_binding(p, group, vid);
    // One record sits on two lists, the VLAN's and the port's, and each side keeps its own count.
    // All of these must change together, or the two views of the same membership would disagree.
    enQ_pv(db.cfg, &v, pv);
    enQ_pv_in_a_port(db.cfg, &p, pv);
    touch(p.npv)++;
    touch(v.npv)++;
    if (pv_untagged(*pv)) {
        touch(p.nuntagged)++;
        touch(v.upv)++;
    }
    touch(db.hdr().hist[kHistPvAdded])++;
    return kOk;
}

// Refuses uplink ports and memberships that still carry a profile; both must be dealt with before
// the port can leave.
Err rem_port_from_vlan(Db &db, VlanRec &v, PortRec &p)
{
    if (p.uplink == 1)
        return TARNFDB_E_PORT_UPLINK;
    PvRec *pv = lookup_pv_by_port_in_a_vlan(db.cfg, &v, p.port_id);
    if (!pv)
        return TARNFDB_E_NOT_MEMBER;
    if (pv->profile != 0)
        return TARNFDB_E_PV_HAS_PROFILE;
    (void)rem_port_from_vlan_to_NP(db, v.vid, p.port_id);
    // A protocol-based membership may have several groups bound to this VID, and all of them go at
    // once.
    drop_bindings(p, v.vid);
    delete_dfil_select_port(db, p.port_id);
    // Flag 0 marks the plain untagged membership, the one that gave the port its PVID. Tagged and
    // protocol-based ones leave the PVID alone.
    if (pv->pv_flag == 0)
        set_pvid(db, p, 0);
    // This comes last because the steps above still read the membership record.
    drop_membership(db, v, p, pv);
    return kOk;
}

// ---- flags --------------------------------------------------------------

Err set_vlan_flag(Db &db, int vid, uint16_t flag, bool on)
{
    // Ignore FDB and learning off are the NP's too: value 1 or 2 under the
    // keep masks 0xFE and 0xFD, one command per VLAN changed.
    uint32_t np_value = 0, np_keep = 0;
    if (flag == TARNFDB_VF_IGNORE_FDB) {
        np_value = on ? NPC_VL_IGNORE_FDB : 0;
        np_keep = 0xFE;
    } else if (flag == TARNFDB_VF_LEARNING_OFF) {
        np_value = on ? NPC_VL_LEARNING_OFF : 0;
        np_keep = 0xFD;
    }
    return each_vlan(db, vid, [&](VlanRec &v) {
        // Each VLAN's remaining flags are preserved. The casts are needed because the bit
        // operations are carried out in int.
        touch(v.vlan_flag) = on ? uint16_t(v.vlan_flag | flag) : uint16_t(v.vlan_flag & ~flag);
        if (np_keep)
            (void)set_vlan_flag_to_NP(db, v.vid, np_value, np_keep);
    });
}

// Changes the stored limit and sends nothing to the NP. VID 0 sets it on all VLANs.
Err set_vlan_learninglimit(Db &db, int vid, uint32_t limit)
{
    return each_vlan(db, vid, [&](VlanRec &v) { touch(v.fdb.learnlimit) = limit; });
}

// ---- information ------------------------------------------------------------

// Every count starts from 0, whatever the caller's record held.
void get_vlan_info(Db &db, const VlanRec &v, tarnfdb_vlaninfo_t &info)
{
    memset(&info, 0, sizeof info);
    // Copying one byte less than the field leaves the zero from the memset as the terminator.
    memcpy(info.name, v.name, sizeof info.name - 1);
    info.vlan_flag = v.vlan_flag;
    info.vid = v.vid;
    info.nfil = v.fdb.nfil;
    PvVlanList::for_each(db.cfg, v.pv_head, [&](PvRec &pv) {
        // Details are kept for the first eight members while the count goes on: a VLAN with ten
        // members reports npv 10 and eight filled entries. Readers must therefore cap their loop
        // at eight.
        if (info.npv < 8) {
            tarnfdb_vlanmember_t &m = info.member[info.npv];
            const PortRec *p = lookup_port(db.cfg, pv.port);
            m.port = uint32_t(pv.port);
            m.p_type = p ? p->part.p_type : 0;
            m.pv_flag = pv.pv_flag;
            m.tagtype = pv.tagtype;
        }
        info.npv++;
        if (pv_untagged(pv))
            info.upv++;
    });
    // Ports that have this VLAN as their PVID come from a separate chain, indexed by VID. The same
    // cap applies: eight stored, all counted.
    PvidList::for_each(db.cfg, db.hdr().pvid_head[v.vid], [&](PortRec &p) {
        if (info.npvid < 8)
            info.pvid_port[info.npvid] = uint32_t(p.port_id);
        info.npvid++;
    });
}

// Writes at most max VIDs and does not report how many. Slots beyond the last membership keep the
// caller's contents, so preset them to a value that cannot be a VID.
Err vids_of_port(Db &db, const PortRec &p, int max, int *vids)
{
    if (p.pv_head == NIL)
        return TARNFDB_E_NOT_MEMBER;
    int n = 0;
    PvPortList::for_each(db.cfg, p.pv_head, [&](PvRec &pv) {
        if (n < max)
            vids[n++] = pv.vid;
    });
    return kOk;
}

Err ports_of_vlan(Db &db, const VlanRec &v, int max, int *ports)
{
    if (v.pv_head == NIL)
        return TARNFDB_E_NOT_MEMBER;
    int n = 0;
    PvVlanList::for_each(db.cfg, v.pv_head, [&](PvRec &pv) {
        if (n < max)
            ports[n++] = pv.port;
    });
    return kOk;
}

// Continues behind the VLAN whose VID the cursor holds, and answers false if that VLAN has been
// deleted since the previous call.
bool VlanListing::resume(const Cursor &cur, Item &it) const
{
    VlanRec *last = lookup_vlan(db_.cfg, int64_t(cur.key));
    if (!last)
        return false;
    it = next(last);
    return true;
}

void VlanListing::fill(Item it, void *element) const
{
    get_vlan_info(db_, *it, *static_cast<tarnfdb_vlaninfo_t *>(element));
}

bool PvListing::resume(const Cursor &cur, Item &it) const
{
    // The VID in the cursor is looked up among this port's memberships, so the listing cannot
    // continue if the port has left that VLAN in the meantime.
    PvRec *last = lookup_pv_by_vlan_in_a_port(db_.cfg, &p_, int(cur.key));
    if (!last)
        return false;
    it = next(last);
    return true;
}

// The name is written for a VID other than 0; the word after the port
// number is left as the caller had it.
void PvListing::fill(Item it, void *element) const
{
    auto &e = *static_cast<tarnfdb_pvlist_t *>(element);
    e.vid = it->vid;
    if (it->vid != 0)
        if (const VlanRec *v = lookup_vlan(db_.cfg, it->vid)) {
            memset(e.name, 0, sizeof e.name);
            memcpy(e.name, v->name, sizeof e.name - 1);
        }
    e.port = uint32_t(it->port);
    e.pv_flag = it->pv_flag;
    e.reserved = 0;
    e.tagtype = it->tagtype;
}

// ---- protocol groups ------------------------------------------------------

Err create_protgroup(Db &db, int group, int &np)
{
    Header &h = db.hdr();
    if (h.nprotgroup >= kProtGroups)
        return TARNFDB_E_GROUPS_FULL;
    if (find_group(h, uint32_t(group)))
        return TARNFDB_E_GROUP_EXISTS;
    touch(h.nprotgroup);
    ProtGroupRec &g = touch(h.protgroup[h.nprotgroup++]);
    g = ProtGroupRec{};
    g.number = uint16_t(group);
    np = create_protgroup_to_NP(db, group);
    return kOk;
}

// The groups after the deleted one close up in their order.
Err delete_protgroup(Db &db, int group, int &np)
{
    Header &h = db.hdr();
    ProtGroupRec *g = find_group(h, uint32_t(group));
    if (!g)
        return TARNFDB_E_NO_GROUP;
    // A group that a port still binds cannot go, since the binding would name a group that no
    // longer exists.
    if (PortT::List::find(db.cfg, h.port_head,
                          [&](const PortRec &p) { return port_binds(p, uint32_t(group)); }))
        return TARNFDB_E_GROUP_IN_USE;
    touch(h.protgroup);
    touch(h.nprotgroup);
    ProtGroupRec *end = h.protgroup + h.nprotgroup;
    // Each later group moves down one slot: deleting 5 from 3, 5, 9 leaves 3, 9 and a cleared
    // third slot. From here on g points at the successor, or at the cleared slot if the last group
    // was deleted.
    for (ProtGroupRec *q = g + 1; q < end; q++)
        q[-1] = *q;
    end[-1] = ProtGroupRec{};
    h.nprotgroup--;
    np = delete_protgroup_to_NP(db, group);
    return kOk;
}

// An EtherType belongs to one group at most.
Err add_prot_to_group(Db &db, int ethertype, int group, int &np)
{
    Header &h = db.hdr();
    if (h.nprotgroup == 0)
        return TARNFDB_E_NO_GROUP;
    const auto type = uint16_t(ethertype);
    // Searches all groups before looking for the requested one, so a type that is already taken is
    // reported as such even when the requested group does not exist.
    for (uint32_t i = 0; i < h.nprotgroup && i < kProtGroups; i++) {
        const ProtGroupRec &g = h.protgroup[i];
        for (uint32_t t = 0; t < g.nprot && t < 8; t++)
            if (g.etype[t] == type)
                return g.number == uint32_t(group) ? TARNFDB_E_TYPE_IN_GROUP
                                                   : TARNFDB_E_TYPE_IN_OTHER_GROUP;
    }
    ProtGroupRec *g = find_group(h, uint32_t(group));
    if (!g)
        return TARNFDB_E_NO_GROUP;
    if (g->nprot >= 8)
        return TARNFDB_E_GROUP_TYPES_FULL;
    touch(*g);
    g->etype[g->nprot++] = type;
    np = add_prot_to_group_to_NP(db, type, group);
    return kOk;
}

// The EtherTypes after the removed one close up in their order.
Err remove_prot_from_group(Db &db, int ethertype, int group, int &np)
{
    ProtGroupRec *g = find_group(db.hdr(), uint32_t(group));
    if (!g)
        return TARNFDB_E_NO_GROUP;
    const auto type = uint16_t(ethertype);
    // Capping the count at eight keeps both the search and the shift inside the array.
    const uint32_t n = g->nprot < 8 ? g->nprot : 8;
    uint32_t at = 0;
    while (at < n && g->etype[at] != type)
        at++;
    if (at == n)
        return TARNFDB_E_TYPE_NOT_IN_GROUP;
    touch(*g);
    // Removing 0x0806 from 0x0800, 0x0806, 0x86DD moves 0x86DD to index 1; index 2 is then cleared
    // and the count drops to 2.
    for (uint32_t t = at + 1; t < n; t++)
        g->etype[t - 1] = g->etype[t];
    g->etype[n - 1] = 0;
    g->nprot = uint16_t(n - 1);
    np = setting(db, npc_mk_remove_prot_from_group(type, group));
    return kOk;
}

void get_protgroup_info(Db &db, tarnfdb_protgroup_table_t &table)
{
    static_assert(sizeof table.group == sizeof db.hdr().protgroup);
    table.count = db.hdr().nprotgroup;
    // Copies the whole table as raw bytes, unused slots included, which is why the two arrays must
    // have the same size. Readers should go by count.
    memcpy(table.group, db.hdr().protgroup, sizeof table.group);
}

// ---- classification ------------------------------------------------------

uint16_t ingress_rules(Db &db, int port, const uint8_t *frame)
{
    PortRec *p = lookup_port(db.cfg, port);
    if (!p || !frame)
        return 0;
    const Header &h = db.hdr();
    // A view into the header, not a copy, limited to the table size in case the stored count is
    // larger.
    const std::span<const ProtGroupRec> groups(h.protgroup, h.nprotgroup < kProtGroups ? h.nprotgroup : kProtGroups);
    return classify_frame(p->part, groups, frame, [&](uint16_t vid) {
        // Tells the classifier whether this port is a member of a given VID, whatever the kind of
        // membership.
        return lookup_pv_by_vlan_in_a_port(db.cfg, p, vid) != nullptr;
    });
}

} // namespace tarn::db
