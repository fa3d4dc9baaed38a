// tclmossstat's Tcl commands:
//
//   tcl_mossstat TARGET ARGS...      mossstat's document as the result
//   open_tcl_mossstat_portvlan       a bridge database descriptor's number, or -1
//   close_tcl_mossstat_portvlan N    OK, or NG when N names no open descriptor
//   tcl_moss_cpuinfo                 "OK first second\n" from /dev/mossenv, or NG
//
// A descriptor is kept in the library and known to Tcl by a small positive
// number; "vlan2" looks its VLAN up on the descriptor that number names.
#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "ms.h"
#include "tarn/devio.h"
#include "tarnfdb.h"
#include "tarnfdb_vlan.h"

namespace {

using namespace ms;

constexpr int kDescriptors = 16;
tarnfdb_desc_t *g_descs[kDescriptors];

// The open descriptor a number's text names, or null.
tarnfdb_desc_t *desc_of(const char *text)
{
    int n = 0;
    if (!ms_read_int(text, &n) || n < 1 || n > kDescriptors)
        return nullptr;
    return g_descs[n - 1];
}

int vid_on_desc(void *ctx, const char *name, int *vid)
{
    uint32_t err = 0;
    return tarnfdb_get_vid2(static_cast<tarnfdb_desc_t *>(ctx), name, vid, &err);
}

int vlan2(int argc, Args argv, Doc &d)
{
    if (argc < 1 || std::strcmp(argv[0], "-1") == 0 || std::strcmp(argv[0], "0") == 0)
        return MOSSSTAT_E_PARAM;
    tarnfdb_desc_t *desc = desc_of(argv[0]);
    if (!desc)
        return MOSSSTAT_E_PARAM;
    return ms_vlan_named(argc - 1, argv + 1, d, vid_on_desc, desc);
}

constexpr Target kTargets[] = {
    {"ether", [](int c, Args v, Doc &d) { return ms_ether(c, v, d, 1); }},
    {"vlan", ms_vlan},
    {"vlan2", vlan2},
    {"port", [](int c, Args v, Doc &d) { return ms_port(c, v, d, 1); }},
    {"stream", [](int c, Args v, Doc &d) { return ms_stream(c, v, d, 1); }},
    {"vif", ms_vif},
    {"clear", ms_clearstats},
    {"meminfo", [](int, Args, Doc &d) { return ms_fb_meminfo(d); }},
};

int tcl_mossstat(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    // "exclude_class" holds for the call that carries it only.
    ms_flags = 0;
    constexpr int kMaxWords = 16;
    const char *words[kMaxWords];
    int n = 0;
    for (int i = 1; i < objc && n < kMaxWords; ++i)
        words[n++] = Tcl_GetString(objv[i]);
    char *buf = static_cast<char *>(std::malloc(kBufSize));
    if (!buf) {
        char local[kFallbackSize];
        ms_fallback(local, sizeof local);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(local, -1));
        return TCL_OK;
    }
    ms_document(kTargets, sizeof kTargets / sizeof kTargets[0], n, words, buf, kBufSize);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(buf, -1));
    std::free(buf);
    return TCL_OK;
}

int open_portvlan(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    int slot = 0;
    while (slot < kDescriptors && g_descs[slot])
        ++slot;
    tarnfdb_desc_t *d = slot < kDescriptors ? tarnfdb_open_descriptor2() : nullptr;
    char answer[16];
    if (d) {
        g_descs[slot] = d;
        std::snprintf(answer, sizeof answer, "%d", slot + 1);
    } else {
        std::snprintf(answer, sizeof answer, "-1");
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(answer, -1));
    return TCL_OK;
}

int close_portvlan(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    tarnfdb_desc_t *d = objc >= 2 ? desc_of(Tcl_GetString(objv[1])) : nullptr;
    if (!d) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("NG", -1));
        return TCL_OK;
    }
    for (tarnfdb_desc_t *&slot : g_descs) {
        if (slot == d)
            slot = nullptr;
    }
    tarnfdb_close_descriptor(d);
    Tcl_SetObjResult(interp, Tcl_NewStringObj("OK", -1));
    return TCL_OK;
}

int cpuinfo(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    // The request's code says 4 bytes; the driver fills two words.
    uint32_t words[2] = {0, 0};
    tarn::Device dev;
    char answer[48];
    if (dev.open("/dev/mossenv", O_RDONLY) != 0 || dev.request(0x80045607, words, sizeof words) < 0)
        std::snprintf(answer, sizeof answer, "NG");
    else
        std::snprintf(answer, sizeof answer, "OK %lu %lu\n", static_cast<unsigned long>(words[0]),
                      static_cast<unsigned long>(words[1]));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(answer, -1));
    return TCL_OK;
}

}  // namespace

extern "C" DLLEXPORT int Tclmossstat_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.4", 0) == nullptr)
        return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "tcl_mossstat", tcl_mossstat, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "open_tcl_mossstat_portvlan", open_portvlan, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "close_tcl_mossstat_portvlan", close_portvlan, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "tcl_moss_cpuinfo", cpuinfo, nullptr, nullptr);
    return Tcl_PkgProvide(interp, TARN_TCL_PACKAGE, TARN_TCL_VERSION);
}
