// The event daemon's handler loading (see handlers.h).

#include "handlers.h"

#include "evhandlers.h"
#include "tarn/daemon.h"

#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <syslog.h>

namespace eventd {
namespace {

namespace daemon = tarn::daemon;

constexpr int kNameMax = 50;        // the longest handler name the library hands out
constexpr int kMaxHandlers = 16;
constexpr int kMaxNames = 64;       // names asked for at most, whatever the library answers

using RegisterFn = int (*)(int, char *, int);
using InitFn = int (*)(const HandlerContext *, HandlerRegistration *);
using MainFn = int (*)(const HandlerContext *, const EventRecord *);
using QuitFn = int (*)(void);

struct Handler {
    char name[kNameMax + 1];
    InitFn init;
    MainFn main;
    QuitFn quit;
    // Filled by the handler's init and consulted for each event to decide whether main is called.
    HandlerRegistration reg;
};

// State shared by loading, calling and quitting. The first count entries are started handlers;
// while loading, the entry at count is the workspace for the next candidate.
struct Loaded {
    Tcl_Interp *interp = nullptr;
    HandlerContext *ctx = nullptr;
    Handler handlers[kMaxHandlers] = {};
    int count = 0;
};
Loaded loaded;

// The entry point "<handler>_<what>" of the library.
template <typename Fn>
bool resolve(void *lib, const char *handler, const char *what, Fn &fn)
{
    // The longest name takes 50 characters, and an underscore, a four-letter suffix and the
    // terminator add 6, so 56 of the 58 bytes are used.
    char symbol[kNameMax + 8];
    std::snprintf(symbol, sizeof symbol, "%s_%s", handler, what);
    void *p = dlsym(lib, symbol);
    if (p == nullptr) {
        daemon::log(LOG_WARNING, "%s has no %s: handler left out", handler, symbol);
        return false;
    }
    // The symbol carries no type, so the cast relies on the library defining the function with the
    // signature of the field passed in.
    fn = reinterpret_cast<Fn>(p);
    return true;
}

HandlerContext *make_context(Tcl_Interp *interp, uint16_t flags, const char *trace_file)
{
    const std::size_t len = std::strlen(trace_file);
    // Structure and path share one zeroed block, so a single free releases both. The path needs
    // len + 1 bytes for its terminator, which is one byte for an empty path.
    auto *ctx = static_cast<HandlerContext *>(std::calloc(1, sizeof(HandlerContext) + len + 1));
    if (ctx == nullptr)
        return nullptr;
    ctx->interp = reinterpret_cast<struct Tcl_Interp *>(interp);
    ctx->flags = flags;
    std::memcpy(ctx->logPath, trace_file, len + 1);
    return ctx;
}

} // namespace

bool load_handlers(const char *argv0, const char *library, uint16_t flags, const char *trace_file)
{
    // RTLD_NOW makes a library with unresolved functions fail here instead of during an event. The
    // handle stays open because the stored handler pointers lead into the library.
    void *lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        daemon::log(LOG_ERR, "%s", dlerror());
        return false;
    }
    auto name_of = reinterpret_cast<RegisterFn>(dlsym(lib, "libevhdr_register"));
    if (name_of == nullptr) {
        daemon::log(LOG_ERR, "%s has no libevhdr_register", library);
        return false;
    }

    // Tcl expects this call before the first interpreter is created.
    Tcl_FindExecutable(argv0);
    loaded.interp = Tcl_CreateInterp();
    // The interpreter works without its script library too; the handlers'
    // scripts then have only the built-in commands.
    if (Tcl_Init(loaded.interp) != TCL_OK)
        daemon::log(LOG_WARNING, "Tcl_Init: %s", Tcl_GetStringResult(loaded.interp));
    // Drops any message left by Tcl_Init, so handlers start with an empty result.
    Tcl_ResetResult(loaded.interp);
    loaded.ctx = make_context(loaded.interp, flags, trace_file);
    if (loaded.ctx == nullptr) {
        daemon::log(LOG_ERR, "out of memory");
        return false;
    }

    for (int index = 0; index < kMaxNames; ++index) {
        Handler &h = loaded.handlers[loaded.count];
        const int r = name_of(index, h.name, kNameMax);
        if (r == 1)
            break;
        // An unusable name costs only its own index; the loop goes on and the next name reuses the
        // same entry.
        if (r != 0) {
            daemon::log(LOG_WARNING, "handler %d of %s: no usable name", index, library);
            continue;
        }
        if (loaded.count == kMaxHandlers) {
            daemon::log(LOG_WARNING, "%s: more than %d handlers, %s left out", library, kMaxHandlers, h.name);
            continue;
        }
        if (!resolve(lib, h.name, "init", h.init) || !resolve(lib, h.name, "main", h.main) ||
            !resolve(lib, h.name, "quit", h.quit))
            continue;
        // The entry may still hold what an earlier candidate registered before its init failed.
        std::memset(&h.reg, 0, sizeof h.reg);
        if (h.init(loaded.ctx, &h.reg) == -1) {
            daemon::log(LOG_WARNING, "%s: its init failed, handler left out", h.name);
            continue;
        }
        // Counting comes last, so a rejected candidate is never called or quit. If the second of
        // three names fails, the third takes entry 1 and count ends at 2.
        ++loaded.count;
    }
    // Also reached when no handler could be started; the daemon then just records events.
    return true;
}

void call_handlers(const EventRecord &rec)
{
    for (int i = 0; i < loaded.count; ++i) {
        const Handler &h = loaded.handlers[i];
        if (libevhdr_registered(&h.reg, rec.evID))
            h.main(loaded.ctx, &rec);
    }
}

void quit_handlers()
{
    // Handlers quit first, while the context and interpreter they were given still exist.
    for (int i = 0; i < loaded.count; ++i)
        loaded.handlers[i].quit();
    // The resets make a repeated call harmless, as is a call when no library was loaded.
    loaded.count = 0;
    if (loaded.interp != nullptr)
        Tcl_DeleteInterp(loaded.interp);
    loaded.interp = nullptr;
    std::free(loaded.ctx);
    loaded.ctx = nullptr;
}

} // namespace eventd
