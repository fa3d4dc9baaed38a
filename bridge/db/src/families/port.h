// The port family: bridge ports, their parameters, policing, CoS map,
// enabling, the loop breaker, link frames, information and listing.
// Uses the building blocks and, below it, the phport and fdb families.
//
// Operations on an existing port take its record; the C boundary looks it
// up (102 when there is none).
#pragma once

#include <cstdint>

#include "blocks/db.h"
#include "blocks/err.h"
#include "tarnfdb.h"

namespace tarn::db {

Err create_port(Db &db, int port, int phport, int type);
Err delete_port(Db &db, PortRec &p);
Err set_param_to_port(Db &db, PortRec &p, const tarnfdb_portpart_t &param, uint32_t aging,
                      uint32_t sldbreaker, uint32_t what, uint32_t modemask);
Err set_port_class_policing(Db &db, PortRec &p, int cls, uint32_t rate, uint32_t burst,
                            int color);
Err set_port_cosmap(Db &db, PortRec &p, uint32_t mask, const uint32_t *map);
Err set_port_bandwidth_calc_mode(Db &db, PortRec &p, uint32_t mode);
Err set_port_link_frames(Db &db, PortRec &p, int frame, int mode);
Err set_default_class(Db &db, PortRec &p, uint32_t spno, uint32_t pri, uint32_t color);
Err enable_port(Db &db, PortRec &p);
Err disable_port(Db &db, PortRec &p);
Err recover_port_sldbkr(Db &db, PortRec &p);
Err notify_portstate(Db &db, PortRec &p, int state, int flush);
Err get_portinfo(Db &db, PortRec &p, tarnfdb_portinfo_t &info);
Err get_port_vid(Db &db, PortRec &p, unsigned int &vid);
Err set_uplink_flag(PortRec &p, int flag);
Err check_stream_in_port(Db &db, PortRec &p);
Err set_link_mode(PortRec &p, int mode);
Err set_link_depend(PortRec &p, int depend, uint32_t list);

// The NP steps of the operations, each 0 or -1. Creation sends every
// parameter of the port at once, and on a port the NP holds sets them anew.
int create_port_to_NP(Db &db, const PortRec &p);
int set_port_tagType_to_NP(Db &db, const PortRec &p);
int set_port_pvid_to_NP(Db &db, const PortRec &p);
int set_port_flag_to_NP(Db &db, const PortRec &p, uint32_t changed);
int delete_port_to_NP(Db &db, int port);
int delete_np_port_to_NP(Db &db, int npport);
int enable_port_to_NP(Db &db, int port);
int disable_port_to_NP(Db &db, int port);
int set_port_class_policing_to_NP(Db &db, int port, int cls, const tarnfdb_policing_t &pol);
int set_cosmap_in_port_to_NP(Db &db, const PortRec &p);
int set_bandwidth_calc_mode_in_port_to_NP(Db &db, const PortRec &p);
int set_default_class_in_port_to_NP(Db &db, const PortRec &p);

// Clears the run bits of a disabled or blocked port, drops its learned
// entries when learning went off, and tells the NP when the bits changed.
void port_update_npflag(Db &db, PortRec &p);
// Blocks a port whose loop breaker is on and which is not blocked yet.
void block_port_sldbkr(Db &db, PortRec &p);

// The port listing (see blocks/listing.h): ports in ascending number, the
// cursor holding the number of the last element; no port at all is an error.
class PortListing {
public:
    using Cursor = tarnfdb_cursor_t;
    using Item = PortRec *;
    static constexpr bool kEmptyFails = true;

    explicit PortListing(Db &db) : db_(db) {}
    uint32_t total() const { return db_.hdr().nport; }
    Item first() const;
    bool resume(const Cursor &cur, Item &it) const;
    bool end(Item it) const { return it == nullptr; }
    Item next(Item it) const;
    bool listed(Item) const { return true; }
    void fill(Item it, void *element) const;
    void remember(Item it, Cursor &cur) const { cur.key = uint32_t(it->port_id); }

private:
    Db &db_;
};

} // namespace tarn::db
