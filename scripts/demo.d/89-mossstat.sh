# NP statistics: a few of the simulated NP's counters set, their
# maintenance counters registered with the running perfmond, then mossstat's
# documents of Ethernet port 1, bridge port 101 and the frame-buffer pools,
# and one tcl_mossstat call through the extension in tclsh8.6.
if have npsim && have mossstat; then
    heading "NP counters set: npsim counter ether 1, port 101, meminfo"
    # Ethernet port 1's frames and errors; its octets stay where the
    # statistics maintenance step left them.
    read -r -a w <<<"$("${emu[@]}" "$bin/npsim" counter ether 1 </dev/null)"
    w=("${w[0]}" 1200 30 12 2 0 0 0 0 "${w[9]}" 2400 40 16 3 0 0 1 0 0 0 0)
    "${emu[@]}" "$bin/npsim" counter ether 1 "${w[@]}" </dev/null
    # Bridge port 101: its own block, then classes 0 and 1 (in octets, frames, discards).
    "${emu[@]}" "$bin/npsim" counter port 101 0 5 0 1 640 10 0 0 2 0 128000 1000 0 64000 500 4 </dev/null
    # The status, the frame header pool, the frame buffer pool.
    "${emu[@]}" "$bin/npsim" counter meminfo 0 0x40000000 0x40800000 64 1000 3000 1200 \
        0x48000000 0x48800000 2048 4096 8192 6000 </dev/null
    for k in "ether 1" "port 101" meminfo; do
        echo "npsim counter $k: $("${emu[@]}" "$bin/npsim" counter $k </dev/null)"
    done
fi
if have mossstat && [ -s /var/run/perfmond.pid ] && [ -n "${perfmon_lib:-}" ] && [ -f "$perfmon_lib" ]; then
    heading "their maintenance counters registered: Libsmtnce_Set_Counter"
    TARN_LIBPERFMON=$perfmon_lib tclsh8.6 <<'TCL' 2>&1
load $env(TARN_LIBPERFMON) Libperfmon
set keys {ether outoctets 1  ether outrate 1}
for {set c 0} {$c < 8} {incr c} {
    lappend keys classify inoctets 101/$c classify inrate 101/$c
}
foreach {g s i} $keys {
    puts "% Libsmtnce_Set_Counter 0 $g $s $i -> [Libsmtnce_Set_Counter 0 $g $s $i]"
}
TCL
elif have mossstat; then
    heading "(perfmond is not running here: the 64-bit values answer 5)"
fi
show "Ethernet port 1" mossstat ether 1
show "bridge port 101 and its classify classes" mossstat port 101
show "the NP's frame-buffer pools" mossstat meminfo
if have mossstat && command -v tclsh8.6 >/dev/null && [ -f "$bin/../lib/tcl/tclmossstat/libtclmossstat.so" ]; then
    heading "tclsh8.6: package require Tclmossstat; tcl_mossstat port 101 exclude_class octet_only"
    TCLLIBPATH="$bin/../lib/tcl" tclsh8.6 <<'TCL' 2>&1
package require Tclmossstat
puts -nonewline [tcl_mossstat port 101 exclude_class octet_only]
TCL
fi
