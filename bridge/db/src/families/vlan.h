// The vlan family: VLANs, port-VLAN memberships, the VLAN flags, the
// protocol-group table, information and listings, and the classification of
// a received frame. Uses the building blocks and, below it, the port and fdb
// families.
//
// Operations on an existing VLAN or port take its record; the C boundary
// looks it up (103 or 102 when there is none). Protocol-group operations
// report their NP step's outcome through `np` (0 or -1), since it is their
// result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/db.h"
#include "blocks/err.h"
#include "tarnfdb.h"

namespace tarn::db {

// Records handed to callers.
static_assert(offsetof(tarnfdb_vlaninfo_t, vlan_flag) == 32);
static_assert(offsetof(tarnfdb_vlaninfo_t, nfil) == 52);
static_assert(offsetof(tarnfdb_vlaninfo_t, member) == 56);
static_assert(sizeof(tarnfdb_vlanmember_t) == 16);
static_assert(offsetof(tarnfdb_vlaninfo_t, pvid_port) == 184);
static_assert(sizeof(tarnfdb_vlaninfo_t) == 216);
static_assert(offsetof(tarnfdb_pvlist_t, name) == 4);
static_assert(offsetof(tarnfdb_pvlist_t, port) == 36);
static_assert(offsetof(tarnfdb_pvlist_t, pv_flag) == 44);
static_assert(offsetof(tarnfdb_pvlist_t, tagtype) == 46);
static_assert(sizeof(tarnfdb_pvlist_t) == 48);
static_assert(sizeof(tarnfdb_protgroup_t) == 20);
static_assert(sizeof(tarnfdb_protgroup_table_t) == 164);

// *vid: a VID, or negative for the lowest free one; receives the VID.
Err create_vlan(Db &db, const char *name, int &vid);
Err delete_vlan(Db &db, VlanRec &v);
Err add_port_to_vlan(Db &db, VlanRec &v, PortRec &p, int tag, int tagtype, int protocol, int group);
Err rem_port_from_vlan(Db &db, VlanRec &v, PortRec &p);

// The flag (TARNFDB_VF_*) of the VLAN `vid`, or of every VLAN for 0.
Err set_vlan_flag(Db &db, int vid, uint16_t flag, bool on);
Err set_vlan_learninglimit(Db &db, int vid, uint32_t limit);

void get_vlan_info(Db &db, const VlanRec &v, tarnfdb_vlaninfo_t &info);
// Copies up to `max` VIDs of the port's memberships, or port numbers of the
// VLAN's members, in ascending order; 1701 without any.
Err vids_of_port(Db &db, const PortRec &p, int max, int *vids);
Err ports_of_vlan(Db &db, const VlanRec &v, int max, int *ports);

Err create_protgroup(Db &db, int group, int &np);
Err delete_protgroup(Db &db, int group, int &np);
Err add_prot_to_group(Db &db, int ethertype, int group, int &np);
Err remove_prot_from_group(Db &db, int ethertype, int group, int &np);
void get_protgroup_info(Db &db, tarnfdb_protgroup_table_t &table);

// The VID a frame received on the port belongs to (its first 16 bytes), 0
// for none or for no such port (see blocks/ingress.h).
uint16_t ingress_rules(Db &db, int port, const uint8_t *frame);

// What the VLAN family's listings share (see blocks/listing.h): records
// along one list in use, each listed, the cursor holding the VID of the last
// element; nothing to list at all is an error.
template <class Rec, uint32_t Rec::*Next>
class VidListing {
public:
    using Cursor = tarnfdb_cursor_t;
    using Item = Rec *;
    static constexpr bool kEmptyFails = true;

    explicit VidListing(Db &db) : db_(db) {}
    bool end(Item it) const { return it == nullptr; }
    Item next(Item it) const { return at(it->*Next); }
    bool listed(Item) const { return true; }
    void remember(Item it, Cursor &cur) const { cur.key = it->vid; }

protected:
    Item at(uint32_t off) const { return off == NIL ? nullptr : reinterpret_cast<Item>(db_.cfg + off); }
    Db &db_;
};

// The VLANs in ascending VID.
class VlanListing : public VidListing<VlanRec, &VlanRec::next> {
public:
    using VidListing::VidListing;
    uint32_t total() const { return db_.hdr().nvlan; }
    Item first() const { return at(db_.hdr().vlan_head); }
    bool resume(const Cursor &cur, Item &it) const;
    void fill(Item it, void *element) const;
};

// A port's memberships in ascending VID.
class PvListing : public VidListing<PvRec, &PvRec::port_next> {
public:
    PvListing(Db &db, PortRec &p) : VidListing(db), p_(p) {}
    uint32_t total() const { return p_.npv; }
    Item first() const { return at(p_.pv_head); }
    bool resume(const Cursor &cur, Item &it) const;
    void fill(Item it, void *element) const;

private:
    PortRec &p_;
};

// The NP steps of the operations, each 0 or -1.
int create_vlan_to_NP(Db &db, const VlanRec &v);
int delete_vlan_to_NP(Db &db, int vid);
int add_port_to_vlan_to_NP(Db &db, int vid, int port, int tag, int tagtype, int protocol, int group);
int rem_port_from_vlan_to_NP(Db &db, int vid, int port);
int rem_np_port_from_vlan_to_NP(Db &db, int vid, int npport);
int set_vlan_flag_to_NP(Db &db, int vid, uint32_t value, uint32_t keep);
int create_protgroup_to_NP(Db &db, int group);
int delete_protgroup_to_NP(Db &db, int group);
int add_prot_to_group_to_NP(Db &db, int ethertype, int group);

} // namespace tarn::db
