/*
 * The Tcl commands of libhistlog for the front end. Each command answers
 * with TCL_OK: the code ("%d"), or for the documents "0 {" document "}".
 * A wrong word count or an unreadable number answers -7.
 *
 * Built against the Tcl stubs and with calls Tcl 8.4 already has, so the
 * library loads into the appliance's 8.4 interpreter and into 8.6.
 */
#include <cstdio>
#include <cstring>

#include <tcl.h>

#include "histlog.h"
#include "layout.h"
#include "tarn/export.h"
#include "tarn/numread.h"

namespace {

// Errors travel as the command's result, not as Tcl errors, so a script has to look at the number.
// 16 bytes hold any 32-bit int with its sign and NUL.
int answer_code(Tcl_Interp *interp, int code)
{
    char text[16];
    snprintf(text, sizeof text, "%d", code);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_OK;
}

// A document as "0 {" document "}", or the code alone.
int answer_doc(Tcl_Interp *interp, int code, char *doc)
{
    // Code 0 without a document is reported as out of memory. With any other code there is no text
    // to free, because the document functions leave their output null on an error.
    if (code != 0 || !doc)
        return answer_code(interp, code != 0 ? code : SLOG_ERR_NOMEM);
    Tcl_Obj *r = Tcl_NewStringObj("0 {", -1);
    Tcl_AppendToObj(r, doc, -1);
    Tcl_AppendToObj(r, "}", -1);
    // Tcl_AppendToObj has copied the text, so it can be freed here. This function takes over the
    // document from its callers.
    libslog_free(doc);
    Tcl_SetObjResult(interp, r);
    return TCL_OK;
}

bool read_debug(Tcl_Obj *word, unsigned long *debug)
{
    auto v = tarn::read_udec(Tcl_GetString(word));
    if (!v)
        return false;
    *debug = *v;
    return true;
}

bool read_int(Tcl_Obj *word, int *out)
{
    auto v = tarn::read_dec(Tcl_GetString(word));
    if (!v)
        return false;
    *out = *v;
    return true;
}

// The request is zeroed first, so the fields not set here, the names among them, go out as zeros.
int send(unsigned long debug, uint16_t cmd, uint16_t format, uint16_t datalen, uint32_t value)
{
    slog_request_t req;
    memset(&req, 0, sizeof req);
    req.cmd = cmd;
    req.format = format;
    req.datalen = datalen;
    req.value = value;
    return libslog_SendCommand(debug, &req);
}

// The commands that only send their identifier: debug
int plain_cmd(ClientData cmd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    unsigned long debug;
    if (objc != 2 || !read_debug(objv[1], &debug))
        return answer_code(interp, SLOG_ERR_ARGS);
    // The command's identifier was stored as a number in the ClientData pointer by
    // Libhistlog_Init, so it is cast back and never followed as a pointer.
    return answer_code(interp, send(debug, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(cmd)), 0, 0, 0));
}

// Libslog_LL_Set_Interval debug interval
int interval_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    unsigned long debug;
    if (objc != 3 || !read_debug(objv[1], &debug))
        return answer_code(interp, SLOG_ERR_ARGS);
    auto v = tarn::read_udec(Tcl_GetString(objv[2]));
    if (!v)
        return answer_code(interp, SLOG_ERR_ARGS);
    slog_request_t req;
    memset(&req, 0, sizeof req);
    req.cmd = SLOG_CMD_LL_SET_INTERVAL;
    req.format = 1;
    req.datalen = 8;
    // The interval goes in as four raw bytes at byte 12 of the request, so this line depends on
    // the layout of slog_request_t.
    memcpy(reinterpret_cast<char *>(&req) + 12, &*v, 4);
    return answer_code(interp, libslog_SendCommand(debug, &req));
}

// Libslog_Set_Counter debug which cid group statistic index
int set_counter_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    unsigned long debug;
    int which, cid;
    if (objc != 7 || !read_debug(objv[1], &debug) || !read_int(objv[2], &which) || !read_int(objv[3], &cid))
        return answer_code(interp, SLOG_ERR_ARGS);
    const char *g = Tcl_GetString(objv[4]), *s = Tcl_GetString(objv[5]), *i = Tcl_GetString(objv[6]);
    // A name must be shorter than its field so that the NUL fits too. Longer ones are refused
    // before anything is sent, which keeps a cut name from reaching the daemon.
    if (strlen(g) >= SLOG_NAME_GROUP || strlen(s) >= SLOG_NAME_STAT || strlen(i) >= SLOG_NAME_INDEX)
        return answer_code(interp, SLOG_ERR_REFUSED);
    slog_request_t req;
    memset(&req, 0, sizeof req);
    req.cmd = which == 0 ? SLOG_CMD_LL_SET_COUNTER : SLOG_CMD_SL_SET_COUNTER;
    req.format = 2;
    req.datalen = 80;
    // The id is passed on without a range check here; a negative one becomes a large unsigned
    // value.
    req.value = static_cast<uint32_t>(cid);
    perfmon::copy_name(req.group, sizeof req.group, g);
    perfmon::copy_name(req.statistic, sizeof req.statistic, s);
    perfmon::copy_name(req.index, sizeof req.index, i);
    return answer_code(interp, libslog_SendCommand(debug, &req));
}

// Libslog_LL_Clear_Counter debug cid-list: one request per id, ascending,
// until one fails.
int ll_clear_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    unsigned long debug;
    if (objc != 3 || !read_debug(objv[1], &debug))
        return answer_code(interp, SLOG_ERR_ARGS);
    uint32_t set[2];
    int count = 0;
    if (libslog_split_cID_list(set, &count, Tcl_GetString(objv[2])) <= 0)
        return answer_code(interp, SLOG_ERR_CID);
    int r = 0;
    // Ids count from 1 and bits from the top of each word, the layout that documents.cpp reads: id
    // 1 is the top bit of set[0], id 33 the top bit of set[1]. When a request fails, the ones sent
    // before it are not undone.
    for (int id = 1; id <= 64 && r == 0; ++id)
        if (set[(id - 1) / 32] & (1u << (31 - (id - 1) % 32)))
            r = send(debug, SLOG_CMD_LL_CLEAR_COUNTER, 2, 80, static_cast<uint32_t>(id));
    return answer_code(interp, r);
}

// Libslog_SL_Clear_Counter debug cid
int sl_clear_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    unsigned long debug;
    int cid;
    if (objc != 3 || !read_debug(objv[1], &debug) || !read_int(objv[2], &cid))
        return answer_code(interp, SLOG_ERR_ARGS);
    return answer_code(interp, send(debug, SLOG_CMD_SL_CLEAR_COUNTER, 2, 80, static_cast<uint32_t>(cid)));
}

// Libslog_Get_Status debug which
int status_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    unsigned long debug;
    int which;
    // debug must still be a readable number, although no request is sent and the status is read
    // straight from shared memory.
    if (objc != 3 || !read_debug(objv[1], &debug) || !read_int(objv[2], &which))
        return answer_code(interp, SLOG_ERR_ARGS);
    char *doc = nullptr;
    const int r = libslog_status_document(which, &doc);
    return answer_doc(interp, r, doc);
}

// The listing arguments: which cid-list scale end begin.
struct ListArgs {
    int which, scale, unit;
    unsigned long end;
    const char *list, *begin;
};

// Fills a from left to right and stops at the first bad word, so a is only usable when this
// returns true. list and begin point into the Tcl objects' own strings and are good only while the
// command runs.
bool read_list_args(Tcl_Obj *const w[5], ListArgs &a)
{
    if (!read_int(w[0], &a.which))
        return false;
    a.list = Tcl_GetString(w[1]);
    // "%d:%d": the number and the unit.
    const char *scale = Tcl_GetString(w[2]);
    auto n = tarn::read_dec_prefix(scale);
    // end is the index just behind the first number. For "2:1" it is 1, where the colon must
    // stand, and the unit is read from index 2: scale 2, unit 1, which is two minutes. The range
    // of both is checked later by prepare.
    if (!n || scale[n->end] != ':')
        return false;
    auto unit = tarn::read_dec(scale + n->end + 1);
    if (!unit)
        return false;
    a.scale = n->value;
    a.unit = *unit;
    auto end = tarn::read_udec(Tcl_GetString(w[3]));
    if (!end)
        return false;
    a.end = *end;
    a.begin = Tcl_GetString(w[4]);
    return true;
}

// Libslog_Get_Log debug which cid-list scale end begin
int log_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    unsigned long debug;
    ListArgs a;
    // Seven words are the command's name, debug and the five listing words, which start at
    // objv[2].
    if (objc != 7 || !read_debug(objv[1], &debug) || !read_list_args(objv + 2, a))
        return answer_code(interp, SLOG_ERR_ARGS);
    char *doc = nullptr;
    const int r = libslog_log_document(a.which, a.list, a.scale, a.unit, a.end, a.begin, &doc);
    return answer_doc(interp, r, doc);
}

// Libslog_Get_Status_Make_Csv debug which cid-list scale end begin file separator
int csv_cmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    unsigned long debug;
    ListArgs a;
    // The same five listing words as for Libslog_Get_Log, then the file and the separator at
    // objv[7] and objv[8].
    if (objc != 9 || !read_debug(objv[1], &debug) || !read_list_args(objv + 2, a))
        return answer_code(interp, SLOG_ERR_ARGS);
    char *doc = nullptr;
    const int r = libslog_csv_export(a.which, a.list, a.scale, a.unit, a.end, a.begin, Tcl_GetString(objv[7]),
                                     Tcl_GetString(objv[8]), &doc);
    return answer_doc(interp, r, doc);
}

// One row of the registration table. data reaches proc as its ClientData; only plain_cmd reads it,
// so the other rows hold 0.
struct Command {
    const char *name;
    Tcl_ObjCmdProc *proc;
    uintptr_t data;
};

}  // namespace

TARN_EXPORT int Libhistlog_Init(Tcl_Interp *interp)
{
    // Must come before any other Tcl call: in a stubs build those calls go through a table that
    // this one fills in.
    if (Tcl_InitStubs(interp, "8.4", 0) == nullptr)
        return TCL_ERROR;
    const Command commands[] = {
        {"Libslog_Debug", plain_cmd, SLOG_CMD_DEBUG},
        {"Libslog_GracefulStop", plain_cmd, SLOG_CMD_STOP},
        {"Libslog_LL_Create", plain_cmd, SLOG_CMD_LL_CREATE},
        {"Libslog_LL_Delete", plain_cmd, SLOG_CMD_LL_DELETE},
        {"Libslog_LL_Start", plain_cmd, SLOG_CMD_LL_START},
        {"Libslog_LL_Stop", plain_cmd, SLOG_CMD_LL_STOP},
        {"Libslog_LL_Clear_Log", plain_cmd, SLOG_CMD_LL_CLEAR_LOG},
        {"Libslog_SL_Start", plain_cmd, SLOG_CMD_SL_START},
        {"Libslog_SL_Stop", plain_cmd, SLOG_CMD_SL_STOP},
        {"Libslog_LL_Set_Interval", interval_cmd, 0},
        {"Libslog_Set_Counter", set_counter_cmd, 0},
        {"Libslog_LL_Clear_Counter", ll_clear_cmd, 0},
        {"Libslog_SL_Clear_Counter", sl_clear_cmd, 0},
        {"Libslog_Get_Status", status_cmd, 0},
        {"Libslog_Get_Log", log_cmd, 0},
        {"Libslog_Get_Status_Make_Csv", csv_cmd, 0},
    };
    // No delete procedure is given, since the ClientData is a plain number and there is nothing to
    // free when a command goes away.
    for (const Command &c : commands)
        Tcl_CreateObjCommand(interp, c.name, c.proc, reinterpret_cast<ClientData>(c.data), nullptr);
    return Tcl_PkgProvide(interp, "Libhistlog", "1.0");
}
