/*
 * Turns changes of ports, VLANs, streams and queues into calls on the link table and the process
 * registry. Except for the link dependency, which is passed straight on, the link-table functions
 * first derive a kind from the port number and do nothing when it is 0. The registry functions go
 * through one builder per kind of object, so registering and unregistering compose the same name.
 * tarncheck calls these builders too, so a changed name or value here also changes what it
 * expects.
 */
#include "side_parties.h"

#include "linktab.h"
#include "vigil.h"

#include <cstdio>

namespace tarnconfig {

void link_create_port(int port, int npport)
{
    // The port number alone selects the kind: port 50 gives 0 and no call is made, port 5 passes
    // npport on, and port 101 sends 0 whatever npport is.
    if (int kind = linktab_kind(port))
        linktab_create_port(port, kind, kind == 1 ? npport : 0);
}

void link_delete_port(int port)
{
    if (int kind = linktab_kind(port))
        linktab_delete_port(port, kind);
}

void link_enable_port(int port)
{
    if (int kind = linktab_kind(port))
        linktab_enable_port(port, kind);
}

void link_disable_port(int port)
{
    if (int kind = linktab_kind(port))
        linktab_disable_port(port, kind);
}

void link_add_port_vlan(int port, int vid)
{
    if (int kind = linktab_kind(port))
        linktab_add_port_vlan(port, kind, vid);
}

void link_rm_port_vlan(int port, int vid)
{
    if (int kind = linktab_kind(port))
        linktab_rm_port_vlan(port, kind, vid);
}

void link_set_port_linkdepend(int port, int depend, unsigned int portmask)
{
    linktab_set_port_linkdepend(port, depend, portmask);
}

Registration port_registration(int port, int type)
{
    Registration r{"port", {}, type};
    snprintf(r.name, sizeof r.name, "%d", port);
    return r;
}

Registration vlan_registration(const char *vlan_name, int vid)
{
    Registration r{"vlan", {}, vid};
    snprintf(r.name, sizeof r.name, "%s", vlan_name);
    return r;
}

Registration portvlan_registration(int port, const char *vlan_name)
{
    // Kinds without a number of their own carry -1. The checker compares this value with the
    // registered one, so both must come from here. Port 3 and VLAN "v10" give the name "3/v10".
    Registration r{"portvlan", {}, -1};
    snprintf(r.name, sizeof r.name, "%d/%s", port, vlan_name);
    return r;
}

Registration stream_registration(int port, int stream)
{
    Registration r{"stream", {}, -1};
    snprintf(r.name, sizeof r.name, "%d/%d", port, stream);
    return r;
}

Registration queue_registration(int port, int stream, int cls)
{
    Registration r{"queue", {}, -1};
    snprintf(r.name, sizeof r.name, "%d/%d/%d", port, stream, cls);
    return r;
}

namespace {

void tell(const Registration &r) { vigil_register(r.kind, r.name, r.value); }
// Kind and name alone identify a registration here, so the 0 that the unregister calls for ports
// and VLANs give the builder goes nowhere.
void untell(const Registration &r) { vigil_unregister(r.kind, r.name); }

} // namespace

void register_port(int port, int type) { tell(port_registration(port, type)); }
void unregister_port(int port) { untell(port_registration(port, 0)); }
void register_vlan(const char *vlan_name, int vid) { tell(vlan_registration(vlan_name, vid)); }
void unregister_vlan(const char *vlan_name) { untell(vlan_registration(vlan_name, 0)); }
void register_portvlan(int port, const char *vlan_name) { tell(portvlan_registration(port, vlan_name)); }
void unregister_portvlan(int port, const char *vlan_name) { untell(portvlan_registration(port, vlan_name)); }
void register_stream(int port, int stream) { tell(stream_registration(port, stream)); }
void unregister_stream(int port, int stream) { untell(stream_registration(port, stream)); }
void register_queue(int port, int stream, int cls) { tell(queue_registration(port, stream, cls)); }
void unregister_queue(int port, int stream, int cls) { untell(queue_registration(port, stream, cls)); }

} // namespace tarnconfig
