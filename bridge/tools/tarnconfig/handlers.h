/*
 * The command handlers of tarnconfig, one function per command, grouped in
 * files by the objects they change.
 */
#pragma once

#include "invocation.h"

namespace tarnconfig {

/* port_cmds.cpp */
void cmd_create_port(const Invocation &in);
void cmd_delete_port(const Invocation &in);

/*
 * Commands whose handlers are not built yet: each prints the usage text.
 * Their rows in the command table are in place; building one is writing its
 * handler (in the file of its objects) and pointing its row at it.
 */
void cmd_not_built(const Invocation &in);

} // namespace tarnconfig
