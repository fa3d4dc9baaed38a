// vrrpview: the running VRRP instances from the runtime table, as XML.
//
//   vrrpview [[-n config_no | -i ifname [-v vrid]] [-c | -s | -a]
//
// One instance (by number, or by interface and vrid), every instance on an
// interface, or all of them; the state view by default, the configuration
// (-c), statistics (-s) or everything (-a). The table is copied under its
// read lock and shown from the copy.
#include "entryview.hpp"
#include "errtext.h"
#include "gatelock.h"
#include "tarn/numread.h"
#include "vrrpmsgs.h"
#include "vrrptab.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// Set once in main from sem_open, after the options are parsed and before show_one or show_many
// touches the table. A negative value means there is no semaphore.
int32_t vrrp_semid = -1;

ERRTEXT_TABLE = {
    VRRP_SYSV_ERRMSGS,
    {109, "Other errors occurred."},
    {110, "Config_no is outside the range."},
    {111, "-n option overlaps with -i option."},
    {112, "ifname max length over."},
    {113, "-i option overlaps with -n option."},
    {114, "Vrid is outside the range."},
    {115, "Ifname is not specified."},
    {116, "-c option overlaps with -s or -a  option."},
    {117, "-s option overlaps with -c or -a option."},
    {118, "-a option overlaps with -s or -c option."},
    {119, "The command parameter is wrong."},
    {120, "%s%s does not exist or it is not enable."},
    {121, "The entry is not in the state of enable."},
};

namespace {

// Entries of errmsg_data (code - 100).
enum Err {
    kAttach = 1,
    kSemGet = 3,
    kSemInit = 4,
    kReadLock = 7,
    kReadUnlock = 8,
    kOther = 9,
    kConfigRange = 10,
    kNAfterI = 11,
    kIfnameLong = 12,
    kIAfterN = 13,
    kVridRange = 14,
    kNoIfname = 15,
    kCOverlap = 16,
    kSOverlap = 17,
    kAOverlap = 18,
    kNotEnabled = 20,
};

// Used both as the longest name -i accepts and as the span compared in show_many. A 16-character
// name passes and a 17-character one is refused, so the comparison never cuts off part of what the
// user typed.
constexpr size_t kIfnameMax = 16;

void usage()
{
    std::fputs("Usage: vrrpview [[-n config_no | -i ifname [-v vrid]] [-c | -s | -a]\n"
               "  -h           : Display this short inlined help\n"
               "  -n config_no : Display configuration number\n"
               "  -i ifname    : Display interface name\n"
               "  -v vrid      : Display id of the virtual server [1-255]\n"
               "  -s           : Display option (Statistical infomaition)\n"
               "  -c           : Display option (Configuration infomaition)\n"
               "  -a           : Display option (Vrrp all infomaition)\n",
               stderr);
}

// The 0 returned does double duty: parse hands it on as "an answer was given", and the show
// functions hand it to main as the exit status.
int error(int n)
{
    pr_errmsg(n);
    return 0;
}

// errno is read at the moment of this call, and its text fills the message's argument.
int sys_error(int n)
{
    pr_errmsg(n, std::strerror(errno));
    return 0;
}

// The failure of a copy from the table: -1 lock, -2 no entry or nothing
// attached, -3 unlock.
int copy_error(int r)
{
    return r == -1 ? sys_error(kReadLock) : r == -3 ? sys_error(kReadUnlock) : error(kOther);
}

// Zero and nullptr stand for "not given". This works because parse rejects 0 for both numbers.
// After a successful parse, config_no and ifname are never both set, and a nonzero vrid implies an
// ifname.
struct Options {
    int config_no = 0;
    const char *ifname = nullptr;
    int vrid = 0;
    vrrpview::View view = vrrpview::View::state;
};

// The options in command-line order. 1 = go on, 0 = an answer was given,
// -1 = end without an answer, 2 = help.
int parse(int argc, char **argv, Options &o)
{
    bool view_set = false;
    // Silences getopt's own messages; an unknown option or a missing argument then reaches the
    // default case and ends without output.
    opterr = 0;
    int opt;
    while ((opt = getopt(argc, argv, "n:i:v:csah")) != -1) {
        switch (opt) {
        case 'n': {
            auto n = tarn::read_dec(optarg);
            if (!n || *n < 1 || *n > VRRP_SHM_MAX)
                return error(kConfigRange);
            if (o.ifname != nullptr)
                return error(kNAfterI);
            o.config_no = *n;
            break;
        }
        case 'i':
            if (std::strlen(optarg) > kIfnameMax)
                return error(kIfnameLong);
            if (o.config_no != 0)
                return error(kIAfterN);
            o.ifname = optarg;
            break;
        case 'v': {
            auto v = tarn::read_dec(optarg);
            if (!v || *v < 1 || *v > 255)
                return error(kVridRange);
            // The interface must come first on the command line: "-i eth0 -v 5" is accepted, "-v 5
            // -i eth0" stops here.
            if (o.ifname == nullptr)
                return error(kNoIfname);
            o.vrid = *v;
            break;
        }
        case 'c':
        case 's':
        case 'a': {
            const vrrpview::View v = opt == 'c'   ? vrrpview::View::conf
                                     : opt == 's' ? vrrpview::View::stat
                                                  : vrrpview::View::all;
            // Repeating the same view is allowed. On a clash the message belongs to the later
            // option, so "-s -c" reports kCOverlap. Without view_set, the default state view would
            // make the first option look like a clash.
            if (view_set && o.view != v)
                return error(opt == 'c' ? kCOverlap : opt == 's' ? kSOverlap : kAOverlap);
            o.view = v;
            view_set = true;
            break;
        }
        case 'h':
            return 2;
        default:
            return -1;
        }
    }
    // Operands left over after the options are refused too.
    return optind < argc ? -1 : 1;
}

int show_one(const Options &o)
{
    vrrp_shm_entry_t *e = vrrp_shm_open(o.config_no, o.ifname, o.vrid, VRRP_MODE_READONLY);
    char number[16];
    // The leading space separates the number from "vrrp" in the "%s%s" message, giving "vrrp 3"
    // for -n 3.
    std::snprintf(number, sizeof number, " %d", o.config_no);
    if (VRRP_SHM_FAILED(e)) {
        switch (VRRP_SHM_CODE(e)) {
        case -1: pr_errmsg(kNotEnabled, "vrrp", number); return 0;
        case -2: return sys_error(kAttach);
        case -3: return sys_error(kReadLock);
        case -4: return sys_error(kReadUnlock);
        default: return error(kOther);
        }
    }
    vrrp_shm_entry_t copy;
    int r = vrrp_shm_read(e, &copy, VRRP_MODE_LOCK);
    // Closed before r is examined, so the failure paths detach as well; from here on only the
    // local copy is used.
    vrrp_shm_close();
    if (r != 0)
        return copy_error(r);
    // The entry was opened but is unused in the copy, so it gets the same answer as one that could
    // not be found.
    if (copy.used == 0) {
        pr_errmsg(kNotEnabled, "vrrp", number);
        return 0;
    }
    vrrpview::print(stdout, "disp", o.view, nullptr, &copy, 1);
    return 0;
}

int show_many(const Options &o)
{
    vrrp_shm_t *t = vrrp_shm_allopen();
    if (VRRP_SHM_FAILED(t)) {
        // Code -1 is shown as an empty result, not as an error.
        if (VRRP_SHM_CODE(t) == -1) {
            vrrpview::print_plain(stdout);
            return 0;
        }
        return sys_error(kAttach);
    }
    // Static keeps the whole table copy off the stack.
    static vrrp_shm_t copy;
    int r = vrrp_shm_allread(&copy);
    vrrp_shm_close();
    if (r != 0)
        return copy_error(r);

    vrrp_shm_entry_t shown[VRRP_SHM_MAX];
    int n = 0;
    for (const vrrp_shm_entry_t &e : copy.entry) {
        if (e.used == 0)
            continue;
        if (o.ifname != nullptr && std::strncmp(e.ifname, o.ifname, kIfnameMax) != 0)
            continue;
        // Nothing checks n here, so shown must have room for every element of copy.entry.
        shown[n++] = e;
    }
    // An interface without instances also gets the plain output, unlike show_one, which prints an
    // error message.
    if (n == 0) {
        vrrpview::print_plain(stdout);
        return 0;
    }
    const bool all = o.ifname == nullptr;
    // The table head is passed only for -a without -i; in the other cases print receives a null
    // pointer.
    vrrpview::print(stdout, all ? "alldisp" : "ifalldisp", o.view,
                    all && o.view == vrrpview::View::all ? &copy.head : nullptr, shown, n);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    int r = parse(argc, argv, o);
    if (r == 2) {
        usage();
        return 1;
    }
    // Both 0 (message already printed) and -1 (silent) end with status 0; only help ends with 1.
    if (r <= 0)
        return 0;

    vrrp_semid = sem_open(VRRP_SEM_KEY);
    if (vrrp_semid == -1)
        return sys_error(kSemGet);
    if (vrrp_semid < 0)
        return sys_error(kSemInit);

    // "-n 3" and "-i eth0 -v 5" name a single instance. "-i eth0" alone, or no selection at all,
    // goes to show_many.
    if (o.config_no != 0 || (o.ifname != nullptr && o.vrid != 0))
        return show_one(o);
    return show_many(o);
}
