# The display command's remaining views of what the boot configured: the
# forwarding entries of a VLAN (the answer names the file they are written
# to), the streams of port 1 and one of them in full, the stream list and
# the busy counters; then the developers' displays of a port and a VLAN.
heading "forwarding entries of VLAN office: tarnshow show fdb vlan office"
if have tarnshow; then
    fdb_answer=$("${emu[@]}" "$bin/tarnshow" show fdb vlan office </dev/null 2>&1)
    printf '%s\n' "$fdb_answer"
    fdb_file=$(printf '%s\n' "$fdb_answer" | sed -n 's|^ *<data file="\(/tmp/fdb_string[0-9]*_[0-9]*\)"/>$|\1|p')
    if [ -n "$fdb_file" ]; then
        show_file "the file the answer names" "$fdb_file"
    else
        echo "(the answer names no file)"
        failures=$((failures + 1))
    fi
else
    echo "(skipped: tarnshow is not built yet)"
fi
show "streams of port 1" tarnshow show port 1 stream
show "stream 1/2" tarnshow show stream 1/2
show "stream list" tarnshow show stream all
show "busy counters of stream 1" tarnshow show stream busy 1
show "port 2 in full, for developers" tarndbdump port 2
show "VLAN office in full, for developers" tarndbdump vlan 10
