#!/bin/sh
# Stand-in for the front end's link-monitor script,
# /usr/kelp/bin/tcl/linkmonitor.tcl, which portwarden runs on every link
# change as "linkmonitor.tcl link <bridge port> up|down". It records each
# run as one line, every word it was given in brackets, in
# /var/run/linkmonitor.record, so a test or the main job sees the words
# exactly as they arrived. A stand-in: never installed.
record=/var/run/linkmonitor.record
line=
for word in "$@"; do
    line="$line[$word]"
done
printf '%s\n' "$line" >>"$record"
