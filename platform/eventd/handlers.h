// Handler libraries in the event daemon: with `-l library` the daemon loads
// one, gives it a Tcl interpreter of its own, and after recording each event
// calls the handlers that registered it.
#pragma once

#include "eventpost.h"

#include <cstdint>

namespace eventd {

// Loads the library and starts its handlers: creates the interpreter, fills
// the context (trace flags, trace file, "" for none), takes the handler
// names from libevhdr_register until it answers 1, resolves each handler's
// _init, _main and _quit and calls _init with a zeroed registration. A
// handler whose _init answers -1, or that lacks an entry point, is left out
// (with a warning). False, with the reason logged, when the library or its
// name accessor cannot be had.
bool load_handlers(const char *argv0, const char *library, uint16_t flags, const char *trace_file);

// Calls _main of every loaded handler whose registration holds the event's
// evID, in the order the library listed them.
void call_handlers(const EventRecord &rec);

// Calls every loaded handler's _quit and deletes the interpreter.
void quit_handlers();

} // namespace eventd
