// The embedded interpreter: the start-up script configures the daemon, and
// the front end's "Flush_cache" runs after every sampling pass.

#include <cstdio>

#include <tcl.h>

#include "daemon.h"

namespace perfmond {

namespace {

// Keeps one Tcl interpreter for the daemon in d.interp. script_start creates it and sources the
// start-up script, and its false return means that the interpreter or the script failed.
// script_flush evaluates Flush_cache in the same interpreter, so it finds the procedures that
// script defined, and a failure there is only logged. script_end deletes the interpreter.
constexpr const char *kScriptDir = "/usr/kelp/bin/tcl/histlogd";
constexpr const char *kScriptName = "perfmond_initial.tcl";
constexpr const char *kProgramName = "/usr/kelp/bin/perfmond";

Tcl_Interp *interp_of(Daemon &d) { return static_cast<Tcl_Interp *>(d.interp); }

}  // namespace

bool script_start(Daemon &d)
{
    Tcl_FindExecutable(kProgramName);
    Tcl_Interp *interp = Tcl_CreateInterp();
    // Stored before Tcl_Init and the script run, so that script_end can still delete the
    // interpreter when either of them fails.
    d.interp = interp;
    if (!interp)
        return false;
    Tcl_SetVar(interp, "argv0", kProgramName, TCL_GLOBAL_ONLY);
    const int r = Tcl_Init(interp);
    if (r != TCL_OK) {
        plog(d, "ERROR(%d):Tcl_Init\n", r);
        return false;
    }
    char command[121];
    snprintf(command, sizeof command, "source %s/%s", kScriptDir, kScriptName);
    if (Tcl_EvalEx(interp, command, -1, TCL_EVAL_GLOBAL) != TCL_OK) {
        plog(d, "MAIN:ERROR:readConfigFile:Tcl_EvalEx(%s)(%s).\n", command,
             Tcl_GetStringResult(interp));
        return false;
    }
    return true;
}

void script_flush(Daemon &d)
{
    Tcl_Interp *interp = interp_of(d);
    if (interp && Tcl_EvalEx(interp, "Flush_cache", -1, TCL_EVAL_GLOBAL) != TCL_OK)
        plog(d, "ERROR:Tcl Flush_cache(%s)\n", Tcl_GetStringResult(interp));
}

void script_end(Daemon &d)
{
    if (d.interp) {
        Tcl_DeleteInterp(interp_of(d));
        Tcl_Finalize();
    }
    d.interp = nullptr;
}

}  // namespace perfmond
