#!/usr/bin/env tclsh8.6
# Stand-in of the front end's local classify script, run by cpe_ifwatchd:
#
#   cpe_loccmd.tcl add action loc high NET/LEN - - - - - to profile VIF high
#   cpe_loccmd.tcl remove action loc high NET/LEN - - - - - from profile VIF
#
# Records its words in /var/log/standins/cpe_loccmd.log and prints a line
# (which the daemon discards); exits 1 while
# /var/log/standins/cpe_loccmd.fail exists.

set log /var/log/standins/cpe_loccmd.log
file mkdir [file dirname $log]
set f [open $log a]
puts $f [concat cpe_loccmd.tcl $argv]
close $f
puts "cpe_loccmd: [lindex $argv 0] done"
exit [file exists /var/log/standins/cpe_loccmd.fail]
