#!/bin/bash
# Puts the stand-ins of histlogd's configuration and access procedures where
# the daemon sources them, inside a sandbox, and the folder where they
# record what they are asked. Then runs the command, if one is given.
#
#   TARN_SRC=... platform/kelp/install-histlogd.sh [COMMAND ARG...]
set -euo pipefail

if [ "${TARN_IN_SANDBOX:-}" != 1 ]; then
    echo "install-histlogd.sh: run it inside the sandbox" >&2
    exit 2
fi
src=${TARN_SRC:-$(cd "$(dirname "$0")/../.." && pwd -P)}
from=$src/platform/kelp/bin/tcl/histlogd

install -d -m 0755 /usr/kelp/bin/tcl/histlogd /var/log/standins
install -m 0644 "$from/histlogd_conf.tcl" "$from/histlogd_initial.tcl" /usr/kelp/bin/tcl/histlogd/
[ $# -eq 0 ] || exec "$@"
