/* Stand-ins for the forwarding-entry operations. */
#include "fakes.h"
#include "tarnfdb.h"

#include <cstdio>

using fakes::db_result;
using fakes::ints;
using fakes::record;

namespace {

// Prints the six octets as lower-case hex pairs joined by colons, so the recorded call text does
// not depend on the letter case a caller typed.
std::string mac_text(const uint8_t *mac)
{
    // Six two-digit pairs, five colons and the terminating NUL make 18.
    char m[18];
    snprintf(m, sizeof m, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return m;
}

} // namespace

extern "C" {

// Records its arguments as one comma-joined string, then hands the outcome of record() and the
// caller's err to db_result(), which supplies the return value.
int tarnfdb_create_sfil(int vid, const uint8_t *mac, int port, uint32_t fil_flag, uint32_t fil_permit,
                        uint32_t *err)
{
    return db_result(record("tarnfdb_create_sfil", std::to_string(vid) + "," + mac_text(mac) + "," +
                                                       ints({port, fil_flag, fil_permit})),
                     err);
}

int tarnfdb_delete_sfil(int vid, const uint8_t *mac, uint32_t fil_permit, uint32_t *err)
{
    return db_result(
        record("tarnfdb_delete_sfil", std::to_string(vid) + "," + mac_text(mac) + "," + ints({fil_permit})),
        err);
}

int tarnfdb_delete_lfil(int port, const uint8_t *mac, uint32_t fil_permit, uint32_t *err)
{
    return db_result(
        record("tarnfdb_delete_lfil", std::to_string(port) + "," + mac_text(mac) + "," + ints({fil_permit})),
        err);
}

int tarnfdb_clear_fdb(void)
{
    // The outcome of record() is dropped, so the caller gets 0 even when a failure is scripted.
    record("tarnfdb_clear_fdb", "");
    return 0;
}

/* A scripted failure makes the result -1. */
int tarnfdb_clear_fdb_vlan(int vid)
{
    return record("tarnfdb_clear_fdb_vlan", ints({vid})) ? -1 : 0;
}
}
