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

// The bracket commands are evaluated from objects kept for the life of the
// interpreter, so each is compiled once rather than for every message.
bool tcl_eval(const char *command)
{
    static struct {
        const char *text;
        Tcl_Obj *obj;
    } kept[4];
    if (!g_interp)
        return false;
    Tcl_Obj *obj = nullptr;
    for (auto &k : kept) {
        if (k.text == command) {
            obj = k.obj;
            break;
        }
        if (!k.text) {
            k.text = command;
            k.obj = obj = Tcl_NewStringObj(command, -1);
            Tcl_IncrRefCount(obj);
            break;
        }
    }
    if (!obj)
        return Tcl_Eval(g_interp, command) == TCL_OK;
    return Tcl_EvalObjEx(g_interp, obj, 0) == TCL_OK;
}

} // namespace ifw
