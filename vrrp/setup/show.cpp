// The answers of show and showconf.
#include "setup.hpp"

#include "tarn/xmlanswer.h"
#include "tarn/xmlwriter.h"

#include <arpa/inet.h>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace vrrpsetup {

namespace {

// The view ends at the first NUL or at size, whichever comes first, so a field filled to its last
// byte is not read past its end: "eth0" in 16 bytes gives 4 characters, 16 non-zero bytes give 16.
std::string_view field(const char *text, size_t size)
{
    return std::string_view(text, strnlen(text, size));
}

// Escapes the value alone; tag and type are printed as given, so callers pass literals free of
// markup.
void line(const char *tag, const char *type, std::string_view value)
{
    std::printf("       <%s type=\"%s\">", tag, type);
    tarn::xml::put_escaped(stdout, value);
    std::printf("</%s>\n", tag);
}

void line_int(const char *tag, int value)
{
    std::printf("       <%s type=\"int\">%d</%s>\n", tag, value, tag);
}

const char *truth(bool v)
{
    return v ? "true" : "false";
}

void dotted(uint32_t addr, char (&text)[INET_ADDRSTRLEN])
{
    struct in_addr a;
    a.s_addr = addr;
    inet_ntop(AF_INET, &a, text, sizeof text);
}

// One command line of a saved configuration: the program and the
// configuration number, then the rest.
__attribute__((format(printf, 3, 4))) void command(const char *progname, int n,
                                                   const char *format, ...)
{
    // Prefix and tail share these 256 bytes. The longest tail, "-m set -l" with eight full
    // addresses, takes 9 + 128 = 137 characters, which leaves 118 for the prefix.
    char cmd[256];
    int len = std::snprintf(cmd, sizeof cmd, "%s -c %d ", progname, n);
    // A prefix that fills the buffer drops the whole line; going on would make the remaining size
    // below wrap around.
    if (len < 0 || static_cast<size_t>(len) >= sizeof cmd)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(cmd + len, sizeof cmd - static_cast<size_t>(len), format, args);
    va_end(args);
    line("command", "string", cmd);
}

void print_block(const ConfEntry &e)
{
    const uint32_t f = e.flags;
    std::puts("     <vrrp_conf_info>");
    line_int("config_no", e.config_no);
    // Reports the real state: an entry marked enabled whose daemon has ended shows "disable". The
    // enabled test comes first, so a disabled entry skips the process check and its removal of a
    // stale file.
    line("mode", "string", e.enabled == 1 && daemon_running(e) ? "enable" : "disable");
    line("ifnameset", "string", truth(f & kSetIfname));
    line("v_ipaddrset", "string", truth(f & kSetAddrs));
    line("vridset", "string", truth(f & kSetVrid));
    line("ifname", "string", field(e.ifname, sizeof e.ifname));
    char vrid[16] = "";
    // Vrid 0 means not set and is answered as an empty element, which is why line() is used here
    // and not line_int().
    if (e.vrid != 0)
        std::snprintf(vrid, sizeof vrid, "%d", e.vrid);
    line("vrid", "int", vrid);
    line("ipaddr_owner", "string", truth(f & kOwner));
    // Bounds the loop whatever the stored count says: -1 prints no address, 12 prints eight.
    const int n = e.v_ipaddrnum < 0 ? 0 : e.v_ipaddrnum > 8 ? 8 : e.v_ipaddrnum;
    for (int i = 0; i < n; ++i) {
        char text[INET_ADDRSTRLEN];
        dotted(e.v_ipaddr[i], text);
        line("v_ipaddr", "ipaddr", text);
    }
    // Keeps at least one v_ipaddr element in each block, empty when there is no address.
    if (n == 0)
        line("v_ipaddr", "ipaddr", "");
    line_int("v_ipaddrnum", e.v_ipaddrnum);
    // The flag decides, not the value: without it the stored number is ignored and the default
    // shown.
    line_int("priority", (f & kSetPriority) ? e.priority : kDefaultPriority);
    const bool auth = f & kSetAuth;
    line("auth_type", "string", auth ? "auth_pass" : "auth_none");
    // The password is a secret: shown as a mask of fixed length.
    line("auth_data", "string", auth ? "********" : "");
    line_int("adver_int", (f & kSetInterval) ? e.adver_int : kDefaultInterval);
    // "enable" is the default, so "disable" needs both the flag and a stored 0; a 0 without the
    // flag still shows "enable".
    line("preempt", "string", (f & kSetPreempt) && e.preempt == 0 ? "disable" : "enable");
    line("vmac_addr", "string", (f & kSetVmac) && e.vmac_addr == 0 ? "disable" : "enable");
    std::puts("     </vrrp_conf_info>");
}

}  // namespace

void print_ok()
{
    tarn::xml::Writer w(stdout, {1, 0});
    tarn::xml::answer_ok(w);
}

void print_show(const ConfTable &t, int config_no)
{
    // Looks for a match before printing, since print_ok writes a complete answer of its own and
    // could not follow an opened <response>. Number 0 asks for all entries; slots whose own number
    // is 0 are free and are skipped.
    bool any = false;
    for (const ConfEntry &e : t.entry)
        any = any || (e.config_no != 0 && (config_no == 0 || e.config_no == config_no));
    if (!any) {
        print_ok();
        return;
    }
    std::printf("<response>\n <data>\n <showmode>%s</showmode>\n   <vrrp_conf_infos>\n",
                config_no != 0 ? "disp" : "alldisp");
    for (const ConfEntry &e : t.entry)
        if (e.config_no != 0 && (config_no == 0 || e.config_no == config_no))
            print_block(e);
    std::fputs("   </vrrp_conf_infos>\n </data>\n <result>OK</result>\n</response>\n", stdout);
}

// Emits the commands in an order that can be replayed: create first, then the sets, and enable
// last, because an enabled configuration refuses changes and enabling needs interface, address and
// vrid.
void print_showconf(const ConfEntry &e, const char *progname)
{
    const uint32_t f = e.flags;
    const int n = e.config_no;
    std::fputs("<response>\n <config>\n", stdout);
    command(progname, n, "-m create");
    if (f & kSetIfname)
        command(progname, n, "-m set -i %.16s", e.ifname);
    // Own-address mode wins over the list: the keyword is saved, not the addresses stored at the
    // moment.
    if (f & kOwnAddr) {
        command(progname, n, "-m set -l ownaddr");
    } else if (f & kSetAddrs) {
        // Each address adds at most 16 characters with its leading space, so eight need 128 plus
        // the NUL and fit in these 136 bytes; len therefore stays below the size.
        char list[8 * (INET_ADDRSTRLEN + 1)] = "";
        size_t len = 0;
        for (int i = 0; i < e.v_ipaddrnum && i < 8; ++i) {
            char text[INET_ADDRSTRLEN];
            dotted(e.v_ipaddr[i], text);
            len += static_cast<size_t>(std::snprintf(list + len, sizeof list - len, " %s", text));
        }
        command(progname, n, "-m set -l%s", list);
    }
    if (f & kSetVrid)
        command(progname, n, "-m set -v %d", e.vrid);
    // A value equal to the default is left out, as a fresh configuration shows the same number
    // without it.
    if ((f & kSetPriority) && e.priority != kDefaultPriority)
        command(progname, n, "-m set -p %d", e.priority);
    // The saved configuration keeps the password: the front end replays it.
    if (f & kSetAuth)
        command(progname, n, "-m set -a %.8s", e.auth_data);
    if ((f & kSetInterval) && e.adver_int != kDefaultInterval)
        command(progname, n, "-m set -d %d", e.adver_int);
    if ((f & kSetPreempt) && e.preempt == 0)
        command(progname, n, "-m set -s disable");
    if ((f & kSetVmac) && e.vmac_addr == 0)
        command(progname, n, "-m set -n disable");
    if (e.enabled == 1)
        command(progname, n, "-m enable");
    std::fputs(" </config>\n <result>OK</result>\n</response>\n", stdout);
}

}  // namespace vrrpsetup
