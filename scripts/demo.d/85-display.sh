# The display command's views of what the boot configured, the dump of the
# configuration, and its round trip: the dump is replayed into a fresh
# database, which is dumped again and must give the same lines.
show "VLANs" tarnshow show vlan all detail
show "ports and their VLANs" tarnshow show port all vlan
show "port 1" tarnshow show port 1
show "Ethernet ports" tarnshow show ether all
show "protocol groups" tarnshow show protgroup
show "configuration dump" tarndump

if have tarndump && have tarninit; then
    dump_before=/tmp/demo-dump-1.xml
    dump_after=/tmp/demo-dump-2.xml
    dump_lines=/tmp/demo-dump.tarn
    "${emu[@]}" "$bin/tarndump" </dev/null >"$dump_before"
    # The command lines of the answer, unescaped as the front end reads them.
    sed -n 's|^ *<command>tarnconfig \(.*\)</command>$|\1|p' "$dump_before" |
        sed 's/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' >"$dump_lines"
    # A fresh boot: the NP and the database both start empty.
    step "fresh NP for the replay" npsim reset
    step "fresh bridge database for the replay" tarninit
    replay "$dump_lines"
    "${emu[@]}" "$bin/tarndump" </dev/null >"$dump_after"
    heading "dump after the replay"
    if cmp -s "$dump_before" "$dump_after"; then
        echo "identical to the dump before it ($(grep -c '<command>' "$dump_after") lines)"
    else
        diff "$dump_before" "$dump_after"
        failures=$((failures + 1))
    fi
fi
