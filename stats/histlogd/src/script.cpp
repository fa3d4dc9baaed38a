// The embedded interpreter: the configuration script and its procedures,
// the initialisation script, and the counter reads. Names that come from
// the socket are handed to the procedures as literal words of their own
// (Tcl_EvalObjv), never pasted into a script: brackets, dollars, braces,
// semicolons and blanks in them stay data.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tcl.h>

#include "histlogd.h"

namespace histlogd {
namespace {

constexpr const char *kConfDir = "/usr/kelp/bin/tcl/histlogd";
constexpr const char *kConfName = "histlogd_conf.tcl";
constexpr const char *kInitialName = "histlogd_initial.tcl";
constexpr const char *kProgramName = "/usr/kelp/bin/histlogd";

Tcl_Interp *interp_of(const State &s) { return static_cast<Tcl_Interp *>(s.interp); }

// Evaluates `proc` and its literal words at global level: the Tcl code,
// or -1 when the command would be longer than the procedures take.
int eval_words(State &s, const char *proc, const char *const words[], int n)
{
    size_t len = strlen(proc);
    for (int i = 0; i < n; ++i)
        len += 1 + strlen(words[i]);
    if (len > kMaxCommand)
        return -1;
    Tcl_Interp *interp = interp_of(s);
    Tcl_Obj *objv[4];
    objv[0] = Tcl_NewStringObj(proc, -1);
    for (int i = 0; i < n; ++i)
        objv[i + 1] = Tcl_NewStringObj(words[i], -1);
    for (int i = 0; i <= n; ++i)
        Tcl_IncrRefCount(objv[i]);
    const int r = Tcl_EvalObjv(interp, n + 1, objv, TCL_EVAL_GLOBAL);
    for (int i = 0; i <= n; ++i)
        Tcl_DecrRefCount(objv[i]);
    return r;
}

// A whole integer result.
bool whole_int(const char *text, long *value)
{
    char *end;
    const long v = strtol(text, &end, 10);
    if (end == text)
        return false;
    while (*end == ' ')
        ++end;
    if (*end)
        return false;
    *value = v;
    return true;
}

void read_defaults(State &s)
{
    Tcl_Interp *interp = interp_of(s);
    for (int n = 0; n < kDefaults; ++n) {
        char command[32];
        snprintf(command, sizeof command, "Get_default_value %d", n);
        long v = -1;
        const bool ran = Tcl_EvalEx(interp, command, -1, TCL_EVAL_GLOBAL) == TCL_OK;
        const char *result = Tcl_GetStringResult(interp);
        // Each default must be a whole number from 1 to 65535: a zero
        // interval, ring size or slot count would divide by zero or make
        // an empty ring.
        if (!ran || !whole_int(result, &v) || v <= 0 || v > 65535) {
            hlog(s, "MAIN:ERROR:readConfigFile:Tcl_EvalEx(%s)(%s).\n", command, result);
            continue;
        }
        hlog(s, "MAIN:Tcl_EvalEx result[%s].\n", result);
        s.defaults[n] = static_cast<uint16_t>(v);
    }
    if (Tcl_EvalEx(interp, "Get_access_cmd_path", -1, TCL_EVAL_GLOBAL) == TCL_OK &&
        strlen(Tcl_GetStringResult(interp)) <= kMaxCommand)
        snprintf(s.access_path, sizeof s.access_path, "%s", Tcl_GetStringResult(interp));
    else
        snprintf(s.access_path, sizeof s.access_path, "%s", kConfDir);
}

}  // namespace

bool script_start(State &s)
{
    Tcl_FindExecutable(kProgramName);
    Tcl_Interp *interp = Tcl_CreateInterp();
    s.interp = interp;
    if (!interp)
        return false;
    Tcl_SetVar(interp, "argv0", kProgramName, TCL_GLOBAL_ONLY);
    const int r = Tcl_Init(interp);
    if (r != TCL_OK) {
        hlog(s, "ERROR(%d):Tcl_Init\n", r);
        return false;
    }
    char command[kMaxCommand + 1 + 64];
    snprintf(command, sizeof command, "source %s/%s", kConfDir, kConfName);
    if (Tcl_EvalEx(interp, command, -1, TCL_EVAL_GLOBAL) != TCL_OK) {
        hlog(s, "MAIN:ERROR:readConfigFile:Tcl_EvalEx(%s)(%s).\n", command, Tcl_GetStringResult(interp));
        s.access_path[0] = 0;
    } else {
        read_defaults(s);
    }
    // The initialisation script as one literal word: a path with blanks or
    // brackets is a file name, nothing else.
    snprintf(command, sizeof command, "%s/%s", s.access_path, kInitialName);
    const char *words[] = {command};
    if (eval_words(s, "source", words, 1) != TCL_OK) {
        hlog(s, "MAIN:ERROR:readConfigFile:Tcl_EvalEx(source %s)(%s).\n", command, Tcl_GetStringResult(interp));
        return false;
    }
    return true;
}

bool script_int(State &s, const char *proc, const char *const words[], int n, long *value)
{
    const int r = eval_words(s, proc, words, n);
    const char *result = r == -1 ? "command too long" : Tcl_GetStringResult(interp_of(s));
    if (r != TCL_OK || !whole_int(result, value)) {
        hlog(s, "ERROR:Tcl_Eval(%s).\n", result);
        return false;
    }
    return true;
}

int script_read(State &s, const slog_counter_t &c, uint32_t &high, uint32_t &low, char *text, size_t cap)
{
    char g[SLOG_NAME_GROUP + 1] = {}, st[SLOG_NAME_STAT + 1] = {}, ix[SLOG_NAME_INDEX + 1] = {};
    memcpy(g, c.group, sizeof c.group);
    memcpy(st, c.statistic, sizeof c.statistic);
    memcpy(ix, c.index, sizeof c.index);
    const char *words[] = {g, st, ix};
    text[0] = 0;
    const int r = eval_words(s, "Stats_access_main", words, 3);
    if (r == -1) {
        hlog(s, "ERROR:Tcl_access_engine system command failed(%d).\n", 1);
        return 1;
    }
    const char *result = Tcl_GetStringResult(interp_of(s));
    if (s.flags & kLogOn)
        snprintf(text, cap, "%s", result);
    if (r != TCL_OK) {
        hlog(s, "ERROR:Tcl_access_engine system command failed(%d).\n", r);
        return 2;
    }
    // "status n n high low": five numbers and nothing else.
    long field[5];
    int got = 0;
    const char *p = result;
    for (; got < 5; ++got) {
        char *end;
        field[got] = got < 3 ? strtol(p, &end, 10) : static_cast<long>(strtoul(p, &end, 10));
        if (end == p)
            break;
        p = end;
    }
    while (*p == ' ')
        ++p;
    if (got != 5 || *p) {
        hlog(s, "ERROR:Tcl_access_engine illegal output(%s).\n", result);
        return got >= 1 && field[0] != 0 ? static_cast<int>(field[0] < 0 ? -field[0] : field[0]) : 2;
    }
    const int status = static_cast<int>(field[0]);
    const unsigned long hi = static_cast<unsigned long>(field[3]), lo = static_cast<unsigned long>(field[4]);
    if (status != 0) {
        hlog(s, "ERROR:Tcl_access_engine [%d]:%s/%s/%s.(%s)(%d)\n", status, g, st, ix, result, status);
        return status < 0 ? -status : status;
    }
    high = static_cast<uint32_t>(hi);
    low = static_cast<uint32_t>(lo);
    return 0;
}

void script_flush(State &s)
{
    Tcl_Interp *interp = interp_of(s);
    if (interp && Tcl_EvalEx(interp, "Flush_cache", -1, TCL_EVAL_GLOBAL) != TCL_OK)
        hlog(s, "ERROR:Tcl Flush_cache(%s)\n", Tcl_GetStringResult(interp));
}

void script_end(State &s)
{
    if (s.interp) {
        Tcl_DeleteInterp(interp_of(s));
        if (!s.in_sampler)
            Tcl_Finalize();
    }
    s.interp = nullptr;
}

}  // namespace histlogd
