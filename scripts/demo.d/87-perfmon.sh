# Statistics maintenance: perfmond reads the NP's octet counters in bulk,
# extends them to 64 bits and keeps throughput histories; the front end
# registers counters through libperfmon's Tcl commands and reads values and
# rates back. The daemon's clock is the simulated uptime file, moved on here
# 30 s at a time while the NP's counters run at 1 Mb/s across their wraps.
perfmon_lib=$bin/../lib/libperfmon.so
perfmon_tcl() {
    TARN_LIBPERFMON=$perfmon_lib tclsh8.6 <<<"load \$env(TARN_LIBPERFMON) Libperfmon
$1" 2>&1
}
perfmon_clock() { echo "$1.00 0.00" >/run/perfmon_uptime.new && mv /run/perfmon_uptime.new /run/perfmon_uptime.sim; }

heading "statistics maintenance daemon: perfmond -d /var/log/perfmond.log"
if ! have perfmond; then
    echo "(skipped: perfmond is not built yet)"
elif ! command -v tclsh8.6 >/dev/null || [ ! -f "$perfmon_lib" ]; then
    echo "(skipped: tclsh8.6 or libperfmon's Tcl commands are not here)"
else
    mkdir -p /usr/kelp/bin/tcl/histlogd
    cp "$src/stats/perfmond/perfmond_initial.tcl" /usr/kelp/bin/tcl/histlogd/
    perfmon_clock 1000
    # Port 1's in octets 5,000,000 below the top of their 31 bits, port 3's
    # out octets as far below the top of their 32; port 1 in VLAN office.
    "${emu[@]}" "$bin/npsim" octets set ether 1 2142483647 0
    "${emu[@]}" "$bin/npsim" octets set ether 3 0 4289967295
    "${emu[@]}" "$bin/npsim" octets set portvlan 1 10 1000000 2000000
    "${emu[@]}" "$bin/perfmond" -d /var/log/perfmond.log </dev/null
    echo "(the starting process ended with status $?, as it does once the daemon is off)"
    for ((i = 0; i < 50; i++)); do
        [ -s /var/run/perfmond.pid ] && break
        sleep 0.1
    done
    if [ ! -s /var/run/perfmond.pid ]; then
        echo "(perfmond did not start)"
        failures=$((failures + 1))
    else
        echo "perfmond is running, pid $(cat /var/run/perfmond.pid)"
        heading "counters registered: Libsmtnce_Set_Counter"
        perfmon_tcl '
foreach {g s i} {
    ether inoctets 1  ether inrate 1
    ether outoctets 3  ether outrate 3
    portvlan inoctets 1:office  portvlan inrate 1:office
} {
    puts "% Libsmtnce_Set_Counter 0 $g $s $i -> [Libsmtnce_Set_Counter 0 $g $s $i]"
}
puts "% Libsmtnce_Set_Counter 0 ether inoctets 1 -> [Libsmtnce_Set_Counter 0 ether inoctets 1] (registered already)"'
        heading "the NP's counters run on: npsim octets add, the clock 30 s on, seven times"
        for t in 1030 1060 1090 1120 1150 1180 1210; do
            "${emu[@]}" "$bin/npsim" octets add ether 1 3750000 0
            "${emu[@]}" "$bin/npsim" octets add ether 3 0 3750000
            "${emu[@]}" "$bin/npsim" octets add portvlan 1 10 7500000 0
            perfmon_clock $t
            sleep 1.3
            echo "uptime $t s: $("${emu[@]}" "$bin/npsim" octets | tr '\n' ';')"
        done
        heading "64-bit values and rates (kb/s) across the wraps"
        perfmon_tcl '
proc raw {target n} {
    foreach line [split [exec $::env(TARN_BIN)/npsim octets] \n] {
        if {[lrange $line 0 [expr {[llength $target] - 1}]] eq $target} {
            return [lindex $line end-$n]
        }
    }
    return 0
}
foreach {g s i target side r} {
    ether inoctets 1 {ether 1} 1 inrate
    ether outoctets 3 {ether 3} 0 outrate
    portvlan inoctets 1:office {portvlan 1 10} 1 inrate
} {
    set v [raw $target $side]
    puts "% Libsmtnce_get_mainteVal $v $g $s $i -> [Libsmtnce_get_mainteVal $v $g $s $i]"
    puts "% Libsmtnce_get_throughput $g $r $i -> [Libsmtnce_get_throughput $g $r $i]"
}
puts "% Libsmtnce_Get_Log 0 7"
Libsmtnce_Get_Log 0 7'
        heading "what perfmond noticed: its log's warnings (the clock moved 30 s between OV1's 8-s samplings)"
        grep -m 3 WARN /var/log/perfmond.log || echo "(none)"
    fi
fi
