// The answers of show and showconf.
#include "setup.hpp"

#include "tarn/xmlanswer.h"
#include "tarn/xmlwriter.h"

#include <arpa/inet.h>
#include <cstring>
#include <string_view>

namespace vrrpsetup {

namespace {

std::string_view field(const char *text, size_t size)
{
    return std::string_view(text, strnlen(text, size));
}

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

void print_block(const ConfEntry &e)
{
    const uint32_t f = e.flags;
    std::puts("     <vrrp_conf_info>");
    line_int("config_no", e.config_no);
    line("mode", "string", e.enabled == 1 && daemon_running(e) ? "enable" : "disable");
    line("ifnameset", "string", truth(f & kSetIfname));
    line("v_ipaddrset", "string", truth(f & kSetAddrs));
    line("vridset", "string", truth(f & kSetVrid));
    line("ifname", "string", field(e.ifname, sizeof e.ifname));
    char vrid[16] = "";
    if (e.vrid != 0)
        std::snprintf(vrid, sizeof vrid, "%d", e.vrid);
    line("vrid", "int", vrid);
    line("ipaddr_owner", "string", truth(f & kOwner));
    const int n = e.v_ipaddrnum < 0 ? 0 : e.v_ipaddrnum > 8 ? 8 : e.v_ipaddrnum;
    for (int i = 0; i < n; ++i) {
        char text[INET_ADDRSTRLEN];
        dotted(e.v_ipaddr[i], text);
        line("v_ipaddr", "ipaddr", text);
    }
    if (n == 0)
        line("v_ipaddr", "ipaddr", "");
    line_int("v_ipaddrnum", e.v_ipaddrnum);
    line_int("priority", (f & kSetPriority) ? e.priority : kDefaultPriority);
    const bool auth = f & kSetAuth;
    line("auth_type", "string", auth ? "auth_pass" : "auth_none");
    // The password is a secret: shown as a mask of fixed length.
    line("auth_data", "string", auth ? "********" : "");
    line_int("adver_int", (f & kSetInterval) ? e.adver_int : kDefaultInterval);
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

void print_showconf(const ConfEntry &e, const char *progname)
{
    const uint32_t f = e.flags;
    const int n = e.config_no;
    char cmd[256];
    auto put = [](const char *text) { line("command", "string", text); };
    std::fputs("<response>\n <config>\n", stdout);
    std::snprintf(cmd, sizeof cmd, "%s -c %d -m create", progname, n);
    put(cmd);
    if (f & kSetIfname) {
        std::snprintf(cmd, sizeof cmd, "%s -c %d -m set -i %.16s", progname, n, e.ifname);
        put(cmd);
    }
    if (f & kOwnAddr) {
        std::snprintf(cmd, sizeof cmd, "%s -c %d -m set -l ownaddr", progname, n);
        put(cmd);
    } else if (f & kSetAddrs) {
        int len = std::snprintf(cmd, sizeof cmd, "%s -c %d -m set -l", progname, n);
        for (int i = 0; i < e.v_ipaddrnum && i < 8 && len > 0 && len < 200; ++i) {
            char text[INET_ADDRSTRLEN];
            dotted(e.v_ipaddr[i], text);
            len += std::snprintf(cmd + len, sizeof cmd - len, " %s", text);
        }
        put(cmd);
    }
    if (f & kSetVrid) {
        std::snprintf(cmd, sizeof cmd, "%s -c %d -m set -v %d", progname, n, e.vrid);
        put(cmd);
    }
    if ((f & kSetPriority) && e.priority != kDefaultPriority) {
        std::snprintf(cmd, sizeof cmd, "%s -c %d -m set -p %d", progname, n, e.priority);
        put(cmd);
    }
    // The saved configuration keeps the password: the front end replays it.
    if (f & kSetAuth) {
        std::snprintf(cmd, sizeof cmd, "%s -c %d -m set -a %.8s", progname, n, e.auth_data);
        put(cmd);
    }
    if ((f & kSetInterval) && e.adver_int != kDefaultInterval) {
        std::snprintf(cmd, sizeof cmd, "%s -c %d -m set -d %d", progname, n, e.adver_int);
        put(cmd);
    }
    if ((f & kSetPreempt) && e.preempt == 0) {
        std::snprintf(cmd, sizeof cmd, "%s -c %d -m set -s disable", progname, n);
        put(cmd);
    }
    if ((f & kSetVmac) && e.vmac_addr == 0) {
        std::snprintf(cmd, sizeof cmd, "%s -c %d -m set -n disable", progname, n);
        put(cmd);
    }
    if (e.enabled == 1) {
        std::snprintf(cmd, sizeof cmd, "%s -c %d -m enable", progname, n);
        put(cmd);
    }
    std::fputs(" </config>\n <result>OK</result>\n</response>\n", stdout);
}

}  // namespace vrrpsetup
