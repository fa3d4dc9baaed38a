// The fdb family: forwarding entries of ports (local) and VLANs (dynamic,
// static), their counters, single and bulk deletion, and the NP steps of the
// entries. Uses building blocks only.
#pragma once

#include <cstdint>

#include "blocks/err.h"
#include "blocks/fil.h"

namespace tarn::db {

// Entry types to delete or clear; kAnyType matches every type.
inline constexpr uint32_t kAnyType = 0;

// What a new entry holds besides its table.
struct FilFields {
    const uint8_t *mac;
    uint32_t port;
    uint32_t fil_flag;
    uint32_t fil_type;
    uint32_t fil_permit;
    uint32_t last_validate;
    uint32_t stamp;
};

// Fills a record taken from the free list, adds it to the NP and, when the
// NP took it, links it at the head (learned entries) or the tail of its
// bucket and counts it. False, with the record back on the free list, when
// the NP refused it.
bool place_fdbentry(Db &db, FdbTable &t, FilRec *f, const FilFields &e, bool at_head);

// Creates a local entry in a port's table (codes 2001, 2002).
Err add_fdbentry_local(Db &db, PortRec &port, const uint8_t *mac, uint32_t fil_flag,
                       uint32_t fil_permit);
// Creates a static entry in a VLAN's table; a learned entry for the address
// gives way (codes 102 without the discard flag, 2001, 2002).
Err create_sfil(Db &db, VlanRec &v, const uint8_t *mac, int port, uint32_t fil_flag,
                uint32_t fil_permit);
Err set_fdb_userarea(Db &db, uint32_t limit);
// Removes the learned entries of every VLAN that holds entries.
void clear_fdb_all(Db &db);
// Deletes one entry found by address (codes 105, 2101, 2102).
Err rem_fdbentry(Db &db, uint32_t type, FdbTable &t, const uint8_t *mac, uint32_t fil_permit);
// Deletes one known entry: NP removal (result ignored), unlink, uncount, free.
void rem_fdbentry_at(Db &db, FdbTable &t, FilRec *f);
// Removes every entry of `type` of a table, 40 NP removals joined at a time.
void clear_fdb(Db &db, FdbTable &t, uint32_t type);
// Deletes a port's dynamic (or static) entries in every VLAN.
void delete_dfil_select_port(Db &db, int port);
void delete_sfil_select_port(Db &db, int port);

int add_fil_to_NP(Db &db, const FdbTable &t, const FilRec &f);
int rem_fil_from_NP(Db &db, const FdbTable &t, const uint8_t *mac);
int rem_fil_from_NP(Db &db, uint16_t fid, const uint8_t *mac);
// Asks the NP for the entry: 0 with the reply words in `out` when it holds
// it, -1 when it does not or the query failed.
int search_fil_to_NP(Db &db, const FdbTable &t, const uint8_t *mac, uint32_t out[6]);

// The listing of one table's entries of one type (see blocks/listing.h):
// the cursor holds the MAC address of the last element, and a later call
// goes on after that entry in its bucket.
class FilListing {
public:
    using Cursor = tarnfdb_filcursor_t;
    struct Item {
        uint32_t bucket = 0;
        FilRec *f = nullptr;
    };
    static constexpr bool kEmptyFails = false;

    // `vlan_table`: the element carries the entry's port.
    FilListing(Db &db, FdbTable &t, uint32_t type, bool vlan_table);
    uint32_t total() const { return t_.nfil; }
    Item first() const;
    bool resume(const Cursor &cur, Item &it) const;
    bool end(const Item &it) const { return it.f == nullptr; }
    Item next(const Item &it) const;
    bool listed(const Item &it) const { return it.f->fil_type == type_; }
    void fill(const Item &it, void *element) const;
    void remember(const Item &it, Cursor &cur) const;

private:
    Item settle(Item it) const; // on the first entry from `it` on
    Db &db_;
    FdbTable &t_;
    uint32_t type_;
    bool vlan_table_;
    uint32_t now_;
};

} // namespace tarn::db
