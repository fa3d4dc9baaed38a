# Stand-in of the front end's start-up script of cpe_ifwatchd. Its bracket
# commands take and give back the L3 configuration lock, a write lock
# (TclX flock) on /var/run/l3config.lock, so that the daemon's handling of
# a message excludes every other holder of the lock. Each bracket is
# counted in ::l3_brackets.

set ::l3_brackets 0

proc l3_begin_critical {} {
    global l3_lock
    if {![info exists l3_lock]} {
        set l3_lock [open /var/run/l3config.lock {RDWR CREAT}]
    }
    flock -write $l3_lock
    incr ::l3_brackets
}

proc l3_end_critical {} {
    global l3_lock
    funlock $l3_lock
}
