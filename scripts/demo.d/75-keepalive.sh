# ICMP keepalive: two monitored hosts, each in a network namespace behind a
# veth pair named like the appliance's interfaces, in one group that goes
# down when one host is down. The keepalive daemon probes them for real.
keepalive_ns=$src/platform/echomon/hostns

# keepalive_wait GROUP STATE: waits (at most 20 s) until the group shows STATE.
keepalive_wait() {
    local i
    for ((i = 0; i < 200; i++)); do
        "${emu[@]}" "$bin/echomonctl" -x -s show_group "$1" |
            grep -q "<state>$2</state>" && return 0
        sleep 0.1
    done
    echo "(keepalive group $1 did not become $2)"
    failures=$((failures + 1))
}

if have echomonctl && have echomon; then
    heading "keepalive hosts: vif1 -> 10.0.1.2, vif2 -> 10.0.2.2 (network namespaces)"
    "$keepalive_ns" add vif1 10.0.1.1/24 10.0.1.2 && "$keepalive_ns" add vif2 10.0.2.1/24 10.0.2.2 &&
        ip -br addr show vif1 && ip -br addr show vif2
    ln -sf "$bin/echomon" /usr/kelp/bin/echomon
    step "keepalive store" echomonctl init
    step "keepalive group (starts the daemon)" echomonctl -x create_group 1
    step "keepalive group mode" echomonctl -x set_group_mode 1 1down
    step "keepalive host 1" echomonctl -x create_host 1 10.0.1.2 vif1 in 1
    step "keepalive host 2" echomonctl -x create_host 2 10.0.2.2 vif2 in 1
    for h in 1 2; do
        step "keepalive host $h probing" echomonctl -x set_host_opts $h uc 2 dc 2 ui 1 di 1 uw 1 dw 1
    done
    step "keepalive group enabled and started" echomonctl -x enable_group 1 start
    keepalive_wait 1 UP
    show "keepalive group 1 and its hosts, both up" echomonctl sg 1 all

    heading "keepalive: host 2 stops answering (echo requests ignored in its namespace)"
    "$keepalive_ns" mute vif2
    keepalive_wait 1 DOWN
    show "keepalive group 1 down (one host down, mode 1down)" echomonctl -x show_group 1
    show "keepalive host 2" echomonctl -x show_host 2

    heading "keepalive: group mode alldown while host 2 is still down"
    step "keepalive group mode" echomonctl -x set_group_mode 1 alldown
    keepalive_wait 1 UP
    show "keepalive group 1 up again (one host still up, mode alldown)" echomonctl -x show_group 1

    heading "keepalive: host 2 answers again"
    "$keepalive_ns" unmute vif2
    show "keepalive configuration" echomonctl -x rconv_config_cmd
    show "keepalive enables" echomonctl rconv_enable_cmd

    step "keepalive group deleted (the daemon ends)" echomonctl -x delete_group 1
    for ((ka_i = 0; ka_i < 50; ka_i++)); do
        [ -e /var/run/echomon.pid ] || break
        sleep 0.1
    done
    stop_daemon echomon /var/run/echomon.pid
    "$keepalive_ns" del vif1
    "$keepalive_ns" del vif2
else
    heading "keepalive"
    echo "(skipped: echomonctl or echomon is not built yet)"
fi
