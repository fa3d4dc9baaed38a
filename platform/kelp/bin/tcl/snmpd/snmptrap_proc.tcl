# Stand-in of the front end's trap procedures, sourced by the event daemon's
# trap handler:
#
#   Send_snmptrap TRAP IFNAME
#
# sends an SNMPv2c linkUp (TRAP linkupTrap) or linkDown (linkdownTrap)
# notification for the interface IFNAME through net-snmp's snmptrap: ifIndex,
# ifDescr (the name) and ifOperStatus of the interface. The receiver is
# $env(TARN_TRAP_SINK) (default udp:127.0.0.1:162) and the community
# $env(TARN_TRAP_COMMUNITY) (default "public"). Answers 0 when snmptrap sent
# it, -1 when snmptrap failed, -2 for another trap and -3 for a name that is
# not an interface name. Each call is recorded, with its answer, in
# /var/log/standins/snmptrap.log. snmptrap keeps its configuration and
# persistent data where SNMPCONFPATH and SNMP_PERSISTENT_DIR say, by default
# in /var/run/snmptrap (the sandbox's own), never in the host's /var/lib/snmp.

namespace eval ::snmptrap_standin {
    variable log /var/log/standins/snmptrap.log
    variable traps {
        linkupTrap   {.1.3.6.1.6.3.1.1.5.4 1}
        linkdownTrap {.1.3.6.1.6.3.1.1.5.3 2}
    }
}

foreach name {SNMPCONFPATH SNMP_PERSISTENT_DIR} {
    if {![info exists ::env($name)]} {
        set ::env($name) /var/run/snmptrap
    }
}
file mkdir /var/run/snmptrap

proc ::snmptrap_standin::record {line} {
    variable log
    file mkdir [file dirname $log]
    set f [open $log a]
    puts $f $line
    close $f
}

# The interface's index: the port number of "Ethernet-P<n>", else the
# kernel's index of the interface, else 0.
proc ::snmptrap_standin::ifindex {ifname} {
    if {[regexp {^Ethernet-P([0-9]+)$} $ifname -> port]} {
        return [scan $port %d]
    }
    set path /sys/class/net/$ifname/ifindex
    if {[file readable $path] && ![catch {open $path r} f]} {
        set index [string trim [read $f]]
        close $f
        if {[string is integer -strict $index]} {
            return $index
        }
    }
    return 0
}

proc Send_snmptrap {trap ifname} {
    global env
    set answer [::snmptrap_standin::send $trap $ifname]
    ::snmptrap_standin::record [list Send_snmptrap $trap $ifname -> $answer]
    return $answer
}

proc ::snmptrap_standin::send {trap ifname} {
    global env
    variable traps
    if {![dict exists $traps $trap]} {
        return -2
    }
    # The name goes to snmptrap as an argument of its own; exec would take a
    # word starting with <, > or | as a redirection, and snmptrap one
    # starting with - as an option: only interface names pass.
    if {![regexp {^[A-Za-z0-9_.:@][A-Za-z0-9_.:@-]{0,15}$} $ifname]} {
        return -3
    }
    lassign [dict get $traps $trap] oid status
    set index [ifindex $ifname]
    set sink udp:127.0.0.1:162
    if {[info exists env(TARN_TRAP_SINK)]} {
        set sink $env(TARN_TRAP_SINK)
    }
    set community public
    if {[info exists env(TARN_TRAP_COMMUNITY)]} {
        set community $env(TARN_TRAP_COMMUNITY)
    }
    set ifEntry .1.3.6.1.2.1.2.2.1
    if {[catch {exec snmptrap -m {} -v 2c -c $community $sink {} $oid \
            $ifEntry.1.$index i $index $ifEntry.2.$index s $ifname $ifEntry.8.$index i $status \
            </dev/null 2>@1} message]} {
        record "snmptrap failed: $message"
        return -1
    }
    return 0
}
