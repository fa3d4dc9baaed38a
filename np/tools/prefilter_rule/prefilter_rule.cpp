// prefilter_rule: one prefilter rule of a prefilter profile, from its fields.
//
//   prefilter_rule {accept|deny} <dst_ip> <src_ip> <proto> <dst_port> <src_port> <tos> <prefil_num> <offset>

#include "ruletool.h"

namespace {

const char kUsage[] =
    "USAGE : prefilter_rule <action> <dst_ip> <src_ip> <dst_port> <src_port> <proto> <tos> <prefil_num> <offset>\n"
    "    action     : accept | deny\n"
    "    dst_ip     : a.b.c.d[-e.f.g.h][/prefix] | -\n"
    "    src_ip     : a.b.c.d[-e.f.g.h][/prefix] | -\n"
    "    dst_port   : port[-port][/hexmask] | -\n"
    "    src_port   : port[-port][/hexmask] | -\n"
    "    proto      : decimal, 0octal or 0xhexadecimal number | -\n"
    "    tos        : tos[-tos][/hexmask] | -\n"
    "    prefil_num : prefilter profile number\n"
    "    offset     : rule line 1-128; 0 removes the profile's rules first\n";

const nptool::RuleTool kTool = {kUsage, {"accept", "deny"}, linedata_to_param_prefilter,
                                "linedata_to_param_prefilter() error.\n"};

}  // namespace

int main(int argc, char **argv) { return nptool::run_rule(kTool, argc, argv); }
