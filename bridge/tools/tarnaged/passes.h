// The aging daemon's rhythm: a pass at once, then each next pass 15 seconds
// after the previous one ended, driven by the event loop's timers.
#pragma once

#include "tarn/daemon.h"

namespace tarnaged {

constexpr tarn::daemon::Millis kPassInterval = 15000;

// What one pass does; `ctx` as given to start_passes.
using Pass = void (*)(void *ctx);

// Schedules the first pass at once on `loop`; every pass schedules the next.
// `pass` and `ctx` must outlive the loop's run.
class Passes {
public:
    Passes(Pass pass, void *ctx) : pass_(pass), ctx_(ctx) {}
    void start(tarn::daemon::Loop &loop) { loop.add_timer(0, &Passes::fire, this); }

private:
    static void fire(tarn::daemon::Loop &loop, void *self)
    {
        auto *p = static_cast<Passes *>(self);
        p->pass_(p->ctx_);
        loop.add_timer(kPassInterval, &Passes::fire, p);
    }
    Pass pass_;
    void *ctx_;
};

} // namespace tarnaged
