# The NP host-interface driver: a vif towards the host mapped to bridge port
# 101 (NP port 11, marked as an uplink), its QoS maps as the front end sets
# them, a bridge port's link changed through libwrenctl as the link manager
# does, and what the simulated driver then holds.
if have wrenctl && have devsimd; then
    wren() { run_program step "NP device" wrenctl "$@"; }
    wren setdev 1
    wren mapdev 1 101 0
    wren -t -s mapqos_cmd 0 1/0/green vif1
    wren -t -s mapqos_cmd 5 2/3/yellow vif1
    wren -t -s mapqos_cmd 7 3/5/red
    show "vif map" wrenctl gmapdev
    show "QoS maps as commands" wrenctl -t rconv_mapqos_cmd
    step "link of bridge port 101 up through libwrenctl" wrensbp link 1 101
    step "admin of bridge port 101 up through libwrenctl" wrensbp admin 1 101
    show "bridge port 101 in the driver" wrenctl gbpstate 101
    show "device simulator" devsim state
    heading "bridge port 101 in the simulated NP (NP port 11)"
    "${emu[@]}" "$bin/npsim" state | grep -A1 -E '^ +11 ' | grep -v '^--'
fi
