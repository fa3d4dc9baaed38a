// The interface's addresses, and the prefix-length script run through the
// embedded Tcl interpreter.
//
// The script is run as the Tcl command
//
//   exec /usr/kelp/bin/tcl/vrrpsetup_add2ndary.tcl a.b.c.d/0 ifname
//
// built as a list of words and evaluated word by word, never as a script
// text, so nothing in the interface name is substituted: brackets, dollars
// and backslashes reach the script as they are. It answers the prefix
// length of the interface network that holds the address (0-31), or 101 or
// 102 when the interface has no primary address for it.
#include "setup.hpp"

#include "errtext.h"
#include "tarn/numread.h"

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <tcl.h>
#include <unistd.h>

namespace vrrpsetup {

namespace {

constexpr const char *kScriptDir = "/usr/kelp/bin/tcl";
constexpr const char *kScript = "vrrpsetup_add2ndary.tcl";
constexpr int kEvalFailed = 100;

// Words that Tcl's exec takes as a redirection, a pipe or "in the
// background" instead of an argument. An interface name of that form cannot
// be handed to the script as it is, so it is refused rather than run.
bool exec_takes_as_syntax(const char *word)
{
    return word[0] == '<' || word[0] == '>' || word[0] == '|' ||
           std::strncmp(word, "2>", 2) == 0 || std::strcmp(word, "&") == 0;
}

// The script's answer for one address, or kEvalFailed.
int run_script(Tcl_Interp *interp, uint32_t addr, const char *ifname)
{
    if (exec_takes_as_syntax(ifname))
        return kEvalFailed;
    char path[128];
    std::snprintf(path, sizeof path, "%s/%s", kScriptDir, kScript);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&addr);
    char arg[32];
    std::snprintf(arg, sizeof arg, "%d.%d.%d.%d/%d", b[0], b[1], b[2], b[3], 0);
    Tcl_Obj *words[4] = {
        Tcl_NewStringObj("exec", -1),
        Tcl_NewStringObj(path, -1),
        Tcl_NewStringObj(arg, -1),
        Tcl_NewStringObj(ifname, -1),
    };
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    int rc = Tcl_EvalObjv(interp, 4, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    if (rc != TCL_OK)
        return kEvalFailed;
    auto v = tarn::read_dec(Tcl_GetStringResult(interp));
    return v ? *v : -1;
}

}  // namespace

bool interface_exists(const char *ifname)
{
    return if_nametoindex(ifname) != 0;
}

bool primary_address(const char *ifname, uint32_t *addr)
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strncpy(ifr.ifr_name, ifname, IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFADDR, &ifr) == 0;
    close(s);
    if (ok)
        *addr = reinterpret_cast<sockaddr_in *>(&ifr.ifr_addr)->sin_addr.s_addr;
    return ok;
}

int compute_prefixes(Tcl_Interp *interp, ConfEntry &e, const uint32_t *addrs, int naddr,
                     uint8_t *prefix, bool quiet)
{
    int code = 0;
    for (int i = 0; i < naddr && code == 0; ++i) {
        int v = run_script(interp, addrs[i], e.ifname);
        if (v >= 0 && v <= 31)
            prefix[i] = static_cast<uint8_t>(v);
        else if (v == 101 || v == 102)
            code = kNoPrimary;
        else
            code = kTcl;
    }
    uint32_t primary = 0;
    if (code == 0 && !primary_address(e.ifname, &primary))
        code = kNoInterface;
    if (code != 0) {
        if (!quiet) {
            if (code == kNoInterface)
                report_config(code, e.config_no, e.ifname);
            else
                report(code);
        }
        return code;
    }
    e.flags &= ~kOwner;
    for (int i = 0; i < naddr; ++i)
        if (addrs[i] == primary)
            e.flags |= kOwner;
    return 0;
}

}  // namespace vrrpsetup
