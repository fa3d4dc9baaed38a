// Exported debug displays: each prints inside both critical sections, so
// that the records and their forwarding entries are seen at one moment.
#include "boundary/boundary.h"
#include "families/display.h"

using namespace tarn::db;

TARN_EXPORT int tarnfdb_display_port_data(int port, uint32_t *err)
{
    return answer(or_general(run(Sections::Both, Np::None, on_port(port, display_port_data))), err);
}

TARN_EXPORT int tarnfdb_display_vlan_data(int vid, uint32_t *err)
{
    return answer(or_general(run(Sections::Both, Np::None, [vid](Db &db) -> Err {
                      VlanRec *v = lookup_vlan(db.cfg, vid);
                      return v ? display_vlan_data(db, *v) : Err(TARNFDB_E_NO_VLAN);
                  })),
                  err);
}
