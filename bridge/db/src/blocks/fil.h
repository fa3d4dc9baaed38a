// The fil table: forwarding-entry records in the FDB segment, their free
// list, the fdb tables of ports and VLANs, and the MAC hash chains of a
// table's buckets.
#pragma once

#include <cstdint>

#include "blocks/db.h"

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

} // namespace tarn::db
