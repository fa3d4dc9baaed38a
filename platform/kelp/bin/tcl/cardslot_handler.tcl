#!/usr/bin/env tclsh8.6
# Stand-in of the front end's card-slot program, run by the event daemon's
# logger handler:
#
#   cardslot_handler.tcl KIND VALUE
#
# Records its words in /var/log/standins/cardslot.log and prints
# "cardslot KIND VALUE", which the handler traces.

set log /var/log/standins/cardslot.log
file mkdir [file dirname $log]
set f [open $log a]
puts $f [concat cardslot_handler.tcl $argv]
close $f
puts [concat cardslot $argv]
