# What the event handlers did with the events of the boot: the traps the SNMP
# manager received, and what the front end's scripts were asked.
if [ -n "${TARN_TRAP_SINK:-}" ]; then
    # The daemon has handled every event (it stopped above); the last trap
    # may still be on its way to snmptrapd.
    for ((i = 0; i < 30; i++)); do
        [ "$("$src/platform/eventd/trapsink" log | wc -l)" -ge 2 ] && break
        sleep 0.1
    done
    heading "traps received by snmptrapd: /var/log/snmptrapd/traps.log"
    "$src/platform/eventd/trapsink" log
    "$src/platform/eventd/trapsink" stop
fi
if [ -f /var/log/eventpostd/handlers.trace ]; then
    heading "the trap handler's trace lines: /var/log/eventpostd/handlers.trace"
    grep -F -e '[EVH_Trap]' -e 'Send_snmptrap' /var/log/eventpostd/handlers.trace
fi
show_file "trap procedure calls" /var/log/standins/snmptrap.log
show_file "counter procedure calls" /var/log/standins/perfmonctl.log
show_file "card-slot program runs" /var/log/standins/cardslot.log
