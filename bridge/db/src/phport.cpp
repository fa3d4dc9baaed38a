// Physical ports: shaping and information.
#include "db.h"

using namespace tarn::db;

namespace {

int set_ph_shaping_to_NP(Db &db, const PhportRec &ph)
{
    // np_send frees the command and returns -1 when there is no NP handle or when both attempts
    // fail.
    return np_send(db.np, npc_mk_set_ph_shaping(ph.number, ph.rate, ph.burst));
}

} // namespace

TARN_EXPORT int tarnfdb_set_ph_shaping(int phport, uint32_t rate, uint32_t burst, uint32_t *err)
{
    return finish(with_own_descriptor(Sections::Config, true,
                                      [&](Db &db) -> uint32_t {
                                          PhportRec *ph = lookup_phport(db.cfg, phport);
                                          if (!ph)
                                              return TARNFDB_E_NO_PHPORT;
                                          // The record is changed first because the NP step sends
                                          // rate and burst from it. The step's result is not
                                          // passed on: the call still succeeds, and the record
                                          // keeps the new values when the NP did not take them.
                                          ph->rate = rate;
                                          ph->burst = burst;
                                          set_ph_shaping_to_NP(db, *ph);
                                          return 0;
                                      }),
                  err);
}

TARN_EXPORT int tarnfdb_get_phinfo(int phport, uint32_t *out, uint32_t *err)
{
    // Checked before the database is opened, so a null buffer is reported even for an unknown
    // physical port.
    if (!out)
        return finish(TARNFDB_E_GENERAL, err);
    return finish(with_own_descriptor(Sections::Config, false,
                                      [&](Db &db) -> uint32_t {
                                          PhportRec *ph = lookup_phport(db.cfg, phport);
                                          if (!ph)
                                              return TARNFDB_E_NO_PHPORT;
                                          // The caller's array must have room for three values, in
                                          // the order number, rate, burst.
                                          out[0] = ph->number;
                                          out[1] = ph->rate;
                                          out[2] = ph->burst;
                                          return 0;
                                      }),
                  err);
}
