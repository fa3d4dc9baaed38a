/*
 * The command handlers of tarnconfig, one function per command, grouped in
 * files by the objects they change.
 */
#pragma once

#include "invocation.h"

#include <cstdio>
#include <optional>

namespace tarnconfig {

/* port_cmds.cpp */
void cmd_create_port(const Invocation &in);
// Its row gives 3 as both minimum and maximum, but run() enforces only the minimum; a longer
// sentence still reaches the handler.
void cmd_delete_port(const Invocation &in);

/* vlan_cmds.cpp */
/* The VLAN id of a name, or nothing after the missing-object answer. */
std::optional<int> lookup_vlan_id(FILE *out, const char *name);
void cmd_create_vlan(const Invocation &in);
void cmd_delete_vlan(const Invocation &in);
// This and the three "set vlan" handlers below are told apart by w[3]. Their rows ask for at least
// 5 words, so w[4] exists on entry, and set no maximum, so too_many() stays false.
void cmd_set_vlan_sld(const Invocation &in);
void cmd_set_vlan_learninglimit(const Invocation &in);
void cmd_set_vlan_ignorefdb(const Invocation &in);
void cmd_set_vlan_learning(const Invocation &in);
void cmd_add_port(const Invocation &in);
void cmd_remove_port(const Invocation &in);
void cmd_create_protgroup(const Invocation &in);
void cmd_delete_protgroup(const Invocation &in);
void cmd_add_protocol(const Invocation &in);
void cmd_remove_protocol(const Invocation &in);

/* fdb_cmds.cpp */
void cmd_sfdbentry(const Invocation &in);
// Serves both "create" and "delete" and tells them apart by w[0]; the maximum in the Invocation is
// 7 words for the first and 6 for the second.
void cmd_lfdbentry(const Invocation &in);
// Takes 5 or 6 words depending on w[4], which one table maximum cannot express, so the handler
// counts them itself.
void cmd_delete_dfdbentry(const Invocation &in);
/* port_set_cmds.cpp */
void cmd_set_port_param(const Invocation &in);
void cmd_enable_port(const Invocation &in);
void cmd_disable_port(const Invocation &in);
void cmd_set_port_bandwidth(const Invocation &in);
void cmd_set_port_link_frame(const Invocation &in);
void cmd_set_port_default_class(const Invocation &in);
void cmd_set_port_link_mode(const Invocation &in);
void cmd_set_port_link_depend(const Invocation &in);
void cmd_set_port_cosmap(const Invocation &in);
void cmd_set_port_class_policing(const Invocation &in);

/* ether_cmds.cpp */
void cmd_set_ether_shaping(const Invocation &in);
// Makes no database call: whatever words follow, the answer is NG with errcode 1.
void cmd_set_ether_share(const Invocation &in);

/* stream_cmds.cpp */
void cmd_create_stream(const Invocation &in);
void cmd_delete_stream(const Invocation &in);
void cmd_set_stream_shaping(const Invocation &in);
void cmd_set_stream_priority(const Invocation &in);
void cmd_set_stream_tosmap(const Invocation &in);

/* queue_cmds.cpp */
void cmd_create_queue(const Invocation &in);
void cmd_delete_queue(const Invocation &in);
void cmd_set_queue_pri(const Invocation &in);
void cmd_set_queue_length(const Invocation &in);
void cmd_set_queue_color(const Invocation &in);
void cmd_set_color(const Invocation &in);

/* classify_cmds.cpp */
void cmd_create_clslist(const Invocation &in);
void cmd_delete_clslist(const Invocation &in);
void cmd_add_clslist(const Invocation &in);
void cmd_remove_clslist(const Invocation &in);
void cmd_add_classify(const Invocation &in);
void cmd_remove_classify(const Invocation &in);
void cmd_show_clslist(const Invocation &in);

/* mirror_cmds.cpp */
void cmd_create_mirror(const Invocation &in);
// The database refuses this while the mirror is enabled, so "disable mirror" has to come first.
void cmd_delete_mirror(const Invocation &in);
void cmd_enable_mirror(const Invocation &in);
void cmd_disable_mirror(const Invocation &in);
// Changes to an enabled mirror can come back as TARNFDB_E_MIRROR_BUSY, which is answered as
// "cannot modify while enabled".
void cmd_set_mirror_source(const Invocation &in);
void cmd_set_mirror_dest(const Invocation &in);
void cmd_set_mirror_classify(const Invocation &in);
void cmd_set_mirror_tag(const Invocation &in);

} // namespace tarnconfig
