#!/bin/bash
# The event daemon with the handler library, end to end inside the sandbox:
# events posted through libeventpost (evpost) and by the configuration
# command reach the handlers; the trap handler's traps reach a real
# snmptrapd on the loopback, the statistics and logger handlers reach the
# stand-ins of the front end's scripts.
#
#   TARN_BIN=... TARN_SRC=... tests/sandbox events/tests/handlers_daemon.sh
set -uo pipefail

if [ "${TARN_IN_SANDBOX:-}" != 1 ]; then
    echo "handlers_daemon.sh: run it inside the sandbox" >&2
    exit 2
fi
bin=${TARN_BIN:?}
src=${TARN_SRC:?}
lib=$bin/../lib/libevhandlers.so
pidfile=/var/run/eventpostd-handlers.pid
failures=0

# expect NAME EXPECTED ACTUAL
expect() {
    if [ "$2" != "$3" ]; then
        printf 'FAIL: %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    else
        echo "ok: $1"
    fi
}

# stop: ends the daemon and waits until its pid file is gone, which it
# removes last, after handling every queued event.
stop() {
    local pid i
    pid=$(cat "$pidfile")
    kill -TERM "$pid"
    for ((i = 0; i < 100; i++)); do
        [ -e "$pidfile" ] || return 0
        sleep 0.05
    done
    echo "FAIL: eventpostd did not stop"
    failures=$((failures + 1))
}

post() { "$bin/evpost" "$@" >/dev/null || { echo "FAIL: evpost $*"; failures=$((failures + 1)); }; }

# A library that cannot be loaded stops the start, and leaves no socket.
err=$("$bin/eventpostd" -p "$pidfile" -l /nonexistent/libevhandlers.so 2>&1)
expect "a missing library stops the start (status $?)" \
    "eventpostd: /nonexistent/libevhandlers.so: cannot open shared object file: No such file or directory" "$err"
expect "no socket left" "" "$(ls /var/log/eventpostd/eventpostsock 2>/dev/null)"

# Without the front end's scripts the trap and statistics handlers are left
# out; the logger handler still works.
err=$("$bin/eventpostd" -p "$pidfile" -l "$lib" 2>&1)
expect "handlers whose init fails are left out" \
    "eventpostd: EV_handler_Perfmon: its init failed, handler left out
eventpostd: EV_handler_Snmptrap: its init failed, handler left out" "$err"
"$src/platform/eventd/standins.sh"
post ethernet 2 6
post logger 9 2
stop
expect "only the logger handler ran" "cardslot_handler.tcl 2 9" "$(cat /var/log/standins/* 2>/dev/null)"
rm -f /var/log/standins/*

# Everything in place: snmptrapd on the loopback, the daemon with traces.
export TARN_TRAP_SINK
TARN_TRAP_SINK=$("$src/platform/eventd/trapsink" start 16262) || exit 1
"$bin/eventpostd" -p "$pidfile" -l "$lib" -t 1 -o /tmp/handlers.trace ||
    { echo "FAIL: eventpostd did not start"; exit 1; }

post ethernet 2 6
post ethernet 2 5
post ethernet 2 3
post ipif vif1 6
post logger 5 1
post portvlan 3 office 1
post queue 1 2 3 1
# The configuration command posts too: a port created and deleted.
"$bin/tarninit" >/dev/null
"$bin/tarnconfig" create port 1 npport 1 portType ether >/dev/null
"$bin/tarnconfig" delete port 1 >/dev/null
stop

expect "the trap procedure's calls" \
    "Send_snmptrap linkdownTrap Ethernet-P2 -> 0
Send_snmptrap linkupTrap Ethernet-P2 -> 0
Send_snmptrap linkdownTrap vif1 -> 0" "$(cat /var/log/standins/snmptrap.log)"
expect "the counter procedure's calls" \
    "Tcl_Perfmonctl set -OV1 counter 0 grp ether stat ALL index 2 -> 0 (recorded only)
Tcl_Perfmonctl set -OV2PVLAN counter 0 grp portvlan stat ALL index 3 office -> 0 (recorded only)
Tcl_Perfmonctl set -OV2CLASS counter 0 grp class stat ALL index 1/2/3 -> 0 (recorded only)
Tcl_Perfmonctl set -OV2CLASSIFY counter 0 grp port stat ALL index 1 -> 0 (recorded only)
Tcl_Perfmonctl clear -OV2CLASSIFY counter 0 grp port stat ALL index 1 -> 0 (recorded only)" \
    "$(cat /var/log/standins/perfmonctl.log)"
expect "the card-slot program's runs" "cardslot_handler.tcl 1 5" "$(cat /var/log/standins/cardslot.log)"

# snmptrapd's log: the notification and the interface of each trap, once
# all three have arrived.
traps() {
    "$src/platform/eventd/trapsink" log |
        sed -n 's/.*OID: \([.0-9]*\)|.* = STRING: \("[^"]*"\).*/\1 \2/p'
}
for ((i = 0; i < 50; i++)); do
    [ "$(traps | wc -l)" -ge 3 ] && break
    sleep 0.1
done
expect "snmptrapd received linkDown, linkUp, linkDown" \
    '.1.3.6.1.6.3.1.1.5.3 "Ethernet-P2"
.1.3.6.1.6.3.1.1.5.4 "Ethernet-P2"
.1.3.6.1.6.3.1.1.5.3 "vif1"' "$(traps)"
"$src/platform/eventd/trapsink" stop

trace=$(cat /tmp/handlers.trace)
for line in '[EVH_Trap]:EV_handler_SnmpTrap_main.(506)' \
    'libevhdr_TCL_cmd:[Send_snmptrap linkdownTrap Ethernet-P2]' \
    '[EVH_Trap]:Event Fin.(linkdownTrap/Ethernet-P2)[0]' \
    '[EVHANDLER]:EV_handler_Perfmon_main.(503)' \
    '[EV_handler_SyslogLogger_main(seq=5)]' \
    '[OutData]cardslot 1 5'; do
    case "$trace" in
    *"$line"*) echo "ok: trace $line" ;;
    *) echo "FAIL: no trace line $line"; failures=$((failures + 1)) ;;
    esac
done

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
