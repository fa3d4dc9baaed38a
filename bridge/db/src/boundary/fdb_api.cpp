// Exported forwarding-entry operations. They write the error word on
// success too (0).
#include "blocks/listing.h"
#include "boundary/boundary.h"
#include "families/fdb.h"

using namespace tarn::db;

TARN_EXPORT int tarnfdb_create_lfil(int port, const uint8_t *mac, uint32_t fil_flag,
                                    uint32_t fil_permit, uint32_t *err)
{
    if (!mac)
        return answer(TARNFDB_E_GENERAL, err, ErrWord::Always);
    return answer(or_general(run(Sections::Both, Np::Needed,
                                 on_port(port, [&](Db &db, PortRec &p) {
                                     return add_fdbentry_local(db, p, mac, fil_flag, fil_permit);
                                 }))),
                  err, ErrWord::Always);
}

TARN_EXPORT int tarnfdb_delete_lfil(int port, const uint8_t *mac, uint32_t fil_permit,
                                    uint32_t *err)
{
    if (!mac)
        return answer(TARNFDB_E_GENERAL, err, ErrWord::Always);
    return answer(or_general(run(Sections::Both, Np::Needed,
                                 on_port(port, [&](Db &db, PortRec &p) {
                                     return rem_fdbentry(db, kFilLocal, p.fdb, mac, fil_permit);
                                 }))),
                  err, ErrWord::Always);
}

TARN_EXPORT int tarnfdb_get_all_lfil(int port, tarnfdb_filcursor_t *cur, tarnfdb_ropebuf_t *rb)
{
    if (!listing_usable(cur, rb, sizeof(tarnfdb_filinfo_t)))
        return -1;
    return run(Sections::Both, Np::None, [&](Db &db) {
               PortRec *p = lookup_port(db.cfg, port);
               if (!p)
                   return -1;
               FilListing src(db, p->fdb, kFilLocal, false);
               return list_into(src, *cur, *rb);
           }).value_or(-1);
}
