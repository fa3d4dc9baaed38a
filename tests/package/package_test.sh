#!/bin/bash
# The appliance's packages, made by scripts/package from this cross build:
# their control fields, their file lists (exactly what the build's install
# rules list for the system and for the stand-ins), every ELF file 32-bit
# big-endian PowerPC, no path of the build machine inside, and an install of
# both into an empty root with dpkg, from which programs run under the
# emulator: the configuration command (static) and the database display
# (which loads its library from the installed root).
#
#   package_test.sh BUILD-DIR        (in the sandbox; TARN_SRC, TARN_EMULATOR)
set -uo pipefail

build=${1:?name the cross build folder}
src=${TARN_SRC:?}
emu=()
[ -n "${TARN_EMULATOR:-}" ] && read -r -a emu <<<"$TARN_EMULATOR"
work=$(mktemp -d /tmp/package-test.XXXXXX)
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# field DEB NAME: a control field of a package.
field() { dpkg-deb -f "$1" "$2"; }

debs=$("$src/scripts/package" --build-dir "$build" --out "$work/out") || { echo "FAIL: scripts/package"; exit 1; }
version=$(cat "$build/install/version")
for pkg in tarn:system tarn-standins:standins; do
    name=${pkg%%:*} component=${pkg#*:}
    deb=$(grep "/${name}_[^/]*_powerpc\.deb$" <<<"$debs")
    [ -f "$deb" ] || { fail "$name: no package among: $debs"; continue; }
    echo "--- $name: $(basename "$deb")"

    [ "$(field "$deb" Package)" = "$name" ] || fail "$name: Package is $(field "$deb" Package)"
    [ "$(field "$deb" Architecture)" = powerpc ] || fail "$name: Architecture is $(field "$deb" Architecture)"
    case $(field "$deb" Version) in
    "$version" | "$version"+*) ;;
    *) fail "$name: Version $(field "$deb" Version) is not the tree's $version" ;;
    esac

    # The file list: what the install rules list for the component.
    dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print substr($6, 2) }' | sort >"$work/$name.list"
    if ! diff -u "$build/install/$component.files" "$work/$name.list"; then
        fail "$name: the files differ from $build/install/$component.files"
    fi
    grep -E '_test$|/lib[^/]*\.a$|/include/' "$work/$name.list" && fail "$name: holds test programs, archives or headers"

    # Every ELF file is 32-bit (class 1), big-endian (data 2), PowerPC
    # (machine 20); and none names a folder of the build machine.
    x=$work/$name.x
    dpkg-deb -x "$deb" "$x"
    elves=0
    while IFS= read -r f; do
        head=$(od -An -tx1 -N20 "$x$f" | tr -d ' \n')
        [ "${head:0:8}" = 7f454c46 ] || continue
        elves=$((elves + 1))
        [ "${head:8:4}" = 0102 ] && [ "${head:36:4}" = 0014 ] ||
            fail "$name: $f is not a 32-bit big-endian PowerPC ELF file (header $head)"
    done <"$work/$name.list"
    [ "$elves" -gt 0 ] || fail "$name: no ELF file"
    for place in "$src" "$build" "$(cd "$build" && pwd -P)" "$(cd "$src" && pwd -P)"; do
        hits=$(grep -rlF --binary-files=text "$place" "$x")
        [ -z "$hits" ] || fail "$name: $place inside: $hits"
    done
    echo "$(wc -l <"$work/$name.list") files, $elves ELF"
done
[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }

# Both installed into an empty root, as dpkg installs them on the appliance.
root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
echo "--- install into $root"
dpkg --root="$root" --force-architecture --force-not-root -i \
    "$work"/out/tarn_*_powerpc.deb "$work"/out/tarn-standins_*_powerpc.deb ||
    fail "dpkg could not install the packages"
status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package}:${db:Status-Abbrev} ' tarn tarn-standins)
[ "$status" = "tarn:ii  tarn-standins:ii  " ] || fail "installed: '$status'"
for f in /usr/kelp/bin/tarnconfig /usr/kelp/lib/libtarnfdb.so /usr/sbin/vrrpd; do
    [ -f "$root$f" ] || fail "$f not installed"
done

# Programs from the installed root under the emulator: a fresh database,
# a sentence through the batch form, and the display, whose library comes
# from the root's /usr/kelp/lib.
run() { "${emu[@]}" "$@"; }
bin=$root/usr/kelp/bin
printf 'create port 1 npport 1 portType ether\n' >"$work/boot.tarn"
run "$bin/tarninit" || fail "tarninit from the package"
answer=$(run "$bin/tarnconfig" -f "$work/boot.tarn")
[ "$answer" = $'<response>\n  <result>OK</result>\n</response>' ] || fail "tarnconfig answered: $answer"
usage=$(run "$bin/tarnconfig")
[ "$usage" = "$(cat "$src/bridge/tools/tarnconfig/tests/usage.golden")" ] || fail "tarnconfig's usage: $usage"
shown=$(LD_LIBRARY_PATH=$root/usr/kelp/lib run "$bin/tarndbdump" 2>&1)
grep -q "ports created 1," <<<"$shown" || fail "tarndbdump from the package: $shown"
echo "$shown" | head -5

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "package test: both packages pass"
