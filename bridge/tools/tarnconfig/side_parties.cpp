/*
 * Passes changes to ports, VLANs, streams and queues on to linktab and to the vigil registry. Most
 * link functions first ask linktab for the port's kind and do nothing when it is 0; the link
 * dependency is passed on without that question. The registry functions name an object by text
 * built from its numbers or VLAN name, and the unregister side must build the same text to reach
 * the same entry. Nothing is returned, so a caller does not learn of a failure.
 */
#include "side_parties.h"

#include "answer.h"
#include "linktab.h"
#include "vigil.h"

#include <cstdio>

namespace tarnconfig {

namespace {

/* Room for a registry name: "<port>/<VLAN name>" or three numbers. Longer
 * names are cut, never written past the end. */
constexpr size_t kNameMax = 16 + kVlanNameMax + 1;

} // namespace

void link_create_port(int port, int npport)
{
    // npport is passed on for kind 1; another nonzero kind gets 0 in its place.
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

void register_port(int port, int type)
{
    char name[kNameMax];
    snprintf(name, sizeof name, "%d", port);
    vigil_register("port", name, type);
}

void unregister_port(int port)
{
    char name[kNameMax];
    snprintf(name, sizeof name, "%d", port);
    vigil_unregister("port", name);
}

void register_vlan(const char *vlan_name, int vid)
{
    // The VLAN name is used directly, without a buffer, so it is not cut here.
    vigil_register("vlan", vlan_name, vid);
}

void unregister_vlan(const char *vlan_name)
{
    vigil_unregister("vlan", vlan_name);
}

// Port 3 in VLAN office is entered as 3/office. An overlong name is cut in the same way when
// unregistering, so both calls still use the same text.
void register_portvlan(int port, const char *vlan_name)
{
    char name[kNameMax];
    snprintf(name, sizeof name, "%d/%s", port, vlan_name);
    vigil_register("portvlan", name, -1);
}

void unregister_portvlan(int port, const char *vlan_name)
{
    char name[kNameMax];
    snprintf(name, sizeof name, "%d/%s", port, vlan_name);
    vigil_unregister("portvlan", name);
}

void register_stream(int port, int stream)
{
    char name[kNameMax];
    snprintf(name, sizeof name, "%d/%d", port, stream);
    vigil_register("stream", name, -1);
}

void unregister_stream(int port, int stream)
{
    char name[kNameMax];
    snprintf(name, sizeof name, "%d/%d", port, stream);
    vigil_unregister("stream", name);
}

// Class 5 of stream 3 on port 1 is entered as 1/3/5. The value -1 is given for port VLANs, streams
// and queues, while ports and VLANs carry their type or id.
void register_queue(int port, int stream, int cls)
{
    char name[kNameMax];
    snprintf(name, sizeof name, "%d/%d/%d", port, stream, cls);
    vigil_register("queue", name, -1);
}

void unregister_queue(int port, int stream, int cls)
{
    char name[kNameMax];
    snprintf(name, sizeof name, "%d/%d/%d", port, stream, cls);
    vigil_unregister("queue", name);
}

} // namespace tarnconfig
