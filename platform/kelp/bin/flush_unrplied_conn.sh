#!/bin/sh
# Stand-in of the front end's connection-tracking flush, started in the
# background by cpe_ifwatchd after a route change. Records each run in
# /var/log/standins/flush_unrplied_conn.log; a run lasts as many seconds as
# /var/log/standins/flush_unrplied_conn.sleep says (none when absent).
log=/var/log/standins/flush_unrplied_conn.log
mkdir -p /var/log/standins
echo "flush_unrplied_conn.sh start" >>"$log"
if [ -f /var/log/standins/flush_unrplied_conn.sleep ]; then
    sleep "$(cat /var/log/standins/flush_unrplied_conn.sleep)"
fi
echo "flush_unrplied_conn.sh end" >>"$log"
