# What the event daemon's handlers reach: the front end's trap, counter and
# card-slot scripts (stand-ins that record what they receive) and an SNMP
# manager, net-snmp's snmptrapd, listening on the loopback for the traps.
heading "event handlers' scripts and trap receiver"
if [ -f "$bin/../lib/libevhandlers.so" ]; then
    "$src/platform/eventd/standins.sh" && echo "front-end scripts in /usr/kelp/bin/tcl"
    if TARN_TRAP_SINK=$("$src/platform/eventd/trapsink" start 162); then
        export TARN_TRAP_SINK
        echo "snmptrapd listens on $TARN_TRAP_SINK"
    else
        echo "(snmptrapd did not start)"
        failures=$((failures + 1))
    fi
else
    echo "(skipped: libevhandlers is not built in this build)"
fi
