#!/usr/bin/env tclsh8.6
# Stand-in of the front end's prefix-length script, run by vrrpsetup:
#
#   vrrpsetup_add2ndary.tcl ADDRESS/LEN IFNAME
#
# Prints the prefix length of the network of IFNAME's IPv4 addresses that
# holds ADDRESS, from the interface's real addresses; 101 when IFNAME has no
# IPv4 address, 102 when none of its networks holds ADDRESS. The interface
# name is compared as data and never handed to another command.

proc addr_value {dotted} {
    if {[scan $dotted {%d.%d.%d.%d%c} a b c d extra] != 4} {
        return -1
    }
    foreach byte [list $a $b $c $d] {
        if {$byte < 0 || $byte > 255} {
            return -1
        }
    }
    return [expr {($a << 24) | ($b << 16) | ($c << 8) | $d}]
}

if {[llength $argv] != 2} {
    puts 102
    exit 0
}
set ifname [lindex $argv 1]
set wanted [addr_value [lindex [split [lindex $argv 0] /] 0]]

# Every IPv4 address of every interface, one line each:
# "3: NAME    inet A.B.C.D/LEN ...", the primary address of a network first.
set nets {}
if {![catch {exec ip -o -4 addr show} listing]} {
    foreach line [split $listing \n] {
        set words [regexp -inline -all {\S+} $line]
        if {[lindex $words 1] ne $ifname || [lindex $words 2] ne "inet"} {
            continue
        }
        lassign [split [lindex $words 3] /] dotted len
        lappend nets [addr_value $dotted] $len
    }
}
if {[llength $nets] == 0} {
    puts 101
    exit 0
}
foreach {net len} $nets {
    set mask [expr {$len == 0 ? 0 : (0xffffffff << (32 - $len)) & 0xffffffff}]
    if {$wanted >= 0 && ($net & $mask) == ($wanted & $mask)} {
        puts $len
        exit 0
    }
}
puts 102
