/* Stand-ins for the VLAN, membership and protocol-group operations. */
#include "eventpost.h"
#include "fakes.h"
#include "tarnfdb.h"

using fakes::db_result;
using fakes::ints;
using fakes::record;

extern "C" {

/* Knows the names of fakes::vlan_ids; any other name answers 103. */
int tarnfdb_get_vid(const char *name, int *vid, uint32_t *err)
{
    // A nonzero code from record settles the result before the name counts, so a scripted failure
    // wins even for a known name.
    uint32_t code = record("tarnfdb_get_vid", name);
    auto it = fakes::vlan_ids.find(name);
    // The order matters for the next assignment: a missing name has always turned code nonzero by
    // then, so the end iterator is never dereferenced and the caller gets 0.
    if (!code && it == fakes::vlan_ids.end())
        code = TARNFDB_E_NO_VLAN;
    *vid = code ? 0 : it->second;
    return db_result(code, err);
}

/* A VLAN created with -1 gets VID 7. */
int tarnfdb_create_vlan(const char *name, int *vid, uint32_t *err)
{
    // The id is noted before it is replaced, so the record shows what was asked: creating "blue"
    // without an id logs "blue,-1" although the caller receives 7.
    uint32_t code = record("tarnfdb_create_vlan", std::string(name) + "," + std::to_string(*vid));
    // An id given by the caller stays as it is, and on failure *vid is left untouched.
    if (!code && *vid < 0)
        *vid = 7;
    return db_result(code, err);
}

int tarnfdb_delete_vlan(int vid, uint32_t *err)
{
    return db_result(record("tarnfdb_delete_vlan", ints({vid})), err);
}

int tarnfdb_add_port_to_vlan(int vid, int port, int tag, int tagtype, int protocol, int group, uint32_t *err)
{
    // The six numbers are noted in parameter order, so a swapped tagtype or group in the caller
    // shows up in the record.
    return db_result(record("tarnfdb_add_port_to_vlan", ints({vid, port, tag, tagtype, protocol, group})), err);
}

int tarnfdb_rem_port_from_vlan(int vid, int port, uint32_t *err)
{
    return db_result(record("tarnfdb_rem_port_from_vlan", ints({vid, port})), err);
}

int tarnfdb_set_vlan_sld(int vid, int on, uint32_t *err)
{
    return db_result(record("tarnfdb_set_vlan_sld", ints({vid, on})), err);
}

int tarnfdb_set_vlan_learninglimit(int vid, uint32_t limit, uint32_t *err)
{
    return db_result(record("tarnfdb_set_vlan_learninglimit", ints({vid, limit})), err);
}

int tarnfdb_set_vlan_ignore_fdb(int vid, int on, uint32_t *err)
{
    return db_result(record("tarnfdb_set_vlan_ignore_fdb", ints({vid, on})), err);
}

int tarnfdb_set_vlan_learning_off(int vid, int on, uint32_t *err)
{
    // The recorded switch means "off": cmd_set_vlan_learning inverts its word, so "learning on"
    // arrives here as 0.
    return db_result(record("tarnfdb_set_vlan_learning_off", ints({vid, on})), err);
}

int tarnfdb_create_protgroup(int group, uint32_t *err)
{
    return db_result(record("tarnfdb_create_protgroup", ints({group})), err);
}

int tarnfdb_delete_protgroup(int group, uint32_t *err)
{
    return db_result(record("tarnfdb_delete_protgroup", ints({group})), err);
}

int tarnfdb_add_prot_to_group(int ethertype, int group, uint32_t *err)
{
    return db_result(record("tarnfdb_add_prot_to_group", ints({ethertype, group})), err);
}

int tarnfdb_remove_prot_from_group(int ethertype, int group, uint32_t *err)
{
    return db_result(record("tarnfdb_remove_prot_from_group", ints({ethertype, group})), err);
}

int libev_PortVlan_Status(int flags, int port, const char *vlan_name, int code)
{
    // Joined by hand because a string sits among the numbers: port 3 joining "blue" gives
    // "0,3,blue,1".
    record("libev_PortVlan_Status", std::to_string(flags) + "," + std::to_string(port) + "," + vlan_name + "," +
                                        std::to_string(code));
    // The result is fixed and nonzero; cmd_add_port and cmd_remove_port discard it and still
    // answer ok.
    return -3;
}

} // extern "C"
