#!/bin/bash
# Puts the VRRP stand-ins where the system looks for them, inside a sandbox:
# the prefix-length script under /usr/kelp/bin/tcl, and the daemon as
# /usr/sbin/vrrpd through an overlay that lives in the sandbox's own mount
# namespace and /tmp (the host's /usr/sbin is not touched). Then runs the
# command, if one is given.
#
#   TARN_BIN=... TARN_SRC=... platform/vrrpd/standins.sh [COMMAND ARG...]
set -euo pipefail

if [ "${TARN_IN_SANDBOX:-}" != 1 ]; then
    echo "standins.sh: run it inside the sandbox" >&2
    exit 2
fi
bin=${TARN_BIN:?}
src=${TARN_SRC:-$(cd "$(dirname "$0")/../.." && pwd -P)}

mkdir -p /usr/kelp/bin/tcl
install -m 0755 "$src/platform/kelp/bin/tcl/vrrpsetup_add2ndary.tcl" /usr/kelp/bin/tcl/
if [ -x "$bin/vrrpd" ] && [ ! -e /usr/sbin/vrrpd ]; then
    mkdir -p /tmp/.sbin/upper /tmp/.sbin/work
    ln -s "$bin/vrrpd" /tmp/.sbin/upper/vrrpd
    mount -t overlay overlay \
        -o lowerdir=/usr/sbin,upperdir=/tmp/.sbin/upper,workdir=/tmp/.sbin/work /usr/sbin
fi
[ $# -eq 0 ] || exec "$@"
