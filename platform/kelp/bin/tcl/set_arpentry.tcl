#!/usr/bin/env tclsh8.6
# Stand-in of the front end's ARP entry script, run by cpe_ifwatchd:
#
#   set_arpentry.tcl VIF restore|delete
#
# Records its words in /var/log/standins/set_arpentry.log; exits 1 while
# /var/log/standins/set_arpentry.fail exists.

set log /var/log/standins/set_arpentry.log
file mkdir [file dirname $log]
set f [open $log a]
puts $f [concat set_arpentry.tcl $argv]
close $f
exit [file exists /var/log/standins/set_arpentry.fail]
