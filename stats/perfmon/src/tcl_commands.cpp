/*
 * The Tcl commands of libperfmon for the front end. Each command answers a
 * text (the code, and for the queries the values) with TCL_OK; a wrong word
 * count or an unreadable debug or mtype word answers -7.
 *
 * Built against the Tcl stubs and with calls Tcl 8.4 already has, so the
 * library loads into the appliance's 8.4 interpreter and into 8.6.
 */
#include <cstdio>
#include <cstring>

#include <tcl.h>

#include "layout.h"
#include "tarn/export.h"
#include "tarn/numread.h"

namespace {

// Registers the front end's commands with a Tcl interpreter and answers them. Each handler reads
// its words, calls a libsmtnce function and leaves the reply as the interpreter's result; failures
// travel in that text, since the handlers end in answer() and so return TCL_OK. Some handlers
// serve several commands, and the ClientData given at registration picks the library function,
// either as a flag or as a function pointer cast back to its type. Libperfmon_Init has to run
// first, as it fills the stub table behind the Tcl calls.
int answer(Tcl_Interp *interp, const char *text)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_OK;
}

int answer_code(Tcl_Interp *interp, int code)
{
    char text[16];
    snprintf(text, sizeof text, "%d", code);
    return answer(interp, text);
}

// "debug" is read as an unsigned number ("%lu").
bool read_debug(Tcl_Obj *word, unsigned *debug)
{
    auto v = tarn::read_udec(Tcl_GetString(word));
    if (!v)
        return false;
    *debug = *v;
    return true;
}

bool read_mtype(Tcl_Obj *word, int *mtype)
{
    auto v = tarn::read_dec(Tcl_GetString(word));
    // Both bounds are inclusive, and *mtype is written only on success.
    if (!v || *v < 1 || *v > SMTNCE_MTYPES)
        return false;
    *mtype = *v;
    return true;
}

// Libsmtnce_Set_Counter / Libsmtnce_Clear_Counter debug group statistic index
int counter_cmd(ClientData set, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    unsigned debug;
    // objc counts the command name too, and is tested before objv[1] is read, as a short call has
    // no such element.
    if (objc != 5 || !read_debug(objv[1], &debug))
        return answer_code(interp, SMTNCE_ERR_ARGS);
    const char *g = Tcl_GetString(objv[2]), *s = Tcl_GetString(objv[3]), *i = Tcl_GetString(objv[4]);
    return answer_code(interp, set ? libsmtnce_Set_Counter(debug, g, s, i)
                                   : libsmtnce_Clear_Counter(debug, g, s, i));
}

// Libsmtnce_Clear_Log / Libsmtnce_GracefulStop / Libsmtnce_Debug debug
int plain_cmd(ClientData op, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    unsigned debug;
    if (objc != 2 || !read_debug(objv[1], &debug))
        return answer_code(interp, SMTNCE_ERR_ARGS);
    // The pointer registered for this handler must really be an int (*)(unsigned); the cast hides
    // a mismatch from the compiler.
    auto fn = reinterpret_cast<int (*)(unsigned)>(op);
    return answer_code(interp, fn(debug));
}

// Libsmtnce_Get_Status / Libsmtnce_Get_Log debug mtype
int document_cmd(ClientData op, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    unsigned debug;
    int mtype;
    if (objc != 3 || !read_debug(objv[1], &debug) || !read_mtype(objv[2], &mtype))
        return answer_code(interp, SMTNCE_ERR_ARGS);
    // The debug word has been checked for its form only; the library function receives just the
    // mtype.
    auto fn = reinterpret_cast<int (*)(int)>(op);
    return answer_code(interp, fn(mtype));
}

void fill_names(mainte_query_t &q, Tcl_Obj *const names[3])
{
    perfmon::copy_name(q.group, sizeof q.group, Tcl_GetString(names[0]));
    perfmon::copy_name(q.statistic, sizeof q.statistic, Tcl_GetString(names[1]));
    perfmon::copy_name(q.index, sizeof q.index, Tcl_GetString(names[2]));
}

// Libsmtnce_get_mainteVal value group statistic index [extra]
int mainte_val_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    // Holds the longest successful reply: a 0, two 20-digit numbers, two blanks and the NUL make
    // 44 bytes.
    char text[48];
    // Six words means the optional extra one is there; it is accepted and not read.
    if (objc != 5 && objc != 6)
        return answer(interp, "-7 0 0");
    auto raw = tarn::read_udec(Tcl_GetString(objv[1]));
    if (!raw) {
        snprintf(text, sizeof text, "%d 0 0", SMTNCE_ERR_VALUE);
        return answer(interp, text);
    }
    mainte_query_t q;
    // Cleared before the names go in, so fields this command does not set are zero when the
    // library sees the query.
    memset(&q, 0, sizeof q);
    fill_names(q, objv + 2);
    q.raw = *raw;
    int r = libsmtnce_get_mainteVal(&q);
    if (r != 0)
        snprintf(text, sizeof text, "%d 0 0", r);
    else
        snprintf(text, sizeof text, "%d %lu %lu", 0, static_cast<unsigned long>(q.u.value.high),
                 static_cast<unsigned long>(q.u.value.low));
    return answer(interp, text);
}

// Libsmtnce_get_throughput group statistic index [extra]
int throughput_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    char text[128];
    if (objc != 4 && objc != 5)
        return answer(interp, "-7 0 0");
    mainte_query_t q;
    memset(&q, 0, sizeof q);
    fill_names(q, objv + 1);
    int r = libsmtnce_get_throughput(&q);
    // Rates are rounded to whole numbers in the reply, so 8.0 is answered as 8 and 0.4 as 0.
    if (r != 0)
        snprintf(text, sizeof text, "%d 0 0", r);
    else
        snprintf(text, sizeof text, "%d %.0f %.0f", r, q.u.rate_short, q.rate_long);
    return answer(interp, text);
}

struct Command {
    const char *name;
    Tcl_ObjCmdProc *proc;
    ClientData data;
};

}  // namespace

TARN_EXPORT int Libperfmon_Init(Tcl_Interp *interp)
{
    // Must come before any other Tcl call, because those go through the table of pointers filled
    // here. The 0 means that 8.4 is a minimum and not an exact version.
    if (Tcl_InitStubs(interp, "8.4", 0) == nullptr)
        return TCL_ERROR;
    const Command commands[] = {
        {"Libsmtnce_Set_Counter", counter_cmd, reinterpret_cast<ClientData>(1)},
        {"Libsmtnce_Clear_Counter", counter_cmd, nullptr},
        {"Libsmtnce_Clear_Log", plain_cmd, reinterpret_cast<ClientData>(&libsmtnce_Clear_Log)},
        {"Libsmtnce_GracefulStop", plain_cmd, reinterpret_cast<ClientData>(&libsmtnce_GracefulStop)},
        {"Libsmtnce_Debug", plain_cmd, reinterpret_cast<ClientData>(&libsmtnce_Debug)},
        {"Libsmtnce_Get_Status", document_cmd, reinterpret_cast<ClientData>(&libsmtnce_print_status)},
        {"Libsmtnce_Get_Log", document_cmd, reinterpret_cast<ClientData>(&libsmtnce_print_log)},
        {"Libsmtnce_get_mainteVal", mainte_val_cmd, nullptr},
        {"Libsmtnce_get_throughput", throughput_cmd, nullptr},
    };
    // Tcl keeps the name, handler and data itself, so the table can live on the stack.
    for (const Command &c : commands)
        Tcl_CreateObjCommand(interp, c.name, c.proc, c.data, nullptr);
    return Tcl_PkgProvide(interp, "Libperfmon", "1.0");
}
