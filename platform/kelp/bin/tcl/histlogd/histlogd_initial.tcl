# Stand-in of the front end's access procedures of histlogd.
#
# Stats_access_main answers "status 0 0 high low". Groups "ether" and
# "port" are read from the simulated NP's counters (`npsim counter`);
# group "sim" answers what a test wrote into /run/histlogd_sim/<statistic>
# (a whole answer such as "0 0 0 1 5" or "3 0 0 0 0", or "error" to raise
# one). Every call's words are recorded, one list a line, in
# /var/log/standins/histlogd_calls when that folder exists.

proc histlog_npsim {} {
    if {[info exists ::env(TARN_BIN)] && [file executable $::env(TARN_BIN)/npsim]} {
        return $::env(TARN_BIN)/npsim
    }
    return npsim
}

proc Stats_access_main {group statistic index} {
    if {[file isdirectory /var/log/standins]} {
        set f [open /var/log/standins/histlogd_calls a]
        puts $f [list $group $statistic $index]
        close $f
    }
    if {$group eq "sim"} {
        set path /run/histlogd_sim/$statistic
        if {[string first / $statistic] >= 0 || ![file exists $path]} {return "1 0 0 0 0"}
        set f [open $path]
        set answer [string trim [read $f]]
        close $f
        if {$answer eq "error"} {error "simulated failure"}
        return $answer
    }
    set word [histlog_word_index $group [histlog_base_name $statistic]]
    if {$word < 0 || ![string is integer -strict $index]} {return "2 0 0 0 0"}
    if {[catch {exec [histlog_npsim] counter $group $index} words]} {return "3 0 0 0 0"}
    return "0 0 0 0 [lindex $words $word]"
}

set ::histlog_flushes 0
proc Flush_cache {} {
    incr ::histlog_flushes
}
