# The NP low-level commands, straight to the NP after the checks: a stream
# created and shaped, a queue created, sized and put in one of the stream's
# classes, an L3 interface created with a TOS map and enabled, a local rule
# added and its profile bound to the interface, the interface's counters
# read; then the NP's trace of just these commands and its L3 interfaces.
if have npsim; then
    heading "the NP trace cleared: the low-level commands follow"
    "${emu[@]}" "$bin/npsim" trace --clear </dev/null >/dev/null
fi
step "a stream created" shaperctl -c 1000 3
step "the stream shaped" shaperctl -s 1000 10000000 16000 1000000 8000
step "a queue created" queueadm -c 8000 64
step "the queue sized" queueadm -l 8000 8192 1000 0
step "the queue serving class 0 of the stream" queueadm -a 8000 1000 0 2 3
step "an L3 interface created on NP port 11" ipifctl -c 1 11
step "its TOS map" ipifctl -t 1 10/fc 20/fc 0/0 0/0 0/0 0/0 0/0 e0/e0
step "the interface enabled" ipifctl -e 1
step "a local rule in profile 1" loc_rule high 10.0.0.1 - 6 80 - - 1 0
step "local rule profile 1 bound to the interface" ipifctl -L 1 1
if have npsim; then
    "${emu[@]}" "$bin/npsim" counter l3 1 120 2 95 1 </dev/null
fi
show "the interface's counters" ipifctl -S 1
show "the NP's debug mode" macdiag get mode
if have npsim; then
    heading "NP trace of the low-level commands: npsim trace"
    "${emu[@]}" "$bin/npsim" trace </dev/null
    heading "NP state: L3 interfaces"
    "${emu[@]}" "$bin/npsim" state </dev/null | sed -n '/^L3 interfaces/,/^$/p'
fi
