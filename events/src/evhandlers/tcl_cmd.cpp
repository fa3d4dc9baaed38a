// Tcl through the daemon's interpreter. The library reaches Tcl only through
// the stubs table of the interpreter it is given, so it works in an 8.4
// interpreter as in 8.6, and uses no call that 8.4 lacks.

#include "internal.h"
#include "tarn/export.h"

#include <cerrno>
#include <cstdio>

namespace evh {

Tcl_Interp *interp_of(const HandlerContext *ctx)
{
    if (ctx == nullptr || ctx->interp == nullptr)
        return nullptr;
    Tcl_Interp *interp = reinterpret_cast<Tcl_Interp *>(ctx->interp);
    if (tclStubsPtr == nullptr && Tcl_InitStubs(interp, "8.4", 0) == nullptr)
        return nullptr;
    return interp;
}

bool command_of_words(const HandlerContext *ctx, const Buffer &buf, int count, const char *const words[])
{
    if (interp_of(ctx) == nullptr)
        return false;
    char *list = Tcl_Merge(count, words);
    if (list == nullptr)
        return false;
    const std::size_t len = std::strlen(list);
    const bool fits = len < buf.size();
    if (fits)
        std::memcpy(buf.get(), list, len + 1);
    Tcl_Free(list);
    return fits;
}

bool source_script(const HandlerContext *ctx, const char *path, const char *failure)
{
    Buffer cmd(128);
    if (!cmd || interp_of(ctx) == nullptr)
        return false;
    std::snprintf(cmd.get(), cmd.size(), "source %s", path);
    ResultReset reset(ctx);
    const char *result = "";
    if (libevhdr_TCL_cmd(ctx, cmd.get(), &result) != 0) {
        EVH_TRACE(ctx, failure, Tcl_GetStringResult(interp_of(ctx)));
        return false;
    }
    return true;
}

namespace {

// True when the interpreter's error code says that the child of an `exec`
// had already been reaped when Tcl waited for it: "POSIX ECHILD ...".
bool lost_child(Tcl_Interp *interp)
{
    Tcl_Obj *code = Tcl_GetVar2Ex(interp, "errorCode", nullptr, TCL_GLOBAL_ONLY);
    if (code == nullptr)
        return false;
    Tcl_Obj *kind = nullptr, *name = nullptr;
    if (Tcl_ListObjIndex(nullptr, code, 0, &kind) != TCL_OK || Tcl_ListObjIndex(nullptr, code, 1, &name) != TCL_OK ||
        kind == nullptr || name == nullptr)
        return false;
    return std::strcmp(Tcl_GetString(kind), "POSIX") == 0 && std::strcmp(Tcl_GetString(name), "ECHILD") == 0;
}

} // namespace
} // namespace evh

TARN_EXPORT int libevhdr_TCL_cmd(const HandlerContext *context, const char *script, const char **resultOut)
{
    EVH_TRACE(context, "libevhdr_TCL_cmd:[%s]\n", script ? script : "");
    Tcl_Interp *interp = evh::interp_of(context);
    if (interp == nullptr || script == nullptr)
        return -1;
    if (Tcl_EvalEx(interp, script, -1, TCL_EVAL_GLOBAL) != TCL_OK && !evh::lost_child(interp)) {
        const int err = errno;
        EVH_TRACE(context, "libevhdr_TCL_cmd:ERROR:Tcl_Eval[%s](%d)\n", Tcl_GetStringResult(interp), err);
        return -1;
    }
    if (resultOut != nullptr)
        *resultOut = Tcl_GetStringResult(interp);
    return 0;
}
