# Learning and aging end to end: frames offered to the simulated NP become
# learn indications, the learner hands them to the bridge database, a
# station moving between ports is learned again and reported as a possible
# loop in the system log, and the aging daemon removes a station that went
# silent while one that keeps sending stays.

office_entries() {
    heading "$1: tarndbdump (forwarding entries of VLANs)"
    "${emu[@]}" "$bin/tarndbdump" | sed -n '/^forwarding entries of VLANs/,$p'
}

# frame PORT SOURCE TYPE [TAG]: a frame to the broadcast address.
frame() {
    local port=$1 src=$2 type=$3
    shift 3
    printf 'frame on port %s from %s: ' "$port" "$src"
    "${emu[@]}" "$bin/npsim" frame "$port" "$src" ff:ff:ff:ff:ff:ff "$type" "$@"
}

# wait_entries {listed|gone} PATTERN: waits at most 5 s until tarndbdump
# lists (or no longer lists) a line matching PATTERN.
wait_entries() {
    local want=$1 pattern=$2 i
    for ((i = 0; i < 50; i++)); do
        if "${emu[@]}" "$bin/tarndbdump" | grep -q -- "$pattern"; then
            [ "$want" = listed ] && return 0
        else
            [ "$want" = gone ] && return 0
        fi
        sleep 0.1
    done
    echo "(no entry \"$pattern\" $want after 5 s)"
    failures=$((failures + 1))
}

if have nplearner && have tarnaged && have logsink; then
    # The sandbox's private /dev (laid once by privdev) gives this boot a
    # /dev/log of its own for the system log.
    "${emu[@]}" "$bin/privdev"
    start_daemon "system log" logsink /var/run/logsink.pid
    # Learned entries are stamped 400 s in the past, beyond the ports' aging
    # time of 300 s, so the first aging pass already judges them.
    start_daemon "learner" nplearner /var/run/nplearner.pid -a 400

    heading "stations send: 00:00:00:aa:00:01 and 00:00:00:bb:00:02 on port 1 (office)"
    frame 1 00:00:00:aa:00:01 0x0800
    frame 1 00:00:00:bb:00:02 0x0800
    wait_entries listed "learned 00:00:00:aa:00:01 port 1"
    wait_entries listed "learned 00:00:00:bb:00:02 port 1"
    frame 1 00:00:00:aa:00:01 0x0800
    office_entries "learned"

    heading "station 00:00:00:aa:00:01 moves to port 2 (tagged office frames)"
    frame 2 00:00:00:aa:00:01 0x8100 0x000a
    wait_entries listed "learned 00:00:00:aa:00:01 port 2"
    office_entries "after the move"
    for ((i = 0; i < 50; i++)); do
        grep -q simple_loop_detection /var/log/messages 2>/dev/null && break
        sleep 0.1
    done
    show_file "system log" /var/log/messages

    heading "400 s pass on the NP's clock; only 00:00:00:aa:00:01 keeps sending"
    "${emu[@]}" "$bin/npsim" clock advance 400000
    frame 2 00:00:00:aa:00:01 0x8100 0x000a
    start_daemon "aging daemon" tarnaged /var/run/tarnaged.pid
    wait_entries gone "learned 00:00:00:bb:00:02"
    office_entries "after an aging pass"
    stop_daemon tarnaged /var/run/tarnaged.pid

    step "flush the learned entries" tarnconfig delete dfdbentry all in all
    office_entries "after the flush"

    stop_daemon nplearner /var/run/nplearner.pid
    stop_daemon logsink /var/run/logsink.pid
else
    heading "learning and aging"
    echo "(skipped: nplearner, tarnaged or logsink is not built yet)"
fi
