// echomonctl: configures ICMP keepalive monitoring in the keepalive store.
//
//   echomonctl [-s] [-x] COMMAND [ARG...]
//
// -s silences progress, shows and failure lines; -x answers in XML and
// reports errors through the message table. The exit status is always 0:
// the answer carries the outcome.
#include "ctl.h"

#include <cstring>

using namespace tarn::keepalive;

namespace {

// One row of the dispatch table: the word on the command line and the handler, whose answer main
// reports as the command's result.
struct Command {
    const char *name;
    int (*run)(const Ctl &, Args);
};

// The search runs from the top and takes the first exact match. The short words "sg", "sh" and "d"
// are further rows with the same handler, so a handler cannot tell which word was used.
constexpr Command kCommands[] = {
    {"init", cmd_init},
    {"create_group", cmd_create_group},
    {"delete_group", cmd_delete_group},
    {"enable_group", cmd_enable_group},
    {"disable_group", cmd_disable_group},
    {"set_group_mode", cmd_set_group_mode},
    {"start_group", cmd_start_group},
    {"create_host", cmd_create_host},
    {"delete_host", cmd_delete_host},
    {"set_host_opts", cmd_set_host_opts},
    {"show_group", cmd_show_group},
    {"sg", cmd_show_group},
    {"show_host", cmd_show_host},
    {"sh", cmd_show_host},
    {"rconv_config_cmd", cmd_rconv_config},
    {"rconv_enable_cmd", cmd_rconv_enable},
    {"set_debug", cmd_set_debug},
    {"d", cmd_set_debug},
    {"clear_stats", cmd_clear_stats},
};

// Prints to standard output. The ranges and defaults come from kHostOptions, so the help follows
// that table when a limit changes.
void usage()
{
    std::fputs("usage: echomonctl <OPTIONS> <COMMAND> <ARG1> <ARG2>..\n"
               "    --- OPTIONS ---\n"
               "        -s : silent\n"
               "        -x : xmlmode\n"
               "    --- COMMAND ---\n"
               "        init : init echomonshm database\n"
               "        create_group <n> : create group\n",
               stdout);
    std::printf("        delete_group {<n>|%s} : delete group\n", "all");
    std::printf("        enable_group <n> [%s] : enable group\n", "start");
    std::fputs("        disable_group <n> : disable group\n"
               "        set_group_mode <n> {alldown|1down}}: set group mode\n"
               "        create_host <n> <da> <if> [gw <gw>][sa <sa>] in <n2>: create host\n"
               "            <da> : dst_addr\n"
               "            <if> : ifname\n"
               "            <gw> : gateway_addr\n"
               "            <sa> : src_addr\n"
               "            <n2> : group_no\n"
               "        delete_host <n> : delete host\n"
               "        set_host_opts <n> [uc <uc>][dc <dc>][ui <ui>][di <di>][uw <uw>][dw <dw>]"
               ": set host opts\n",
               stdout);
    // The lines must stay in the order of kHostOptions, because the loop below pairs them by
    // index. Each one takes exactly three integers: low, high and default.
    static const char *const kOptionLines[kOptionCount] = {
        "            <uc> : up_count (%d-%d,def=%d)\n",
        "            <dc> : down_count (%d-%d,def=%d)\n",
        "            <ui> : up_interval time(s) (%d-%d,def=%d)\n",
        "            <di> : down_interval time(s) (%d-%d,def=%d)\n",
        "            <uw> : up_wait interval time(s) (%d-%d,def=%d)\n",
        "            <dw> : down_wait interval time(s) (%d-%d,def=%d)\n",
    };
    for (size_t k = 0; k < kOptionCount; ++k)
        std::printf(kOptionLines[k], kHostOptions[k].lo, kHostOptions[k].hi, kHostOptions[k].def);
    std::fputs("        rconv_config_cmd  : translation from config to command\n"
               "        rconv_enable_cmd  : create reverse command which enable daemon\n",
               stdout);
    std::printf("        show_group(sg) {<n> [%s]|%s|%s} : show group <for debug>\n", "all", "all",
                "validall");
    std::printf("        show_host(sh) {<n>|%s|%s} : show host <for debug>\n", "all", "validall");
    std::fputs("        set_debug <n> : set debug level <for debug>\n", stdout);
    std::printf("        start_group {<n>|%s} : start keepalive\n", "all");
    std::fputs("        clear_stats : clear stats all\n", stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    Ctl ctl;
    if (argc > 0 && argv[0] != nullptr) {
        const char *slash = std::strrchr(argv[0], '/');
        // Only the part after the last slash is kept, so the command lines that the rconv commands
        // print do not carry the path of this run.
        ctl.self = slash != nullptr ? slash + 1 : argv[0];
    }
    bool bad_option = false;
    int i = 1;
    // Options end at the first word that does not begin with a dash. Only the letter after the
    // dash counts, so "-sx" sets silent alone and a bare "-" is a bad option. A dash word after
    // the command is left to the handler.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (argv[i][1] == 's')
            ctl.silent = true;
        else if (argv[i][1] == 'x')
            ctl.xml = true;
        else
            bad_option = true;
    }
    // A bad option is acted on only after the loop, so a "-s" anywhere among the options still
    // suppresses the usage.
    if (bad_option || i >= argc) {
        if (!ctl.silent)
            usage();
        return 0;
    }

    const char *name = argv[i];
    // The command's own name is left out, so args[0] in a handler is the first argument. The span
    // is empty when nothing follows the name.
    Args args(argv + i + 1, static_cast<size_t>(argc - i - 1));
    // This value stays when no row of the table matches, so an unknown word ends as fail(8).
    int result = kUnknownCommand;
    for (const Command &c : kCommands) {
        if (std::strcmp(c.name, name) != 0)
            continue;
        // Text mode echoes the command with its first argument only: "create_host 3" even when
        // more words follow.
        if (ctl.text())
            std::printf("%s%s%s\n", name, args.empty() ? "" : " ", args.empty() ? "" : args[0]);
        result = c.run(ctl, args);
        break;
    }
    // Standard output is flushed first so that the failure line comes after the command's own
    // output when both streams go to the same place.
    std::fflush(stdout);
    if (result != 0 && !ctl.silent)
        std::fprintf(stderr, "echomonctl: %s fail(%d)\n", name, result);
    return 0;
}
