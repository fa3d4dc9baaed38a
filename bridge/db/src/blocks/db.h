// The database as one operation sees it: both attached segments and the NP
// handle, with the offset arithmetic every family uses.
#pragma once

#include <cstdint>

#include "blocks/tables.h"
#include "npc.h"

namespace tarn::db {

using FilList = OffList<FilRec, &FilRec::next, &FilRec::prev>;

struct Db {
    uint8_t *cfg;     // the configuration segment
    uint8_t *fdb;     // the FDB segment
    npc_handle_t *np; // null for operations that send no NP command
    uint8_t *jnl = nullptr; // the undo journal's segment, null when none

    Header &hdr() const { return header(cfg); }
    // The sizes of the two segments, from the capacities in the header.
    uint64_t cfg_bytes() const { return config_bytes(hdr().cap_port, hdr().cap_vlan, hdr().cap_fil); }
    uint64_t fdb_bytes() const { return uint64_t(hdr().cap_fil) * sizeof(FilRec); }
    uint32_t off(const void *p) const
    {
        return static_cast<uint32_t>(static_cast<const uint8_t *>(p) - cfg);
    }
    FilRec *fil(uint32_t off) const { return FilList::at(fdb, off); }
    uint32_t fil_off(const FilRec *f) const { return FilList::off(fdb, f); }
};

} // namespace tarn::db
