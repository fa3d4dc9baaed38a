# The L3 interface daemon after the bridge boot: two vifs of the host (veth
# pairs vif1 and vif2) mapped to the vif ports 101 and 103, the NP's L3
# interfaces 1 and 2 on their NP ports, the front end's scripts as stand-ins
# that record their words. vif1's address changes, it comes up and running
# and gets an IPv4 address; vif2's address changes. Then the static entries
# of the vifs' addresses, the NP's L3 interfaces, the script runs and the
# daemon's log; last the vifs go away again.
if have cpe_ifwatchd && have devsimd && have wrenctl && have tarnconfig && have logsink && have ipifctl; then
    heading "L3 interface daemon: the front end's scripts in /usr/kelp"
    "$src/platform/l3/standins.sh" && echo "set_arpentry.tcl, cpe_loccmd.tcl, flush_unrplied_conn.sh, l3_globalfunc.tcl"
    start_daemon "system log" logsink /var/run/logsink.pid
    step "a second vif port" tarnconfig create port 103 npport 0 portType vif
    step "its VLAN" tarnconfig create vlan l3demo vid 30
    step "the port in it" tarnconfig add port 103 to vlan l3demo tag off
    step "NP device" wrenctl setdev 2
    step "NP device" wrenctl mapdev 2 103 0
    step "L3 interface 1 on NP port 11 (vif1)" ipifctl -c 1 11
    step "L3 interface 2 on NP port 13 (vif2)" ipifctl -c 2 13
    start_daemon "L3 interface daemon" cpe_ifwatchd /var/run/cpe_ifwatchd.pid -daemon

    l3_wait() { # l3_wait FILE TEXT: waits (at most 5 s) until FILE holds TEXT
        local i
        for ((i = 0; i < 50; i++)); do
            grep -qF -- "$2" "$1" 2>/dev/null && return 0
            sleep 0.1
        done
        echo "(no \"$2\" in $1 after 5 s)"
        failures=$((failures + 1))
    }
    l3_wait /var/log/messages "cpe_ifwatchd start."
    heading "the host's vifs: veth pairs vif1/pvif1 and vif2/pvif2"
    ip link add vif1 type veth peer name pvif1 && ip link add vif2 type veth peer name pvif2 &&
        ip link set vif1 address 02:00:00:00:01:01 && ip link set vif2 address 02:00:00:00:02:01 &&
        ip link set pvif1 up && ip link set vif1 up &&
        ip addr add 192.168.10.1/24 dev vif1 && ip -br link show type veth && ip -br addr show vif1 ||
        failures=$((failures + 1))
    l3_fdb() { # l3_fdb VLAN TITLE: the VLAN's forwarding entries, from the file the answer names
        local answer file
        heading "$2: tarnshow show fdb vlan $1"
        answer=$("${emu[@]}" "$bin/tarnshow" show fdb vlan "$1" </dev/null 2>&1)
        file=$(printf '%s\n' "$answer" | sed -n 's|^ *<data file="\(/tmp/fdb_string[0-9]*_[0-9]*\)"/>$|\1|p')
        if [ -n "$file" ]; then cat "$file"; else printf '%s\n' "$answer"; fi
    }
    l3_wait /var/log/standins/cpe_loccmd.log "192.168.10.0/24"
    l3_wait /var/log/messages "ip interface vif1 UP."
    l3_fdb mgmt "static entry of vif1's address (bridge port 101)"
    l3_fdb l3demo "static entry of vif2's address (bridge port 103)"
    heading "NP state: L3 interfaces"
    "${emu[@]}" "$bin/npsim" state </dev/null | sed -n '/^L3 interfaces/,/^$/p'
    show_file "ARP script runs" /var/log/standins/set_arpentry.log
    show_file "classify script runs" /var/log/standins/cpe_loccmd.log
    heading "the daemon's log: grep ifwatchd /var/log/messages"
    grep ifwatchd /var/log/messages

    heading "the vifs go away"
    ip link del vif1 && ip link del vif2 || failures=$((failures + 1))
    l3_wait /var/log/standins/set_arpentry.log "vif2 delete"
    l3_fdb mgmt "vif1's static entry gone"
    heading "NP state: L3 interfaces"
    "${emu[@]}" "$bin/npsim" state </dev/null | sed -n '/^L3 interfaces/,/^$/p'
    show_file "ARP script runs" /var/log/standins/set_arpentry.log
    stop_daemon cpe_ifwatchd /var/run/cpe_ifwatchd.pid
    stop_daemon logsink /var/run/logsink.pid
else
    heading "L3 interface daemon"
    echo "(skipped: cpe_ifwatchd, devsimd, wrenctl, tarnconfig, logsink or ipifctl is not built in this build)"
fi
