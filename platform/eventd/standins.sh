#!/bin/bash
# Puts the stand-ins of the front end's event scripts where the event
# handlers look for them, inside a sandbox: the trap procedures under
# /usr/kelp/bin/tcl/snmpd, the counter procedures under
# /usr/kelp/bin/tcl/histlogd and the card-slot program in /usr/kelp/bin/tcl.
# They record what they receive under /var/log/standins. Then runs the
# command, if one is given.
#
#   TARN_SRC=... platform/eventd/standins.sh [COMMAND ARG...]
set -euo pipefail

if [ "${TARN_IN_SANDBOX:-}" != 1 ]; then
    echo "standins.sh: run it inside the sandbox" >&2
    exit 2
fi
src=${TARN_SRC:-$(cd "$(dirname "$0")/../.." && pwd -P)}
from=$src/platform/kelp/bin/tcl

install -d -m 0755 /usr/kelp/bin/tcl/snmpd /usr/kelp/bin/tcl/histlogd /var/log/standins
install -m 0644 "$from/snmpd/snmptrap_proc.tcl" /usr/kelp/bin/tcl/snmpd/
install -m 0644 "$from/histlogd/perfmonctl_proc.tcl" /usr/kelp/bin/tcl/histlogd/
install -m 0755 "$from/cardslot_handler.tcl" /usr/kelp/bin/tcl/
[ $# -eq 0 ] || exec "$@"
