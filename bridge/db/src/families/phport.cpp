// The phport family (see phport.h).
#include "families/phport.h"

#include "blocks/np.h"
#include "tarnfdb.h"

namespace tarn::db {

// Sets and reports the physical ports' shaping and hands out their in-use marks. The port family
// asks phport_for_ether first and sets the mark itself once nothing can refuse any more.
int set_ph_shaping_to_NP(Db &db, const PhportRec &ph)
{
    return np_exchange(db.np, npc_mk_set_ph_shaping(ph.number, ph.rate, ph.burst), kNpSetting);
}

Err phport_for_ether(Db &db, int number, PhportRec *&out)
{
    out = lookup_phport(db.cfg, number);
    if (!out)
        return TARNFDB_E_PHPORT_MISSING;
    if (out->inuse)
        return TARNFDB_E_PHPORT_USED;
    return kOk;
}

void mark_phport(Db &db, int number, bool inuse)
{
    if (PhportRec *ph = lookup_phport(db.cfg, number))
        touch(ph->inuse) = inuse ? 1 : 0;
}

Err set_ph_shaping(Db &db, int number, uint32_t rate, uint32_t burst)
{
    PhportRec *ph = lookup_phport(db.cfg, number);
    if (!ph)
        return TARNFDB_E_NO_PHPORT;
    // Stored before sending, so that NpRepair can send the same rate and burst again when the NP
    // missed them; the step's outcome is dropped.
    touch(ph->rate) = rate;
    touch(ph->burst) = burst;
    (void)set_ph_shaping_to_NP(db, *ph);
    return kOk;
}

Err get_phinfo(Db &db, int number, uint32_t out[3])
{
    PhportRec *ph = lookup_phport(db.cfg, number);
    if (!ph)
        return TARNFDB_E_NO_PHPORT;
    out[0] = ph->number;
    out[1] = ph->rate;
    out[2] = ph->burst;
    return kOk;
}

} // namespace tarn::db
