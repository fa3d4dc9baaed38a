// wrenctl: requests to the NP host-interface driver, one sub-command a run.
//
//   wrenctl [-s|-f] [-r] [-t] [-d DEV] CMD [ARG...]
//
// -s/-f silent, -r real-port mode (port numbers are NP port numbers), -t XML
// mode (answers as XML, exit status 0), -d the device (default
// /dev/wren/0). The exit status is 0 in XML mode or when the sub-command's
// result is 0; otherwise 1, after "wrenctl: CMD fail(RESULT)" on standard
// error unless silent.
#include <cstdio>
#include <cstring>

#include "ctl.h"

using namespace wrenctl;

namespace {

// A sub-command: its name, the arguments it needs at least and may take at
// most (-1: any number), and its handler.
struct Command {
    const char *name;
    int min_args;
    int max_args;
    int (*run)(const Ctl &, Args);
};

constexpr Command kCommands[] = {
    {"setdev", 1, -1, cmd_setdev},
    {"deldev", 1, -1, cmd_deldev},
    {"getdev", 1, -1, cmd_getdev},
    {"mapdev", 2, -1, cmd_mapdev},
    {"dmapdev", 1, -1, cmd_dmapdev},
    {"gmapdev", 0, -1, cmd_gmapdev},
    {"gmapdev-s", 0, 1, cmd_gmapdev_s},
    {"grmapdev", 0, -1, cmd_grmapdev},
    {"ghash", 1, -1, cmd_ghash},
    {"gdev", 1, -1, cmd_gdev},
    {"gparam", 0, -1, cmd_gparam},
    {"stat", 0, -1, cmd_stat},
    {"mapqos_cmd", 0, -1, cmd_mapqos_cmd}, // checks its own words (XML answers)
    {"mapqos", 4, -1, cmd_mapqos},
    {"dmapqos_cmd", 1, -1, cmd_dmapqos_cmd},
    {"dmapqos", 1, -1, cmd_dmapqos},
    {"gmapqos", 0, -1, cmd_gmapqos},
    {"rconv_mapqos_cmd", 0, -1, cmd_rconv_mapqos_cmd},
    {"sbpadmin", 2, -1, cmd_sbpadmin},
    {"sbplink", 2, -1, cmd_sbplink},
    {"gbpstate", 1, -1, cmd_gbpstate},
    {"clearstat", 0, -1, cmd_clearstat},
    {"c", 0, -1, cmd_clearstat},
    {"getcdev", 2, -1, cmd_getcdev},
    {"setcdev", 3, -1, cmd_setcdev},
    {"debug", 1, -1, cmd_debug},
    {"srlimit", 2, -1, cmd_srlimit},
    {"rxctl", 4, -1, cmd_rxctl},
    {"ka", 0, -1, cmd_ka},
    {"gbddump", 0, -1, cmd_gbddump},
};

constexpr const char kUsage[] =
    "usage: wrenctl [-s][-r][-d DEV] CMD OPT1 OPT2..\n"
    "\t--- OPTION ---\n"
    "\t\t-s :silent mode\n"
    "\t\t-r :real-port-no mode\n"
    "\t\t-d :device  default:/dev/wren/0\n"
    "\t--- COMMAND ---\n"
    "\t\tsetdev <ifno>\n"
    "\t\tdeldev <ifno>\n"
    "\t\tgetdev <ifno>\n"
    "\t\tmapdev <ifno> <port> [<blade>]\n"
    "\t\tdmapdev <ifno> \n"
    "\t\tgmapdev\n"
    "\t\tstat\n"
    "\t\tgdev\n"
    "\t\tgparam\n"
    "\t\tmapqos_cmd <pri> <stream>/<class>/<color> [<interface>]\n"
    "\t\t\tstream:1-32 class:0-7 color:{red|yellow|green}\n"
    "\t\tmapqos <pri> <class> <color> <spno> [<ifno>]\n"
    "\t\tdmapqos_cmd <pri> [<interface>]\n"
    "\t\tdmapqos <pri> [<ifno>]\n"
    "\t\tgmapqos [<ifno>]\n"
    "\t\tsbpadmin <state(down=0 up=not0)> <port> [<blade>]\n"
    "\t\tsbplink <state> <port> [<blade>]\n"
    "\t\tgbpstate <port> [<blade>]\n"
    "\t\tclearstat(c) [<ifno>]\n"
    "\t\tgetcdev <type> <num> \n"
    "\t\tsetcdev <type> <num> <rqmax>\n"
    "\t\tdebug <level>\n"
    "\t\tsrlimit <rx_cnt_max> <rx_cnt_ave>\n"
    "\t\trconv_mapqos_cmd\n"
    "\t\trxctl <interval> <up_wait> <downval> <upval>\n"
    "\t\tka\n"
    "\t\tgrmapdev [all]\n"
    "\t\tghash <port> [<blade>]\n"
    "\t\tgbddump \n";

int run(const Ctl &ctl, const char *name, Args args)
{
    for (const Command &c : kCommands) {
        if (std::strcmp(c.name, name) != 0)
            continue;
        const int n = static_cast<int>(args.size());
        if (n < c.min_args || (c.max_args >= 0 && n > c.max_args))
            return kBadArgument;
        return c.run(ctl, args);
    }
    return kBadArgument;
}

} // namespace

int main(int argc, char **argv)
{
    Ctl ctl;
    if (argc > 0 && argv[0])
        ctl.prog = argv[0];
    int i = 1;
    bool bad_option = false;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const char *o = argv[i];
        if (std::strcmp(o, "-s") == 0 || std::strcmp(o, "-f") == 0) {
            ctl.silent = true;
        } else if (std::strcmp(o, "-r") == 0) {
            ctl.real = true;
        } else if (std::strcmp(o, "-t") == 0) {
            ctl.xml = true;
        } else if (std::strcmp(o, "-d") == 0 && i + 1 < argc) {
            ctl.device = argv[++i];
        } else {
            bad_option = true;
            break;
        }
    }
    if (bad_option || i >= argc) {
        if (!ctl.silent)
            std::fputs(kUsage, stderr);
        return ctl.xml ? 0 : 1;
    }
    const char *name = argv[i];
    const int result = run(ctl, name, Args(argv + i + 1, static_cast<std::size_t>(argc - i - 1)));
    std::fflush(stdout);
    if (ctl.xml || result == 0)
        return 0;
    if (!ctl.silent)
        std::fprintf(stderr, "wrenctl: %s fail(%d)\n", name, result);
    return 1;
}
