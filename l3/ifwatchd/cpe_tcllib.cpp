// The daemon's interpreter: Tcl and TclX, and the front end's start-up
// script, whose l3_begin_critical and l3_end_critical bracket every message.
#include <tcl.h>
#include <tclExtend.h>

#include "ifwatchd.h"

namespace ifw {
namespace {

constexpr const char *kUnit = "cpe_tcllib";
constexpr const char *kStartup = "source /usr/kelp/lib/tcl/l3_globalfunc.tcl";

Tcl_Interp *g_interp;

} // namespace

bool cpe_tclinit()
{
    Tcl_FindExecutable(nullptr);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (!interp)
        return false;
    if (Tcl_Init(interp) != TCL_OK) {
        IFW_ERR(0, "Tcl Init Error (%s)\n", Tcl_GetStringResult(interp));
        Tcl_DeleteInterp(interp);
        return false;
    }
    if (Tclx_Init(interp) != TCL_OK) {
        IFW_ERR(0, "Tclx Init Error (%s)\n", Tcl_GetStringResult(interp));
        Tcl_DeleteInterp(interp);
        return false;
    }
    if (Tcl_Eval(interp, kStartup) != TCL_OK) {
        IFW_ERR(0, "Tcl Command Error(%s)\n", kStartup);
        Tcl_DeleteInterp(interp);
        return false;
    }
    g_interp = interp;
    return true;
}

bool tcl_eval(const char *command)
{
    return g_interp && Tcl_Eval(g_interp, command) == TCL_OK;
}

} // namespace ifw
