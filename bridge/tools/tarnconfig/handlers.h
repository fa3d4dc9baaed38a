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
void cmd_delete_port(const Invocation &in);

/* vlan_cmds.cpp */
/* The VLAN id of a name, or nothing after the missing-object answer. */
std::optional<int> lookup_vlan_id(FILE *out, const char *name);
void cmd_create_vlan(const Invocation &in);
void cmd_delete_vlan(const Invocation &in);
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
void cmd_lfdbentry(const Invocation &in);
void cmd_delete_dfdbentry(const Invocation &in);

/*
 * Commands whose handlers are not built yet: each prints the usage text.
 * Their rows in the command table are in place; building one is writing its
 * handler (in the file of its objects) and pointing its row at it.
 */
void cmd_not_built(const Invocation &in);

} // namespace tarnconfig
