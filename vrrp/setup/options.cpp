// vrrpsetup's command line, checked option by option in the order given.
#include "setup.hpp"

#include "errtext.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vrrpsetup {

namespace {

// One less than ConfEntry's ifname[16], so an accepted name is stored whole with its closing NUL.
constexpr size_t kIfnameMax = 15;
// apply() copies at most 8 characters and start_daemon() prints with %.8s; a longer limit here
// would cut passwords silently.
constexpr size_t kAuthMax = 8;

struct ModeName {
    const char *name;
    Mode mode;
};
// A mode added here also needs a case in run() and a line in print_usage().
constexpr ModeName kModes[] = {
    {"create", Mode::create},   {"set", Mode::set},
    {"enable", Mode::enable},   {"disable", Mode::disable},
    {"disableforce", Mode::disableforce}, {"delete", Mode::del},
    {"show", Mode::show},       {"showconf", Mode::showconf},
    {"checkaddr", Mode::checkaddr},
};

// A whole argument that is a decimal number.
bool whole_number(const char *word, int *value)
{
    // strtol turns an empty word into 0 with *end at the NUL, so the check below would accept it.
    if (*word == '\0')
        return false;
    // strtol sets errno on overflow but leaves it alone on success, so a stale value would refuse
    // a good number.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(word, &end, 10);
    // "12x" stops at the x and is refused. Where long is 64 bits, 2147483648 converts without
    // error, so the int range is tested separately.
    if (*end != '\0' || errno != 0 || v < -2147483647L - 1 || v > 2147483647L)
        return false;
    *value = static_cast<int>(v);
    return true;
}

// The match is exact and case-sensitive, which reserves the word: an interface name or password
// spelled "clear" is taken as the request to unset the item.
bool is_clear(const char *word)
{
    return std::strcmp(word, "clear") == 0;
}

// The name an item's option has in the "cannot be specified" message.
bool needs_set(const Request &r, const char *what)
{
    // The mode is known only once -m has been parsed, so an item option placed before -m is
    // refused too.
    if (r.mode == Mode::set)
        return true;
    pr_errmsg(kNotInMode - 100, what);
    return false;
}

// A numeric item: "clear" or a whole number in [lo, hi].
bool number_item(Request &r, Item item, const char *word, int lo, int hi, int bad, int range)
{
    // Item and clear flag are stored before the word is checked; after a false return the request
    // is half filled and must not be run.
    r.item = item;
    r.clear = is_clear(word);
    if (r.clear)
        return true;
    int v = 0;
    if (!whole_number(word, &v)) {
        report(bad);
        return false;
    }
    // Bounds are inclusive. For priority (1 to 254), "255" is a number but gets the range error,
    // while "abc" gets the bad-value one.
    if (v < lo || v > hi) {
        report(range);
        return false;
    }
    r.number = v;
    return true;
}

bool choice_item(Request &r, Item item, const char *word, int bad)
{
    // With "clear" the choice is left untouched; apply() tests the clear flag first and stores 0.
    r.item = item;
    r.clear = is_clear(word);
    if (std::strcmp(word, "enable") == 0)
        r.choice = 1;
    else if (std::strcmp(word, "disable") == 0)
        r.choice = 0;
    else if (!r.clear) {
        report(bad);
        return false;
    }
    return true;
}

// The operands of -l: "ownaddr", "clear", or 1 to 8 dotted addresses.
bool read_addresses(Request &r, int count, char **words)
{
    if (count == 0) {
        report(kNoAddress);
        return false;
    }
    // The two keywords count only when they stand alone; beside other operands they reach
    // inet_pton and are refused as bad addresses.
    if (count == 1 && std::strcmp(words[0], "ownaddr") == 0) {
        r.ownaddr = true;
        return true;
    }
    if (count == 1 && is_clear(words[0])) {
        r.clear = true;
        return true;
    }
    // Must precede the loop: the entry that apply() copies these into has room for 8 addresses.
    if (count > 8) {
        report(kTooManyAddrs);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        struct in_addr a;
        if (inet_pton(AF_INET, words[i], &a) != 1) {
            report(kBadAddress);
            return false;
        }
        // Kept in network order, as the table stores them.
        r.addrs[i] = a.s_addr;
    }
    r.naddr = count;
    return true;
}

}  // namespace

void print_usage(const char *p)
{
    static const char *const forms[] = {
        "-c config-no -m create\n",
        "-c config-no -m set -i {<ifname> | clear} \n",
        "-c config-no -m set -l {ownaddr | <ipaddr> ... | clear}\n",
        "-c config-no -m set -v vrid\n",
        "-c config-no -m set -p {<pri-val> | clear}\n",
        "-c config-no -m set -a {<auth-pass> | clear}\n",
        "-c config-no -m set -d {<adv-int> | clear}\n",
        "-c config-no -m set -s {enable | disable | clear}\n",
        "-c config-no -m set -n {enable | disable | clear}\n",
        "-c config-no -m enable\n",
        "-c config-no -m disable\n",
        "-c config-no -m disableforce\n",
        "[-c config-no] -m checkaddr -i <ifname>\n",
        "-c config-no -m delete\n",
        "[-c config-no] -m show\n",
        "-c config-no -m showconf\n",
        "-h\n",
    };
    for (const char *f : forms)
        std::fprintf(stderr, "Usage: %s %s", p, f);
}

// Fills the request in a single pass, stopping at the first error. False means nothing should be
// run: either an error was reported, or *help is set and no message was given.
bool read_options(int argc, char **argv, Request &r, bool *help)
{
    *help = false;
    bool addresses = false;
    // Silences getopt's own messages; unknown options and missing arguments reach the default case
    // and are reported there.
    opterr = 0;
    int opt;
    while ((opt = getopt(argc, argv, "c:m:i:lv:p:a:d:s:n:h")) != -1) {
        switch (opt) {
        case 'c': {
            int n = 0;
            if (!whole_number(optarg, &n)) {
                report(kBadConfig);
                return false;
            }
            // The modes index the table with entry[config_no - 1], so this bound keeps them inside
            // it. Refusing 0 leaves that value free to mean "not given".
            if (n < 1 || n > kEntries) {
                report(kConfigRange);
                return false;
            }
            r.config_no = n;
            break;
        }
        case 'm': {
            // Reset first, so an unknown word in a repeated -m is refused instead of keeping the
            // earlier mode.
            r.mode = Mode::none;
            for (const ModeName &m : kModes)
                if (std::strcmp(optarg, m.name) == 0)
                    r.mode = m.mode;
            if (r.mode == Mode::none) {
                report(kBadMode);
                return false;
            }
            // Tested as -m is parsed, so -c has to come first: "-m set -c 1" fails here. Without a
            // number, show prints the whole table, and checkaddr searches by interface name.
            if (r.mode != Mode::show && r.mode != Mode::checkaddr && r.config_no == 0) {
                report(kNoConfig);
                return false;
            }
            break;
        }
        case 'i':
            if (r.mode != Mode::set && r.mode != Mode::checkaddr) {
                pr_errmsg(kNotInMode - 100, "interface name");
                return false;
            }
            if (std::strlen(optarg) > kIfnameMax) {
                report(kIfnameLong);
                return false;
            }
            r.ifname = optarg;
            // Only set requires the interface to exist; checkaddr must accept one that is gone,
            // since that is a case in which it stops the daemon.
            if (r.mode == Mode::set) {
                r.item = Item::ifname;
                r.clear = is_clear(optarg);
                if (!r.clear && !interface_exists(optarg)) {
                    report_config(kNoInterface, r.config_no, optarg);
                    return false;
                }
            }
            break;
        case 'l':
            if (!needs_set(r, "virtual IP address"))
                return false;
            r.item = Item::addrs;
            r.clear = false;
            // -l takes no argument of its own; its addresses are the operands left over after the
            // loop.
            addresses = true;
            break;
        case 'v':
            if (!needs_set(r, "virtual router id") ||
                !number_item(r, Item::vrid, optarg, 1, 255, kBadVrid, kVridRange))
                return false;
            break;
        case 'p':
            if (!needs_set(r, "priority") ||
                !number_item(r, Item::priority, optarg, 1, 254, kBadPriority, kPriorityRange))
                return false;
            break;
        case 'a':
            if (!needs_set(r, "auth"))
                return false;
            if (std::strlen(optarg) > kAuthMax) {
                report(kAuthLong);
                return false;
            }
            r.item = Item::auth;
            r.clear = is_clear(optarg);
            r.text = optarg;
            break;
        case 'd':
            if (!needs_set(r, "advertisements interval") ||
                !number_item(r, Item::interval, optarg, 1, 255, kBadInterval, kIntervalRange))
                return false;
            break;
        case 's':
            if (!needs_set(r, "preempt mode") || !choice_item(r, Item::preempt, optarg, kBadPreempt))
                return false;
            break;
        case 'n':
            if (!needs_set(r, "mac address mode") || !choice_item(r, Item::vmac, optarg, kBadVmac))
                return false;
            break;
        case 'h':
            *help = true;
            return false;
        default:
            report(kBadParameter);
            return false;
        }
    }
    if (r.mode == Mode::none) {
        report(kBadParameter);
        return false;
    }
    const int rest = argc - optind;
    if (addresses && r.mode == Mode::set && r.item == Item::addrs)
        return read_addresses(r, rest, argv + optind);
    if (rest > 0) {
        report(kBadParameter);
        return false;
    }
    return true;
}

}  // namespace vrrpsetup
