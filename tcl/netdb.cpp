/*
 * tclnetdb: the C library's network database (hosts, protocols, services) as
 * Tcl commands for the front end. Each command is one look-up turned into a
 * string result; a failed look-up answers the empty string with TCL_OK, so a
 * script tells success from failure by the emptiness of the answer. Only too
 * few words is an error; words beyond those a command needs are ignored.
 *
 * The library is built against the Tcl stubs and calls only what Tcl 8.4
 * already offers, so the same file loads into the appliance's 8.4
 * interpreter and into 8.6.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include <tcl.h>

#include "tarn/numread.h"

namespace {

/* Sets the command's answer. */
int answer(Tcl_Interp *interp, const char *text)
{
    Tcl_SetStringObj(Tcl_GetObjResult(interp), text, static_cast<int>(std::strlen(text)));
    return TCL_OK;
}

int answer_number(Tcl_Interp *interp, int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    return answer(interp, text);
}

/* Checks the word count; on too few words leaves the usage error. */
bool enough_words(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int needed,
                  const char *hint)
{
    if (objc >= needed)
        return true;
    Tcl_WrongNumArgs(interp, 1, objv, hint);
    return false;
}

/* gethostbyname hostname: the entry's first IPv4 address, dotted decimal. */
int gethostbyname_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!enough_words(interp, objc, objv, 2, "hostname"))
        return TCL_ERROR;
    const hostent *h = gethostbyname(Tcl_GetString(objv[1]));
    if (h == nullptr || h->h_addrtype != AF_INET || h->h_length != 4 ||
        h->h_addr_list[0] == nullptr)
        return answer(interp, "");
    const auto *b = reinterpret_cast<const unsigned char *>(h->h_addr_list[0]);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return answer(interp, text);
}

/* getprotobyname protocol: the protocol's number. */
int getprotobyname_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!enough_words(interp, objc, objv, 2, "protocol"))
        return TCL_ERROR;
    const protoent *p = getprotobyname(Tcl_GetString(objv[1]));
    return p ? answer_number(interp, p->p_proto) : answer(interp, "");
}

/* getprotobynumber protocol: the protocol's official name. */
int getprotobynumber_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!enough_words(interp, objc, objv, 2, "protocol"))
        return TCL_ERROR;
    auto number = tarn::read_dec(Tcl_GetString(objv[1]));
    const protoent *p = number ? getprotobynumber(*number) : nullptr;
    return answer(interp, p ? p->p_name : "");
}

/* getservbyname name proto: the service's port, in host order. */
int getservbyname_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!enough_words(interp, objc, objv, 3, "name, proto"))
        return TCL_ERROR;
    const servent *s = getservbyname(Tcl_GetString(objv[1]), Tcl_GetString(objv[2]));
    return s ? answer_number(interp, ntohs(static_cast<uint16_t>(s->s_port))) : answer(interp, "");
}

/* getservbyport port protocol: the service's official name. The C library
 * takes the port in network order; like htons, only its low 16 bits count. */
int getservbyport_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!enough_words(interp, objc, objv, 3, "port, protocol"))
        return TCL_ERROR;
    auto port = tarn::read_dec(Tcl_GetString(objv[1]));
    const servent *s = nullptr;
    if (port)
        s = getservbyport(htons(static_cast<uint16_t>(*port)), Tcl_GetString(objv[2]));
    return answer(interp, s ? s->s_name : "");
}

struct Command {
    const char *name;
    Tcl_ObjCmdProc *proc;
};

constexpr Command commands[] = {
    {"gethostbyname", gethostbyname_cmd},
    {"getprotobyname", getprotobyname_cmd},
    {"getprotobynumber", getprotobynumber_cmd},
    {"getservbyname", getservbyname_cmd},
    {"getservbyport", getservbyport_cmd},
};

} // namespace

/* Called by `load ... Netdb` and through the package index by
 * `package require Netdb`. */
extern "C" DLLEXPORT int Netdb_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.4", 0) == nullptr)
        return TCL_ERROR;
    for (const Command &c : commands)
        Tcl_CreateObjCommand(interp, c.name, c.proc, nullptr, nullptr);
    return Tcl_PkgProvide(interp, TARN_TCL_PACKAGE, TARN_TCL_VERSION);
}
