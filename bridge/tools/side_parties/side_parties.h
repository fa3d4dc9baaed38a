/*
 * The side parties tarnconfig tells after the database accepted a change: the
 * port link table and the process registry. Their results are ignored; a
 * missing side party never undoes or fails a change. (Events go straight to
 * libeventpost's libev_* calls, always with flags 0.) tarncheck derives from
 * the same rules what each of them should hold.
 */
#pragma once

#include <cstddef>

#include "tarnfdb.h"

namespace tarnconfig {

/* Link-table kind of a bridge port: its port range (1 for ports 1-10, 2 for
 * ports 101-164, 0 for any other number: no link-table call is made). */
inline int linktab_kind(int port) { return tarnfdb_port_range(port); }

/* Link-table calls with the kind rule applied. */
void link_create_port(int port, int npport); /* npport only for kind 1, else 0 */
void link_delete_port(int port);
void link_enable_port(int port);
void link_disable_port(int port);
void link_add_port_vlan(int port, int vid);
void link_rm_port_vlan(int port, int vid);
void link_set_port_linkdepend(int port, int depend, unsigned int portmask);

/* Room for a registry name: "<port>/<VLAN name>" or three numbers. Longer
 * names are cut, never written past the end. */
constexpr size_t kRegistryNameMax = 16 + 32 + 1;

/* One registration: the kind and name of an object and its value. */
struct Registration {
    const char *kind;
    char name[kRegistryNameMax];
    int value;
};

/* The kinds of object tarnconfig registers, in the order of the builders. */
inline constexpr const char *kRegistryKinds[] = {"port", "vlan", "portvlan", "stream", "queue"};

/* The registration of each kind of object. */
Registration port_registration(int port, int type);
Registration vlan_registration(const char *vlan_name, int vid);
Registration portvlan_registration(int port, const char *vlan_name);
Registration stream_registration(int port, int stream);
Registration queue_registration(int port, int stream, int cls);

/* Registry calls with the names of each kind of object. */
void register_port(int port, int type);
void unregister_port(int port);
void register_vlan(const char *name, int vid);
void unregister_vlan(const char *name);
void register_portvlan(int port, const char *vlan_name);
void unregister_portvlan(int port, const char *vlan_name);
void register_stream(int port, int stream);
void unregister_stream(int port, int stream);
void register_queue(int port, int stream, int cls);
void unregister_queue(int port, int stream, int cls);

} // namespace tarnconfig
