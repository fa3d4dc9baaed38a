// vrrpsetup: keeps up to four VRRP configurations in the configuration
// table and starts and stops one VRRP daemon per enabled configuration.
// Every run does one mode on one configuration and answers in XML; errors
// go through pr_errmsg with the table below. The exit status is 0.
#include "setup.hpp"

#include "errtext.h"
#include "gatelock.h"
#include "vrrpmsgs.h"

#include <cerrno>
#include <cstring>
#include <tcl.h>

// Defined here because libvrrptab leaves it to the program; it must hold an opened semaphore
// before the library's first locking call. main opens just the configuration table's own lock.
int32_t vrrp_semid = -1;

// Codes must agree with enum Err, and the %s count with the reporting function: one for the system
// error text, two for "vrrp" and the number, three where report_config is given a third argument.
ERRTEXT_TABLE = {
    VRRP_SYSV_ERRMSGS,
    {109, "%s%s already exists."},
    {110, "%s%s does not exist."},
    {111, "%s%s cannot modify while enabled."},
    {112, "%s%s cannot enable because interface or address or vrid is not set."},
    {113, "It failed in the start of the vrrpd daemon."},
    {114, "%s%s already disable."},
    {115, "The config number is outside the range."},
    {116, "The config number is not specified."},
    {117, "The specified processing mode is wrong."},
    {118, "The number of characters of interface names exceeds it."},
    {119, "The %s cannot be specified in the processing mode."},
    {120, "%s%s cannot oparate because %s isn't created or has no address."},
    {121, "Virtual router id is outside the range."},
    {122, "Priority is outside the range."},
    {123, "The number of characters of authentification password exceeds it."},
    {124, "Advertisements interval is outside the range."},
    {125, "The specified preempt mode is wrong."},
    {126, "The specified mac address mode is wrong."},
    {127, "The command parameter is wrong."},
    {128, "The ip address is not specified."},
    {129, "The interface name and vrid overlap with other entries."},
    {130, "The number of definitions of IP addresses exceeds it."},
    {131, "The format of IP address is wrong."},
    {132, "The value of config number is wrong."},
    {133, "The value of Virtual router id is wrong."},
    {134, "The value of priority is wrong."},
    {135, "The value of advertisements interval is wrong."},
    {136, "Other errors occurred."},
    {137, "The object is not entered."},
    {138, "%s%s cannot set because %s already exists."},
    {139, "Registration to Vigilifier DB failed."},
    {140, "Unregistration to Vigilifier DB failed."},
    {141, "%s%s cannot enable because %s is not created."},
    {142, "%s%s already enable."},
    {143, "The primary address for the specified address no exists."},
    {144, "Tcl interpretation error."},
};

namespace vrrpsetup {

// main sets this before run(), which works on the table it locks.
extern int conf_semid;

void report_errno(int code)
{
    // The table runs from 100 to 144 without a gap, so the code less 100 is also the entry's
    // position: 103 becomes 3. Call this before anything else can change errno.
    pr_errmsg(code - 100, std::strerror(errno));
}

void report(int code)
{
    pr_errmsg(code - 100);
}

// The number carries its own leading space, so configuration 2 gives "vrrp 2 already exists." A
// missing third argument becomes "" so that no null reaches a %s.
void report_config(int code, int config_no, const char *third)
{
    char number[16];
    std::snprintf(number, sizeof number, " %d", config_no);
    pr_errmsg(code - 100, "vrrp", number, third != nullptr ? third : "");
}

}  // namespace vrrpsetup

// Options are read before the lock or Tcl is touched, so a bad command line or a help request
// leaves both alone.
int main(int argc, char **argv)
{
    using namespace vrrpsetup;
    Request r;
    const char *slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    // "/usr/bin/vrrpsetup" becomes "vrrpsetup"; this name also starts the command lines that
    // showconf prints.
    r.progname = slash != nullptr ? slash + 1 : argc > 0 ? argv[0] : "vrrpsetup";

    bool help = false;
    if (!read_options(argc, argv, r, &help)) {
        if (help)
            print_usage(r.progname);
        return 0;
    }

    // Creating a configuration also makes the table's lock afresh when
    // another user made one first; every other mode refuses such a lock.
    conf_semid = r.mode == Mode::create ? gatelock_sem_create(kConfSemKey) : sem_open(kConfSemKey);
    // -1 and the other negative results get different messages, 103 and 104. Both add the errno
    // text, so nothing may run between the open and these tests.
    if (conf_semid == -1) {
        report_errno(kSemGet);
        return 0;
    }
    if (conf_semid < 0) {
        report_errno(kSemInit);
        return 0;
    }

    // Tcl expects this call before the first interpreter is created.
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (interp == nullptr || Tcl_Init(interp) != TCL_OK) {
        report(kTcl);
        return 0;
    }
    // run() prints its own errors, so there is no result to check.
    run(r, interp);
    // The interpreter goes before Tcl_Finalize, after which Tcl must not be used.
    Tcl_DeleteInterp(interp);
    Tcl_Finalize();
    return 0;
}
