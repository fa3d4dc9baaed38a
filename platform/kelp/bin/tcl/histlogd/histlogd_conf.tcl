# Stand-in of the front end's configuration of histlogd: its defaults, the
# access path, and the checks of counters and intervals.
#
# The defaults are shortened so that a long log moves within seconds: long
# log every 2 s, short log every second for 5 s. A file /run/histlogd_defaults
# holding nine numbers replaces them all (a word that is not a number is
# handed on as it is, so the daemon's refusal can be seen).

proc Get_default_value {n} {
    set values {50 2 1800 7200 744 2 1 5 60}
    if {[file exists /run/histlogd_defaults]} {
        set f [open /run/histlogd_defaults]
        set values [string trim [read $f]]
        close $f
    }
    return [lindex $values $n]
}

proc Get_access_cmd_path {} {
    return /usr/kelp/bin/tcl/histlogd
}

# Groups that may be logged: the NP's Ethernet ports and bridge ports, and
# "sim", whose values a test writes.
proc isUsergrp {group} {
    if {$group in {ether port sim}} {return 0}
    return -1
}

proc isCounter {group statistic} {
    if {$group eq "sim"} {return 0}
    if {[histlog_word_index $group [histlog_base_name $statistic]] >= 0} {return 0}
    return -1
}

# A statistic ending in "_rate" is listed as a rate of its octets.
proc Recalcu_number {group statistic} {
    if {[string match *_rate $statistic] || [string match *_rate_sl $statistic]} {return 1}
    return 0
}

# An interval is allowed when it divides a day.
proc Check_Select_ll_interval {what interval} {
    if {$interval > 0 && 86400 % $interval == 0} {return 0}
    return -1
}

# The statistic without its "_sl" and "_rate" suffixes.
proc histlog_base_name {statistic} {
    regsub {_sl$} $statistic {} statistic
    regsub {_rate$} $statistic {} statistic
    return $statistic
}

# The word of a statistic in the simulated NP's counters of a group, or -1.
proc histlog_word_index {group statistic} {
    set ether {outoctets outframes outmcastframes outbcastframes outdiscards outerrors
        outcollisionframes outexcessivecollisions outlatecollisions inoctets inframes
        inmcastframes inbcastframes indiscards inalignment inlengtherr infcserr inoversize
        inundersize infragment injabber}
    set port {indisable innoforward inaftype indiscards othervlaninoctets othervlaninframes
        othervlanindiscards outdisable outnoforward othervlanoutdiscards}
    switch -- $group {
        ether {return [lsearch -exact $ether $statistic]}
        port {return [lsearch -exact $port $statistic]}
    }
    return -1
}
