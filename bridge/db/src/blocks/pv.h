// Memberships (pv records) as list items: taking one out of both of its
// lists with the counters that move with it. Used by VLAN membership removal
// and by port deletion, which drops the memberships a port still holds.
#pragma once

#include "blocks/db.h"

namespace tarn::db {

// A membership that is not tagged counts as untagged (protocol-based ones
// too).
inline bool pv_untagged(const PvRec &pv) { return !(pv.pv_flag & 0x01); }

// Unlinks the membership from its VLAN's and its port's lists (and from its
// classify profile's list, when one is bound), uncounts it in both, returns
// it to the VLAN's pool and counts a removed membership in the history.
void drop_membership(Db &db, VlanRec &v, PortRec &p, PvRec *pv);

// Drops every membership the port holds, without NP steps.
void drop_port_memberships(Db &db, PortRec &p);

} // namespace tarn::db
