// The fil table (see fil.h).
#include "blocks/fil.h"

#include <cstring>

namespace tarn::db {

// Moves fil records between the free list and the bucket chains of an fdb table. Both kinds of
// list link through the same next and prev fields, so a record must leave one before it joins
// another.
void init_fdb(FdbTable &t, uint32_t fid, uint32_t kind)
{
    touch(t);
    t.fid = fid;
    t.kind = kind;
    t.nfil = t.nfil_d = t.nfil_usr = t.nfil_sys = 0;
    t.learnlimit = 0;
    for (auto &b : t.bucket)
        b = NIL;
}

FilRec *alloc_fil(Db &db)
{
    FilRec *f = FilList::pop_head(db.fdb, db.hdr().fil_free);
    if (f) {
        touch(*f);
        f->next = f->prev = NIL;
    }
    return f;
}

void free_fil(Db &db, FilRec *f) { FilList::push_head(db.fdb, db.hdr().fil_free, f); }

void hAdd_fil_by_mac(Db &db, FdbTable &t, FilRec *f)
{
    FilList::push_head(db.fdb, t.bucket[mac_bucket(f->mac)], f);
}

void hAdd_fil_by_mac_tail(Db &db, FdbTable &t, FilRec *f)
{
    FilList::push_tail(db.fdb, t.bucket[mac_bucket(f->mac)], f);
}

// The bucket is worked out again from f->mac, so the address must stay unchanged while the record
// is chained.
void hRem_fil_by_mac(Db &db, FdbTable &t, FilRec *f)
{
    FilList::unlink(db.fdb, t.bucket[mac_bucket(f->mac)], f);
}

FilRec *lookup_fil_by_mac(Db &db, FdbTable &t, const uint8_t *mac)
{
    return FilList::find(db.fdb, t.bucket[mac_bucket(mac)],
                         [&](const FilRec &f) { return memcmp(f.mac, mac, 6) == 0; });
}

} // namespace tarn::db
