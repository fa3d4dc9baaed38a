# Drift and its repair. The NP refuses two commands whose changes the
# database keeps (a phport's shaping, a port's enabling), and the registry
# loses one registration and gains a stray one; tarncheck names every
# difference, tarncheck --repair puts each right from the database, and the
# check that follows finds all four in agreement.
if have npsim && have tarnconfig; then
    heading "drift made: the NP refuses two commands, the registry is edited"
    npsim_run() { "${emu[@]}" "$bin/npsim" "$@" </dev/null; }
    npsim_run fault set_ph_shaping 2 status
    echo "> tarnconfig set ether 2 shaping on rate 50000 burst 16"
    "${emu[@]}" "$bin/tarnconfig" set ether 2 shaping on rate 50000 burst 16 </dev/null
    npsim_run fault enable_port 2 status
    echo "> tarnconfig enable port 3"
    "${emu[@]}" "$bin/tarnconfig" enable port 3 </dev/null
    registry=/var/run/vigil/registry
    if [ -f "$registry" ]; then
        echo "> registry: the line of port 3 removed, a stray VLAN added"
        sed -i '/^port 3 /d' "$registry"
        echo "vlan ghost 99" >>"$registry"
    fi
fi
show "drift found" tarncheck
step "drift repaired" tarncheck --repair
step "consistency check after the repair" tarncheck
