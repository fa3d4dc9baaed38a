// Forwarding entries: fil records, fdb tables and their MAC hash chains.
#pragma once

#include <cstdint>

#include "db.h"

namespace tarn::db {

// Bucket of a MAC address: the sum of its six bytes, AND 0xFF.
inline uint32_t mac_bucket(const uint8_t *mac)
{
    uint32_t s = 0;
    for (int i = 0; i < 6; i++)
        s += mac[i];
    return s & 0xFF;
}

// Empties a table: FID, kind, zero counters and learnlimit, empty buckets.
void init_fdb(FdbTable &t, uint32_t fid, uint32_t kind);

FilRec *alloc_fil(Db &db);
void free_fil(Db &db, FilRec *f);

void hAdd_fil_by_mac(Db &db, FdbTable &t, FilRec *f);       // head of its bucket
void hAdd_fil_by_mac_tail(Db &db, FdbTable &t, FilRec *f);  // tail of its bucket
void hRem_fil_by_mac(Db &db, FdbTable &t, FilRec *f);
FilRec *lookup_fil_by_mac(Db &db, FdbTable &t, const uint8_t *mac);

// Entry types to delete or clear; kAnyType matches every type.
inline constexpr uint32_t kAnyType = 0;

// Creates a local entry in a port's table (codes 2001, 2002).
uint32_t add_fdbentry_local(Db &db, PortRec &port, const uint8_t *mac, uint32_t fil_flag,
                            uint32_t fil_permit);
// Deletes one entry found by address (codes 105, 2101, 2102).
uint32_t rem_fdbentry(Db &db, uint32_t type, FdbTable &t, const uint8_t *mac,
                      uint32_t fil_permit);
// Deletes one known entry: NP removal (result ignored), unlink, uncount, free.
void rem_fdbentry_at(Db &db, FdbTable &t, FilRec *f);
// Removes every entry of `type` of a table, 40 NP removals joined at a time.
void clear_fdb(Db &db, FdbTable &t, uint32_t type);
// Deletes a port's dynamic (or static) entries in every VLAN.
void delete_dfil_select_port(Db &db, int port);
void delete_sfil_select_port(Db &db, int port);

int add_fil_to_NP(Db &db, const FdbTable &t, const FilRec &f);
int rem_fil_from_NP(Db &db, const FdbTable &t, const uint8_t *mac);

} // namespace tarn::db
