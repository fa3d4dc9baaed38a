#include "command_table.h"

#include "handlers.h"

namespace tarnconfig {

namespace {

constexpr CommandRow kRows[] = {
    /* verb      object       attribute  min max handler */
    {"create", "port", "", 7, 7, cmd_create_port},
    {"create", "vlan", "", 3, 5, cmd_create_vlan},
    {"create", "stream", "", 5, 5, cmd_create_stream},
    {"create", "queue", "", 3, 3, cmd_create_queue},
    {"create", "sfdbentry", "", 6, 0, cmd_sfdbentry},
    {"create", "lfdbentry", "", 6, 7, cmd_lfdbentry},
    {"create", "clslist", "", 3, 3, cmd_create_clslist},
    {"create", "protgroup", "", 3, 0, cmd_create_protgroup},
    {"create", "mirror", "", 3, 0, cmd_create_mirror},

    {"delete", "port", "", 3, 3, cmd_delete_port},
    {"delete", "vlan", "", 3, 3, cmd_delete_vlan},
    {"delete", "stream", "", 3, 3, cmd_delete_stream},
    {"delete", "queue", "", 3, 3, cmd_delete_queue},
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

    {"enable", "port", "", 3, 0, cmd_enable_port},
    {"enable", "mirror", "", 3, 0, cmd_enable_mirror},
    {"disable", "port", "", 3, 0, cmd_disable_port},
    {"disable", "mirror", "", 3, 0, cmd_disable_mirror},

    {"show", "clslist", "", 3, 3, cmd_show_clslist},

    /* "set" rows select on the attribute word w[3] as well. */
    {"set", "ether", "shaping", 5, 0, cmd_set_ether_shaping},
    {"set", "ether", "share", 4, 0, cmd_set_ether_share},

    {"set", "port", "class_policing", 7, 0, cmd_set_port_class_policing},
    {"set", "port", "default_class", 5, 5, cmd_set_port_default_class},
    {"set", "port", "cosmap", 6, 0, cmd_set_port_cosmap},
    {"set", "port", "link_mode", 5, 5, cmd_set_port_link_mode},
    {"set", "port", "link_depend", 5, 0, cmd_set_port_link_depend},
    {"set", "port", "bandwidth", 5, 0, cmd_set_port_bandwidth},
    {"set", "port", "link_frame", 6, 0, cmd_set_port_link_frame},
    /* Any other attribute: the port-parameter command, which knows its own
     * attribute words. Must stay after the rows above. */
    {"set", "port", "", 5, 5, cmd_set_port_param},

    {"set", "vlan", "simple_loop_detection", 5, 0, cmd_set_vlan_sld},
    {"set", "vlan", "learninglimit", 5, 0, cmd_set_vlan_learninglimit},
    {"set", "vlan", "ignorefdb", 5, 0, cmd_set_vlan_ignorefdb},
    {"set", "vlan", "learning", 5, 0, cmd_set_vlan_learning},

    {"set", "stream", "shaping", 5, 0, cmd_set_stream_shaping},
    {"set", "stream", "priority", 5, 0, cmd_set_stream_priority},
    {"set", "stream", "tosmap", 5, 0, cmd_set_stream_tosmap},

    {"set", "queue", "pri", 5, 0, cmd_set_queue_pri},
    {"set", "queue", "queue_length", 5, 5, cmd_set_queue_length},
    {"set", "queue", "color", 7, 0, cmd_set_queue_color},

    /* "set color" has no attribute selection. */
    {"set", "color", "", 5, 0, cmd_set_color},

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
