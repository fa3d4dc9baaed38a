// The debug displays: a port's or a VLAN's records, with their forwarding
// entries, as plain text on standard output for developers. Read records
// only.
#pragma once

#include "blocks/db.h"
#include "blocks/err.h"

namespace tarn::db {

// The port's settings, memberships, streams and local entries.
Err display_port_data(Db &db, PortRec &p);
// The VLAN's settings, memberships, counters and entries.
Err display_vlan_data(Db &db, VlanRec &v);

} // namespace tarn::db
