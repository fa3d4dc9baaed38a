// The event daemon of a build without Tcl (the cross build): handler
// libraries need an interpreter, so `-l` is refused.

#include "handlers.h"

#include "tarn/daemon.h"

#include <syslog.h>

namespace eventd {

bool load_handlers(const char *, const char *library, uint16_t, const char *)
{
    tarn::daemon::log(LOG_ERR, "%s: this build has no Tcl for handler libraries", library);
    return false;
}

void call_handlers(const EventRecord &) {}

void quit_handlers() {}

} // namespace eventd
