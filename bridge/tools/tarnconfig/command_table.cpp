#include "command_table.h"

#include "handlers.h"

namespace tarnconfig {

namespace {

/*
 * Rows still pointing at cmd_not_built are commands whose handlers are yet to
 * be written (port parameters, Ethernet ports, streams and queues; VLANs,
 * protocol groups, mirrors, forwarding entries and classify lists). Their
 * word counts are filled in with their handlers.
 */
constexpr CommandRow kRows[] = {
    /* verb      object       attribute  min max handler */
    {"create", "port", "", 7, 7, cmd_create_port},
    {"create", "vlan", "", 3, 5, cmd_create_vlan},
    {"create", "stream", "", 0, 0, cmd_not_built},
    {"create", "queue", "", 0, 0, cmd_not_built},
    {"create", "sfdbentry", "", 6, 0, cmd_sfdbentry},
    {"create", "lfdbentry", "", 6, 7, cmd_lfdbentry},
    {"create", "clslist", "", 0, 0, cmd_not_built},
    {"create", "protgroup", "", 3, 0, cmd_create_protgroup},
    {"create", "mirror", "", 0, 0, cmd_not_built},

    {"delete", "port", "", 3, 3, cmd_delete_port},
    {"delete", "vlan", "", 3, 3, cmd_delete_vlan},
    {"delete", "stream", "", 0, 0, cmd_not_built},
    {"delete", "queue", "", 0, 0, cmd_not_built},
    {"delete", "dfdbentry", "", 5, 0, cmd_delete_dfdbentry},
    {"delete", "sfdbentry", "", 6, 6, cmd_sfdbentry},
    {"delete", "lfdbentry", "", 6, 6, cmd_lfdbentry},
    {"delete", "clslist", "", 0, 0, cmd_not_built},
    {"delete", "protgroup", "", 3, 0, cmd_delete_protgroup},
    {"delete", "mirror", "", 0, 0, cmd_not_built},

    {"add", "port", "", 6, 10, cmd_add_port},
    {"add", "clslist", "", 0, 0, cmd_not_built},
    {"add", "classify", "", 0, 0, cmd_not_built},
    {"add", "protocol", "", 6, 0, cmd_add_protocol},

    {"remove", "port", "", 6, 6, cmd_remove_port},
    {"remove", "clslist", "", 0, 0, cmd_not_built},
    {"remove", "classify", "", 0, 0, cmd_not_built},
    {"remove", "protocol", "", 6, 0, cmd_remove_protocol},

    {"enable", "port", "", 0, 0, cmd_not_built},
    {"enable", "mirror", "", 0, 0, cmd_not_built},
    {"disable", "port", "", 0, 0, cmd_not_built},
    {"disable", "mirror", "", 0, 0, cmd_not_built},

    {"show", "clslist", "", 0, 0, cmd_not_built},

    /* "set" rows select on the attribute word w[3] as well. */
    {"set", "ether", "shaping", 0, 0, cmd_not_built},
    {"set", "ether", "share", 0, 0, cmd_not_built},

    {"set", "port", "class_policing", 0, 0, cmd_not_built},
    {"set", "port", "default_class", 0, 0, cmd_not_built},
    {"set", "port", "cosmap", 0, 0, cmd_not_built},
    {"set", "port", "link_mode", 0, 0, cmd_not_built},
    {"set", "port", "link_depend", 0, 0, cmd_not_built},
    {"set", "port", "bandwidth", 0, 0, cmd_not_built},
    {"set", "port", "link_frame", 0, 0, cmd_not_built},
    /* Any other attribute: the port-parameter command, which knows its own
     * attribute words. Must stay after the rows above. */
    {"set", "port", "", 0, 0, cmd_not_built},

    {"set", "vlan", "simple_loop_detection", 5, 0, cmd_set_vlan_sld},
    {"set", "vlan", "learninglimit", 5, 0, cmd_set_vlan_learninglimit},
    {"set", "vlan", "ignorefdb", 5, 0, cmd_set_vlan_ignorefdb},
    {"set", "vlan", "learning", 5, 0, cmd_set_vlan_learning},

    {"set", "stream", "shaping", 0, 0, cmd_not_built},
    {"set", "stream", "priority", 0, 0, cmd_not_built},
    {"set", "stream", "tosmap", 0, 0, cmd_not_built},

    {"set", "queue", "pri", 0, 0, cmd_not_built},
    {"set", "queue", "queue_length", 0, 0, cmd_not_built},
    {"set", "queue", "color", 0, 0, cmd_not_built},

    /* "set color" has no attribute selection. */
    {"set", "color", "", 0, 0, cmd_not_built},

    {"set", "mirror", "source", 0, 0, cmd_not_built},
    {"set", "mirror", "dest", 0, 0, cmd_not_built},
    {"set", "mirror", "classify", 0, 0, cmd_not_built},
    {"set", "mirror", "tag", 0, 0, cmd_not_built},
};

} // namespace

std::span<const CommandRow> command_table()
{
    return kRows;
}

} // namespace tarnconfig
