// A build without Tcl (the cross build, whose tests run under an emulator
// with no Tcl for the target): the daemon runs no script. The appliance's
// daemon always has its interpreter (script_tcl.cpp).

#include "daemon.h"

namespace perfmond {

bool script_start(Daemon &)
{
    return true;
}

void script_flush(Daemon &) {}

void script_end(Daemon &) {}

}  // namespace perfmond
