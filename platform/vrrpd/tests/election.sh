#!/bin/bash
# Two stand-in VRRP daemons in two network namespaces joined by a veth pair
# elect the higher priority as master; a lower priority requested through
# the runtime table moves mastership, clearing statistics zeroes the
# counters, and a stopped daemon frees its entry. Runs inside the sandbox;
# every wait is bounded.
set -euo pipefail

bin=${TARN_BIN:?}
fail() { echo "FAIL: $*" >&2; exit 1; }

ip netns add r1
ip netns add r2
ip link add vr1 netns r1 type veth peer name vr2 netns r2
ip -n r1 addr add 192.0.2.1/24 dev vr1
ip -n r2 addr add 192.0.2.2/24 dev vr2
ip -n r1 link set vr1 up
ip -n r2 link set vr2 up

# view N: the state view of configuration N.
view() { "$bin/vrrpview" -n "$1"; }
# field N TAG: one field of configuration N's answer in the view of all
# fields.
field() {
    "$bin/vrrpview" -n "$1" -a | sed -n "s|.*<$2 type=\"[a-z]*\">\(.*\)</$2>|\1|p"
}
# wait_for SECONDS N TAG VALUE: until configuration N's TAG reads VALUE.
wait_for() {
    local limit=$1 n=$2 tag=$3 want=$4 i
    for ((i = 0; i < limit * 10; i++)); do
        [ "$(field "$n" "$tag")" = "$want" ] && return 0
        sleep 0.1
    done
    view "$n" >&2
    fail "configuration $n: $tag is not $want after ${limit}s"
}

ip netns exec r1 "$bin/vrrpd" -c 1 -i vr1 -v 5 -p 150 192.0.2.100/24
ip netns exec r2 "$bin/vrrpd" -c 2 -i vr2 -v 5 -p 100 192.0.2.100/24
pid1=$(cat /var/run/vrrpd_vr1_5.pid)
pid2=$(cat /var/run/vrrpd_vr2_5.pid)
trap 'kill -TERM $pid1 $pid2 2>/dev/null || true' EXIT

wait_for 8 1 status master
wait_for 8 2 status backup
wait_for 3 2 mast_ipaddr 192.0.2.1
[ "$(field 2 mast_priority)" = 150 ] || fail "backup records master priority $(field 2 mast_priority)"
[ "$(field 1 vrrpd_pid)" = "$pid1" ] || fail "entry 1 names another owner"
sleep 1.5
sent=$(field 1 adver_pckt_sndcnt)
heard=$(field 2 adver_pckt_rcvcnt)
[ "$sent" -ge 2 ] || fail "master sent $sent advertisements"
[ "$heard" -ge 1 ] || fail "backup heard $heard advertisements"
[ "$(field 2 err_all_cnt)" = 0 ] || fail "errors counted: $(field 2 err_all_cnt)"

# A lower priority for the master: the backup, preempting, takes over.
"$bin/vrrpnotify" changepri 1 50
wait_for 3 1 priority 50
wait_for 8 2 status master
wait_for 3 1 status backup
wait_for 3 1 mast_ipaddr 192.0.2.2
[ "$(field 1 mas_to_bck_cnt)" = 1 ] || fail "master-to-backup count $(field 1 mas_to_bck_cnt)"
[ "$(field 2 bck_to_mas_cnt)" = 1 ] || fail "backup-to-master count $(field 2 bck_to_mas_cnt)"

# Clearing the statistics.
"$bin/vrrpnotify" clearstat
wait_for 3 1 mas_to_bck_cnt 0
[ "$(field 2 bck_to_mas_cnt)" = 0 ] || fail "counters of 2 not cleared"

# The master stops: it hands over at once with priority 0 and frees its entry.
kill -TERM "$pid2"
for ((i = 0; i < 50; i++)); do kill -0 "$pid2" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid2" 2>/dev/null && fail "daemon 2 did not stop"
[ ! -e /var/run/vrrpd_vr2_5.pid ] || fail "pid file of 2 left behind"
out=$(view 2)
case "$out" in *"vrrp 2 does not exist or it is not enable."*) ;; *) fail "entry 2 not freed: $out" ;; esac
wait_for 3 1 status master
used=$("$bin/vrrpview" -a | sed -n 's|.*<used_cnt type="int">\(.*\)</used_cnt>|\1|p')
[ "$used" = 1 ] || fail "used_cnt $used after one of two daemons stopped"
echo "election: ok"
