# SNTP: the service set up with sntpadm polls a real NTP server, chronyd
# serving its local clock on 127.0.0.1 (it never steers a clock itself), from
# the appliance's address 127.0.0.2 (both bind the NTP port). The clock the
# daemon steers is the simulated one in /run/sntpclock.sim, written first and
# running 2.5 s behind the host's, so the host's clock is never touched.

sntp_demo() {
    local conf=/run/sntp-chrony.conf chrony_pid=/run/sntp-chronyd.pid i
    heading "SNTP: NTP server on 127.0.0.1, the appliance on 127.0.0.2"
    if ! have sntpadm || ! have sntpclockd; then
        echo "(skipped: sntpadm and sntpclockd are not built yet)"
        return 0
    fi
    if ! command -v chronyd >/dev/null; then
        echo "(skipped: chronyd is not installed; scripts/setup installs it)"
        return 0
    fi
    printf 'offset_us -2500000\nsleep_ms 60000\n' >/run/sntpclock.sim
    ip addr add 127.0.0.2/8 dev lo 2>/dev/null
    printf 'bindaddress 127.0.0.1\nallow 127.0.0.0/8\nlocal stratum 8\ncmdport 0\npidfile %s\n' \
        "$chrony_pid" >"$conf"
    if ! chronyd -x -u root -f "$conf"; then
        echo "(chronyd did not start)"
        failures=$((failures + 1))
        return 0
    fi
    echo "chronyd is serving on 127.0.0.1"
    # sntpadm starts the daemon from the appliance's path, and the daemon runs
    # sntpadm from there to resolve names.
    mkdir -p /usr/kelp/bin
    ln -sf "$bin/sntpclockd" "$bin/sntpadm" /usr/kelp/bin/

    step "SNTP record" sntpadm create
    step "SNTP server" sntpadm set server 127.0.0.1
    step "SNTP source address" sntpadm set srcaddr specify 127.0.0.2
    show "SNTP before the first poll" sntpadm show
    # The daemon runs in a user namespace of its own as a second guard: the
    # kernel refuses to change the clock from there. Unprivileged ports start
    # at 0 in the sandbox's network namespace, so it still binds the NTP port.
    heading "SNTP service: sntpadm enable (in a user namespace)"
    sysctl -qw net.ipv4.ip_unprivileged_port_start=0
    if ! unshare --user --map-root-user "${emu[@]}" "$bin/sntpadm" enable </dev/null; then
        echo "(sntpadm enable failed)"
        failures=$((failures + 1))
    fi
    for ((i = 0; i < 100; i++)); do
        "${emu[@]}" "$bin/sntpadm" show 2>/dev/null | grep -q 'last_access_time type="time"' && break
        sleep 0.1
    done
    show "SNTP after the first poll" sntpadm show detail
    show "SNTP record as text" sntpadm debug
    show "SNTP configuration commands" sntpadm config create
    show_file "simulated clock (slew_us: the slew the daemon handed over)" /run/sntpclock.sim
    step "SNTP stop" sntpadm disable
    stop_daemon chronyd "$chrony_pid"
}
sntp_demo
