// The skeleton of the two rule commands (loc_rule, prefilter_rule): nine
// arguments become one rule text line, which the bridge database library
// translates into a rule and sends to the NP.
//
//   <tool> <action> <dst_ip> <src_ip> <proto> <dst_port> <src_port> <tos> <profile> <line>
//
// (The usage text names dst_port, src_port and proto in another order; the
// scripts that run these commands compare that text, so it stays.)
#pragma once

#include "tarnfdb.h"

namespace nptool {

struct RuleTool {
    const char *usage;      // the whole usage text
    const char *action[2];  // the words of action 1 (high, accept) and action 0
    int (*translate)(tarnfdb_desc_t *d, int profile, int line, const char *text, int action);
    const char *error;      // printed when the translation answers 0
};

// Runs the command on the process's arguments; answers the exit status: 0
// when the rule was sent, 255 otherwise.
int run_rule(const RuleTool &tool, int argc, char **argv);

}  // namespace nptool
