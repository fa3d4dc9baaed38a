// Exported phport operations.
#include "boundary/boundary.h"
#include "families/phport.h"

using namespace tarn::db;

TARN_EXPORT int tarnfdb_set_ph_shaping(int phport, uint32_t rate, uint32_t burst, uint32_t *err)
{
    return answer(or_general(run(Sections::Config, Np::Needed, [&](Db &db) {
                      return set_ph_shaping(db, phport, rate, burst);
                  })),
                  err);
}

TARN_EXPORT int tarnfdb_get_phinfo(int phport, uint32_t *out, uint32_t *err)
{
    // Checked ahead of run() because the body writes through out; a null pointer is answered with
    // the general code and no section is entered.
    if (!out)
        return answer(TARNFDB_E_GENERAL, err);
    // Np::None, as this is a query; the shaping setter above asks for the NP.
    return answer(or_general(run(Sections::Config, Np::None,
                                 [&](Db &db) { return get_phinfo(db, phport, out); })),
                  err);
}
