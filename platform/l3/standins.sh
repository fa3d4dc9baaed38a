#!/bin/bash
# Puts the stand-ins of the front end's scripts that cpe_ifwatchd runs and
# sources where it looks for them, inside a sandbox: the ARP entry and
# local classify scripts under /usr/kelp/bin/tcl, the connection-tracking
# flush in /usr/kelp/bin and the start-up script with the bracket commands
# in /usr/kelp/lib/tcl. They record what they are asked under
# /var/log/standins. Then runs the command, if one is given.
#
#   TARN_SRC=... platform/l3/standins.sh [COMMAND ARG...]
set -euo pipefail

if [ "${TARN_IN_SANDBOX:-}" != 1 ]; then
    echo "standins.sh: run it inside the sandbox" >&2
    exit 2
fi
src=${TARN_SRC:-$(cd "$(dirname "$0")/../.." && pwd -P)}
from=$src/platform/kelp

install -d -m 0755 /usr/kelp/bin/tcl /usr/kelp/lib/tcl /var/log/standins
install -m 0755 "$from/bin/tcl/set_arpentry.tcl" "$from/bin/tcl/cpe_loccmd.tcl" /usr/kelp/bin/tcl/
install -m 0755 "$from/bin/flush_unrplied_conn.sh" /usr/kelp/bin/
install -m 0644 "$from/lib/tcl/l3_globalfunc.tcl" /usr/kelp/lib/tcl/
[ $# -eq 0 ] || exec "$@"
