# Statistics log: histlogd with the stand-ins of its configuration keeps a
# long log of two of the NP's Ethernet counters every 2 s (the stand-ins'
# short interval) while the counters move; its clock since boot is the
# simulated uptime file, moved on 2 s every 2 s, and the wall clock the log
# is stamped with is the simulated one of /run/sntpclock.sim, put forward by
# an hour once on the way. The log is exported through libhistlog's Tcl
# commands and drawn with histlogplot; the picture stays in the build folder.
histlog_lib=$bin/../lib/libhistlog.so
histlog_tcl() {
    TARN_LIBHISTLOG=$histlog_lib tclsh8.6 <<<"load \$env(TARN_LIBHISTLOG) Libhistlog
$1" 2>&1
}
histlog_uptime() { echo "$1.00 0.00" >/run/perfmon_uptime.new && mv /run/perfmon_uptime.new /run/perfmon_uptime.sim; }
# Moves the simulated wall clock by $1 seconds (the file's other lines kept).
histlog_step() {
    local f=/run/sntpclock.sim offset
    [ -f "$f" ] || printf 'offset_us 0\n' >"$f"
    offset=$(awk '$1 == "offset_us" { print $2 }' "$f")
    offset=$((${offset:-0} + $1 * 1000000))
    { grep -v '^offset_us ' "$f"; echo "offset_us $offset"; } >"$f.histlog" && mv "$f.histlog" "$f"
}
# Sets Ethernet port $1's out and in octets (words 0 and 9 of its counters).
histlog_octets() { "${emu[@]}" "$bin/npsim" counter ether "$1" "$2" 0 0 0 0 0 0 0 0 "$3"; }

heading "statistics log daemon: histlogd -d /var/log/histlogd.log"
if ! have histlogd || ! have histlogplot; then
    echo "(skipped: histlogd and histlogplot are not built yet)"
elif ! command -v tclsh8.6 >/dev/null || [ ! -f "$histlog_lib" ]; then
    echo "(skipped: tclsh8.6 or libhistlog's Tcl commands are not here)"
else
    TARN_SRC=$src "$src/platform/kelp/install-histlogd.sh"
    if have logsink; then
        "${emu[@]}" "$bin/privdev"
        start_daemon "system log" logsink /var/run/logsink.pid
    fi
    histlog_uptime 5000
    histlog_octets 1 0 0
    histlog_octets 2 0 0
    "$bin/histlogd" -d /var/log/histlogd.log </dev/null
    echo "(the starting process ended with status $?, as it does once the daemon is off)"
    for ((i = 0; i < 50; i++)); do
        [ -s /var/run/histlogd.pid ] && break
        sleep 0.1
    done
    if [ ! -s /var/run/histlogd.pid ]; then
        echo "(histlogd did not start)"
        failures=$((failures + 1))
    else
        echo "histlogd is running, pid $(cat /var/run/histlogd.pid)"
        heading "the long log created, two counters selected, logging started"
        histlog_tcl '
foreach c {
    {Libslog_LL_Create 0}
    {Libslog_Set_Counter 0 0 1 ether inoctets 1}
    {Libslog_Set_Counter 0 0 2 ether outoctets 2}
    {Libslog_Set_Counter 0 0 3 ether inoctets 9}
    {Libslog_LL_Start 0}
} { puts "% $c -> [eval $c]" }'
        heading "frames flow: port 1 receives 250 kB and port 2 sends 40 kB every 2 s; the wall clock is put forward an hour after the 4th"
        in=0 out=0
        for ((k = 1; k <= 9; k++)); do
            in=$((in + 250000 + k * 10000))
            out=$((out + 40000))
            histlog_octets 1 0 "$in"
            histlog_octets 2 "$out" 0
            [ "$k" = 5 ] && { histlog_step 3600; echo "(the wall clock stepped: +3600 s)"; }
            histlog_uptime $((5000 + 2 * k))
            sleep 2
            echo "uptime $((5000 + 2 * k)) s: port 1 in $in, port 2 out $out"
        done
        heading "the status and the export: Libslog_Get_Status, Libslog_Get_Status_Make_Csv"
        histlog_tcl '
puts [Libslog_Get_Status 0 0]
puts [Libslog_Get_Status_Make_Csv 0 0 {1 2} 1:3 0 demo /tmp/histlog-demo.csv ,]'
        echo "--- /tmp/histlog-demo.csv (newest first)"
        cat /tmp/histlog-demo.csv
        heading "the picture: histlogplot -i 2"
        picture=$(cd "$bin/.." && pwd -P)/histlog-demo.svg
        if "$bin/histlogplot" -i 2 -t "histlogd long log: port 1 in octets, port 2 out octets" \
            /tmp/histlog-demo.csv "$picture"; then
            echo "the picture of the long log: $picture"
            echo "its clock-step mark: $(grep -o 'clock step [-+][0-9]* s' "$picture" | head -1)"
        else
            echo "(histlogplot could not draw; is gnuplot installed? scripts/setup native)"
            failures=$((failures + 1))
        fi
        heading "a sampling failure reported to the system log (port 9 does not exist)"
        grep -m 1 'longlog cid\[3\]' /var/log/messages 2>/dev/null || echo "(no system log here)"
        histlog_tcl 'puts "% Libslog_GracefulStop 0 -> [Libslog_GracefulStop 0]"'
    fi
    stop_daemon logsink /var/run/logsink.pid
fi
