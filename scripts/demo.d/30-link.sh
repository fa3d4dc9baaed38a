# The link manager: portwarden polls the PHYs (the device simulator's status
# words), tells the NP, the database and the link table of each link change,
# runs the link-monitor script (a stand-in that records its words), and
# drives the dependent ports 101 ("or" over ports 1 and 2) and 103 ("and").

link_record=/var/run/linkmonitor.record

# link_wait LINE: waits (at most 5 s) until the link-monitor record holds LINE.
link_wait() {
    local i
    for ((i = 0; i < 50; i++)); do
        grep -qxF -- "$1" "$link_record" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "(the link-monitor script did not record $1)"
    failures=$((failures + 1))
}

# link_phy PORT WORD TEXT: sets a PHY's status word in the device simulator.
link_phy() {
    heading "PHY $1: $3 (status word $2)"
    "${emu[@]}" "$bin/devsim" phy "$1" "$2" || failures=$((failures + 1))
}

# link_states: the Ethernet records and the dependent ports in the link table.
link_states() {
    heading "$1: linktabshow (Ethernet ports, bridge ports 101 and 103, dependencies)"
    "${emu[@]}" "$bin/linktabshow" |
        grep -E '^(ether [0-9]|bridge port (1|2|101|103):|dependency (0|2):)'
}

if have portwarden && have devsim && have logsink && [ -S /dev/ephy/0 ]; then
    # A system log of this fragment's own, for the link manager's notes.
    start_daemon "system log" logsink /var/run/logsink.pid -o /var/log/link.messages
    mkdir -p /usr/kelp/bin/tcl
    ln -sf "$src/platform/linkmonitor/linkmonitor.tcl" /usr/kelp/bin/tcl/linkmonitor.tcl
    rm -f "$link_record"
    link_phy 1 0xb "link up, 1000M full duplex"
    link_phy 2 0xd "link up, 100M full duplex"
    start_daemon "link manager" portwarden /var/run/portwarden.pid -b -i 1
    link_wait "[link][1][up]"
    link_wait "[link][2][up]"
    link_states "both links up"
    heading "NP commands of the link manager: npsim trace"
    "${emu[@]}" "$bin/npsim" trace | grep -E 'set_mac_if|set_port_flags [0-9] 0x[04] 0xfffffffb'

    link_phy 1 0 "link lost"
    link_wait "[link][1][down]"
    link_states "port 1 down: 101 (or) stays up, 103 (and) goes down"

    link_phy 2 0 "link lost"
    link_wait "[link][2][down]"
    link_states "both down: 101 goes down too"

    link_phy 1 0xb "link back, 1000M full duplex"
    link_wait "[link][1][up]"
    link_phy 2 0x9 "link back at 10M full duplex"
    for ((link_i = 0; link_i < 50; link_i++)); do
        [ "$(grep -c '^\[link\]\[2\]\[up\]$' "$link_record")" -ge 2 ] && break
        sleep 0.1
    done
    link_states "both up again: 101 and 103 up"

    show_file "the link-monitor script's runs, one a line, each word in brackets" "$link_record"
    heading "the link manager's notes in the system log"
    grep -F 'ether[' /var/log/link.messages | sed 's/^.*ether\[[0-9]*\]: /ether: /'
    stop_daemon portwarden /var/run/portwarden.pid
    stop_daemon logsink /var/run/logsink.pid
    heading "after the stop (SIGTERM): every Ethernet bridge port up in the driver"
    "${emu[@]}" "$bin/devsim" state | sed -n '/^bridge ports:/,/^PHY/p'
else
    heading "link manager"
    echo "(skipped: portwarden, devsim, logsink or the device simulator is not there)"
fi
