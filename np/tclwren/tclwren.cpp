// tclwren: the NP control library's statistics clearing as a Tcl command.
//
//   clearl3stats kinds
//
// Clears every statistic of the NP host-interface driver (the argument is
// read but changes nothing) and sets the result
// "<response><result>OK</result></response>", or
// "<response><result>NG</result><errno>-N</errno></response>" with the
// library's error number N negated; it returns TCL_OK either way.
#include <tcl.h>

#include <cstdio>

#include "wrenctl.h"

namespace {

int clearl3stats(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "kinds");
        return TCL_ERROR;
    }
    const int rc = wren_clrstat(-1, 0);
    char answer[96];
    if (rc == 0)
        std::snprintf(answer, sizeof answer, "<response><result>OK</result></response>");
    else
        std::snprintf(answer, sizeof answer,
                      "<response><result>NG</result><errno>%d</errno></response>", -rc);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(answer, -1));
    return TCL_OK;
}

} // namespace

extern "C" DLLEXPORT int Tclwren_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.4", 0) == nullptr)
        return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "clearl3stats", clearl3stats, nullptr, nullptr);
    return TCL_OK;
}
