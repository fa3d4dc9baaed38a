# VRRP: two routers in two network namespaces, joined by a veth pair, each
# with a configuration and its daemon. The higher priority becomes master;
# lowering the master's priority moves mastership to the other router.
# Every wait is bounded; the fragment stops what it started.

# vrrp_in NS TITLE PROGRAM [ARG...]: a step run inside network namespace NS.
vrrp_in() {
    local ns=$1 title=$2 prog=$3 out rc
    shift 3
    heading "$title: ip netns exec $ns $prog${*:+ $*}"
    out=$(ip netns exec "$ns" "${emu[@]}" "$bin/$prog" "$@" </dev/null 2>&1)
    rc=$?
    printf '%s\n' "${out:-(no output)}"
    if [ $rc -ne 0 ] || [[ "$out" == *"<result>NG</result>"* ]]; then
        echo "($prog failed: status $rc)"
        failures=$((failures + 1))
    fi
}

# vrrp_wait SECONDS CONFIG STATUS: until vrrpview shows the configuration's
# instance in that state.
vrrp_wait() {
    local limit=$1 n=$2 want=$3 i
    for ((i = 0; i < limit * 10; i++)); do
        "${emu[@]}" "$bin/vrrpview" -n "$n" 2>/dev/null |
            grep -q "<status type=\"string\">$want</status>" && return 0
        sleep 0.1
    done
    echo "(vrrp $n did not become $want within ${limit}s)"
    failures=$((failures + 1))
    return 1
}

vrrp_demo() {
    heading "VRRP: two routers in two network namespaces"
    if ! have vrrpsetup || ! have vrrpd; then
        echo "(skipped: vrrpsetup or vrrpd is not built)"
        return 0
    fi
    "$src/platform/vrrpd/standins.sh" || { failures=$((failures + 1)); return 0; }
    ip netns add vrrp1 && ip netns add vrrp2 &&
        ip link add vrrpa netns vrrp1 type veth peer name vrrpb netns vrrp2 &&
        ip -n vrrp1 addr add 192.0.2.1/24 dev vrrpa && ip -n vrrp1 link set vrrpa up &&
        ip -n vrrp2 addr add 192.0.2.2/24 dev vrrpb && ip -n vrrp2 link set vrrpb up ||
        { echo "(cannot create the namespaces)"; failures=$((failures + 1)); return 0; }
    echo "router 1: namespace vrrp1, vrrpa 192.0.2.1/24; router 2: namespace vrrp2, vrrpb 192.0.2.2/24"

    local n ns ifname prio
    for n in 1 2; do
        ns=vrrp$n
        ifname=$([ $n = 1 ] && echo vrrpa || echo vrrpb)
        prio=$([ $n = 1 ] && echo 200 || echo 150)
        vrrp_in $ns "router $n" vrrpsetup -c $n -m create
        vrrp_in $ns "router $n" vrrpsetup -c $n -m set -i $ifname
        vrrp_in $ns "router $n" vrrpsetup -c $n -m set -v 10
        vrrp_in $ns "router $n" vrrpsetup -c $n -m set -l 192.0.2.100
        vrrp_in $ns "router $n" vrrpsetup -c $n -m set -p $prio
        vrrp_in $ns "router $n" vrrpsetup -c $n -m enable
    done
    vrrp_wait 10 1 master && vrrp_wait 5 2 backup
    show "VRRP instances after the election" vrrpview
    vrrp_in vrrp1 "router 1" vrrpsetup -c 1 -m show

    vrrp_in vrrp1 "router 1: a lower priority than router 2's" vrrpsetup -c 1 -m set -p 50
    vrrp_wait 10 2 master && vrrp_wait 5 1 backup
    show "VRRP instances after the priority change" vrrpview
    show "VRRP statistics" vrrpview -s
    vrrp_in vrrp1 "router 1: saved configuration" vrrpsetup -c 1 -m showconf

    for n in 1 2; do
        vrrp_in vrrp$n "router $n: stop" vrrpsetup -c $n -m disable
    done
    show "VRRP instances after both stopped" vrrpview
    ip netns del vrrp1 2>/dev/null
    ip netns del vrrp2 2>/dev/null
    return 0
}
vrrp_demo
