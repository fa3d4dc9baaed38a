# Stand-in of the front end's counter procedures, sourced by the event
# daemon's statistics handler:
#
#   Tcl_Perfmonctl set|clear KIND counter 0 grp GROUP stat STAT index INDEX...
#
# registers (set) or clears the counter GROUP STAT INDEX with the statistics
# daemon through libperfmon's Tcl commands and answers their code. The index
# is every word after "index", joined by blanks (a port-VLAN membership
# gives the port and the VLAN name). Where libperfmon's commands are not
# loaded into the interpreter, the call is only recorded, and answers 0.
# Every call is recorded with its answer in /var/log/standins/perfmonctl.log.

namespace eval ::perfmonctl_standin {
    variable log /var/log/standins/perfmonctl.log
}

proc ::perfmonctl_standin::record {line} {
    variable log
    file mkdir [file dirname $log]
    set f [open $log a]
    puts $f $line
    close $f
}

proc Tcl_Perfmonctl {args} {
    set call [linsert $args 0 Tcl_Perfmonctl]
    set action [lindex $args 0]
    array set word {}
    foreach {key value} [lrange $args 2 7] {
        set word($key) $value
    }
    set index [join [lrange $args 9 end] " "]
    switch -- $action {
        set {set command Libsmtnce_Set_Counter}
        clear {set command Libsmtnce_Clear_Counter}
        default {
            ::perfmonctl_standin::record [concat $call [list -> -1]]
            return -1
        }
    }
    if {[llength $args] < 10 || [lindex $args 8] ne "index" ||
        ![info exists word(grp)] || ![info exists word(stat)]} {
        ::perfmonctl_standin::record [concat $call [list -> -1]]
        return -1
    }
    if {[llength [info commands $command]] == 0} {
        ::perfmonctl_standin::record [concat $call [list -> 0 (recorded only)]]
        return 0
    }
    set code [$command 0 $word(grp) $word(stat) $index]
    ::perfmonctl_standin::record [concat $call [list -> $code]]
    return $code
}
