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
    {"create", "clslist", "", 3, 3, cmd_create_clslist},
    {"create", "protgroup", "", 3, 0, cmd_create_protgroup},
    {"create", "mirror", "", 3, 0, cmd_create_mirror},

    {"delete", "port", "", 3, 3, cmd_delete_port},
    {"delete", "vlan", "", 3, 3, cmd_delete_vlan},
    {"delete", "stream", "", 0, 0, cmd_not_built},
    {"delete", "queue", "", 0, 0, cmd_not_built},
    {"delete", "dfdbentry", "", 5, 0, cmd_delete_dfdbentry},
    {"delete", "sfdbentry", "", 6, 6, cmd_sfdbentry},
    {"delete", "lfdbentry", "", 6, 6, cmd_lfdbentry},
    {"delete", "clslist", "", 3, 3, cmd_delete_clslist},
    {"delete", "protgroup", "", 3, 0, cmd_delete_protgroup},
    {"delete", "mirror", "", 3, 0, cmd_delete_mirror},

    {"add", "port", "", 6, 10, cmd_add_port},
    {"add", "clslist", "", 8, 0, cmd_add_clslist},
    {"add", "classify", "", 17, 0, cmd_add_classify},
    {"add", "protocol", "", 6, 0, cmd_add_protocol},

    {"remove", "port", "", 6, 6, cmd_remove_port},
    {"remove", "clslist", "", 8, 8, cmd_remove_clslist},
    {"remove", "classify", "", 7, 7, cmd_remove_classify},
    {"remove", "protocol", "", 6, 0, cmd_remove_protocol},

    {"enable", "port", "", 0, 0, cmd_not_built},
    {"enable", "mirror", "", 3, 0, cmd_enable_mirror},
    {"disable", "port", "", 0, 0, cmd_not_built},
    {"disable", "mirror", "", 3, 0, cmd_disable_mirror},

    {"show", "clslist", "", 3, 3, cmd_show_clslist},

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

    {"set", "mirror", "source", 6, 0, cmd_set_mirror_source},
    {"set", "mirror", "dest", 6, 0, cmd_set_mirror_dest},
    {"set", "mirror", "classify", 5, 0, cmd_set_mirror_classify},
    {"set", "mirror", "tag", 5, 0, cmd_set_mirror_tag},
};

} // namespace

std::span<const CommandRow> command_table()
{
    return kRows;
}

} // namespace tarnconfig
