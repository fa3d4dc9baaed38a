/*
 * Keeps the command summary as one string constant and writes it to a stream on request. The
 * adjacent literals are joined at compile time, so a source line becomes an output line only
 * through its own closing newline, which an added command must bring along. The constant sits in
 * an unnamed namespace, which leaves print_usage as the way to reach it. Command handlers call
 * that function when the words of a command do not fit the grammar, and then stop. The text is
 * plain data that is not checked against the handlers, so a changed grammar has to be carried over
 * here by hand.
 */
#include "answer.h"

namespace tarnconfig {

namespace {

/* The usage text, line for line as operators and scripts know it. */
constexpr char kUsage[] =
    "Usage:tarnconfig\n"
    "    set ether <ether> shaping {off|on rate <rate> [burst <burst>] [{byte|kbyte}]}\n"
    "    set ether <ether> share {off|on rate <rate> [burst <burst>] [{byte|kbyte}]}\n"
    "    create port <port> npport <ether> portType <type>\n"
    "    delete port <port>\n"
    "    set port <port> aging <time>\n"
    "    set port <port> aftype {tagonly|all}\n"
    "    set port <port> ignoretag {on|off}\n"
    "    set port <port> ignoreptag {on|off}\n"
    "    set port <port> tagtype <ethertype>\n"
    "    set port <port> bandwidth {frame_only|frame_gap}\n"
    "    set port <port> link_frame {bpdu|lag|pae} {discard|forward}\n"
    "    set port <port> cosedit {on|off}\n"
    "    set port <port> cosmap [bit <bit>] val <map>\n"
    "    set port <port> default_class <stream/class/color>\n"
    "    set port <port> class_policing class <class>\n"
    "                    {off|on rcolor <color> rate <rate> [burst <burst>] [{byte|kbyte}]}\n"
    "    set port <port> link_mode {or|and}\n"
    "    set port <port> link_depend {vlan|port <list>}\n"
    "    set port <port> ignorefdb {on|off}\n"
    "    enable port <port>\n"
    "    disable port <port>\n"
    "    create vlan <name> [vid <VLANID>]\n"
    "    delete vlan <name>\n"
    "    set vlan <name> simple_loop_detection {on|off}\n"
    "    set vlan <name> ignorefdb {on|off}\n"
    "    set vlan <name> learning {on|off}\n"
    "    add port <port> to vlan <name> [tag off [protgroup <gid>]]\n"
    "    add port <port> to vlan <name> tag on [tagtype <type>]\n"
    "    remove port <port> from vlan <name>\n"
    "    create protgroup <gid>\n"
    "    delete protgroup <gid>\n"
    "    add protocol <protocol> to protgroup <gid>\n"
    "    remove protocol <protocol> from protgroup <gid>\n"
    "    create mirror <num>\n"
    "    delete mirror <num>\n"
    "    set mirror <num> source port <port> {in|out} [vlan <name>]\n"
    "    set mirror <num> source vlan <name>\n"
    "    set mirror <num> dest port <port>\n"
    "    set mirror <num> classify <stream/class/color>\n"
    "    set mirror <num> tag {on [tagtype <tagtype>] vid <vid>|off}\n"
    "    enable mirror <num>\n"
    "    disable mirror <num>\n"
    "    create stream <port/stream> qostype {wfq|pq}\n"
    "    delete stream <port/stream>\n"
    "    set stream <port/stream> shaping {off|on rate <min-max> [burst <min-max>] [{byte|kbyte}]}\n"
    "    set stream <port/stream> priority <pri>\n"
    "    set stream <port/stream> tosmap <map>\n"
    "    create queue <port/stream/class>\n"
    "    delete queue <port/stream/class>\n"
    "    set queue <port/stream/class> pri <pri> [ratio <ratio>]\n"
    "    set queue <port/stream/class> queue_length <length>\n"
    "    set queue <port/stream/class> color <color> drop_type {taildrop|\n"
    "\t\t\t     wred thresh <min-max> drop <min-max>}\n"
    "    create clslist <listno>\n"
    "    delete clslist <listno>\n"
    "    add clslist <listno> to port <port> vlan <name> [<ext>]\n"
    "    remove clslist <listno> from port <port> vlan <nname>\n"
    "    add classify <stream/class/color> {normal|dscp|dot1p}\n"
    "                 <da> <sa> <tos> <prot> <dp> <sp> <vid> <cos> <etype> <ext>\n"
    "                 to clslist <listno> [line <line_no>]\n"
    "    remove classify from clslist <listno> line {all|<line_no>}\n"
    "    show clslist [<listno | all]>\n"
    "    create sfdbentry <mac> in vlan <name> {discard|port <port> flag <flag>}\n"
    "    create lfdbentry <mac> in port <port> discard\n"
    "    delete sfdbentry <mac> in vlan <name>\n"
    "    delete lfdbentry <mac> in port <port>\n"
    "    delete dfdbentry all in {all | vlan <name>}\n"
    ;

} // namespace

// The stream is a parameter so that handlers can pass in.out, the one their other answers go to.
// It returns nothing, which lets a handler end with "return print_usage(in.out)", and it reports
// no status of its own.
void print_usage(FILE *out)
{
    // sizeof counts the terminating null byte, and the minus one keeps it out of the output: a
    // text of "ab" and a newline has size 4 and writes 3 bytes. This works because kUsage is an
    // array; as a pointer, sizeof would give the size of the pointer. The text is written as raw
    // bytes and not as a format, so a percent sign added to it would come out unchanged.
    fwrite(kUsage, 1, sizeof kUsage - 1, out);
}

} // namespace tarnconfig
