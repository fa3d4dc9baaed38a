// What the parts of vrrpsetup share: the request read from the command
// line, the error reports, the table and the daemon helpers.
#ifndef VRRP_SETUP_SETUP_HPP
#define VRRP_SETUP_SETUP_HPP

#include "conftable.hpp"

#include <cstdint>
#include <cstdio>

struct Tcl_Interp;

namespace vrrpsetup {

enum class Mode { none, create, set, enable, disable, disableforce, del, show, showconf, checkaddr };

// The item a set changes (the last item option given).
enum class Item { none, ifname, addrs, vrid, priority, auth, interval, preempt, vmac };

// A set value: a number or text, or "clear".
struct Request {
    const char *progname = "vrrpsetup";
    int config_no = 0;  // 0 = not given
    Mode mode = Mode::none;
    Item item = Item::none;
    bool clear = false;
    const char *ifname = nullptr;  // -i
    int number = 0;                // -v, -p, -d
    const char *text = nullptr;    // -a
    int choice = 0;                // -s, -n: 1 enable, 0 disable
    bool ownaddr = false;          // -l ownaddr
    int naddr = 0;                 // -l addresses
    uint32_t addrs[8] = {};
};

// Error codes of the message table.
enum Err {
    kShmGet = 100, kShmAttach = 101, kShmDetach = 102, kSemGet = 103, kSemInit = 104,
    kWriteLock = 105, kWriteUnlock = 106, kReadLock = 107, kReadUnlock = 108,
    kExists = 109, kNotExist = 110, kEnabledNoModify = 111, kCannotEnable = 112,
    kDaemonStart = 113, kAlreadyDisabled = 114, kConfigRange = 115, kNoConfig = 116,
    kBadMode = 117, kIfnameLong = 118, kNotInMode = 119, kNoInterface = 120,
    kVridRange = 121, kPriorityRange = 122, kAuthLong = 123, kIntervalRange = 124,
    kBadPreempt = 125, kBadVmac = 126, kBadParameter = 127, kNoAddress = 128,
    kTooManyAddrs = 130, kBadAddress = 131, kBadConfig = 132, kBadVrid = 133,
    kBadPriority = 134, kBadInterval = 135, kOther = 136, kIfnameTaken = 138,
    kRegister = 139, kUnregister = 140, kIfnameGone = 141, kAlreadyEnabled = 142,
    kNoPrimary = 143, kTcl = 144,
};

// Reports error `code` with the system error text.
void report_errno(int code);
// Reports error `code` with no argument.
void report(int code);
// Reports a "%s%s ..." error of configuration n, with an optional third
// argument.
void report_config(int code, int config_no, const char *third = nullptr);

// Reads the command line; false when an error was reported (or, with
// *help, when the usage text is wanted).
bool read_options(int argc, char **argv, Request &r, bool *help);
void print_usage(const char *progname);

// Runs the request's mode; every answer and error is printed.
void run(const Request &r, Tcl_Interp *interp);

// ---- The interface and the prefix-length script ------------------------

// The interface's primary IPv4 address (network order); false when it has
// none or does not exist.
bool primary_address(const char *ifname, uint32_t *addr);
bool interface_exists(const char *ifname);
// Computes the prefix length of each address of `e` on its interface and
// the owner flag. 0, or the error code (reported unless `quiet`).
int compute_prefixes(Tcl_Interp *interp, ConfEntry &e, const uint32_t *addrs, int naddr,
                     uint8_t *prefix, bool quiet);

// ---- The daemon ---------------------------------------------------------

// Is the daemon of this configuration running? A stale process file is
// removed.
bool daemon_running(const ConfEntry &e);
// Starts the daemon and waits for its start to end; its exit status, or -1.
int start_daemon(const ConfEntry &e);
// Stops the daemon of configuration n through its runtime entry and gives it
// a few seconds to end; 0, or the error code (reported unless `quiet`).
// *read_failed tells that the entry was found but could not be read.
int stop_daemon(int config_no, bool quiet, bool *read_failed);

// ---- Answers ------------------------------------------------------------

void print_ok();
void print_show(const ConfTable &t, int config_no);
void print_showconf(const ConfEntry &e, const char *progname);

}  // namespace vrrpsetup

#endif
