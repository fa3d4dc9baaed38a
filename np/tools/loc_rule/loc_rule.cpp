// loc_rule: one local rule of a local rule profile, from its fields.
//
//   loc_rule {high|low} <dst_ip> <src_ip> <proto> <dst_port> <src_port> <tos> <loc_num> <offset>

#include "ruletool.h"

namespace {

const char kUsage[] =
    "USAGE : loc_rule <action> <dst_ip> <src_ip> <dst_port> <src_port> <proto> <tos> <loc_num> <offset>\n"
    "    action   : high | low\n"
    "    dst_ip   : a.b.c.d[/prefix] | -\n"
    "    src_ip   : not used (-)\n"
    "    dst_port : 0-65535 | -\n"
    "    src_port : not used (-)\n"
    "    proto    : decimal, 0octal or 0xhexadecimal number | -\n"
    "    tos      : not used (-)\n"
    "    loc_num  : local rule profile number\n"
    "    offset   : rule line 1-15; 0 removes the profile's rules first\n";

const nptool::RuleTool kTool = {kUsage, {"high", "low"}, linedata_to_param_loc, "linedata_to_param_loc() error.\n"};

}  // namespace

int main(int argc, char **argv) { return nptool::run_rule(kTool, argc, argv); }
