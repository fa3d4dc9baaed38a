#!/bin/bash
# The layers of libtarnfdb depend one way: blocks include only blocks; the
# checks include blocks and checks; a family includes blocks and the families
# listed before it in CMakeLists.txt; only the boundary includes the boundary.
# The shared helpers of common/ (tarn/...) lie below every layer. And there
# is no include circle: a file and its header are one module, and no module
# reaches itself through the includes of the library's own files (public
# headers included).
# Prints every include that breaks this and exits 1 when there is one.
set -uo pipefail
db=${1:?usage: layers.sh BRIDGE_DB_DIR}
mapfile -t families < <(sed -n 's|^ *src/families/\([a-z_]*\)\.cpp$|\1|p' "$db/CMakeLists.txt")
bad=0
complain() { echo "$1 includes $2 ($3)"; bad=1; }

for f in "$db"/src/*/*.h "$db"/src/*/*.cpp; do
    layer=$(basename "$(dirname "$f")")
    name=$(basename "$f"); name=${name%.*}
    while read -r inc; do
        to=${inc%%/*}
        case "$layer:$to" in
        blocks:blocks | check:blocks | check:check | families:blocks | boundary:* | *:tarn) ;;
        families:families)
            other=$(basename "${inc%.*}")
            [ "$other" = "$name" ] && continue
            mine=-1 theirs=-1
            for i in "${!families[@]}"; do
                [ "${families[$i]}" = "$name" ] && mine=$i
                [ "${families[$i]}" = "$other" ] && theirs=$i
            done
            [ "$theirs" -ge 0 ] && [ "$theirs" -lt "$mine" ] ||
                complain "${f#"$db"/}" "$inc" "a family may use only those listed before it"
            ;;
        *) complain "${f#"$db"/}" "$inc" "$layer may not use $to" ;;
        esac
    done < <(sed -n 's|^#include "\([a-z]*/[a-z_]*\.h\)"|\1|p' "$f")
done

# Module edges "from to" for tsort, which names a loop when there is one.
edges=$(for f in "$db"/src/*/*.h "$db"/src/*/*.cpp "$db"/include/*.h; do
    from=${f#"$db"/}; from=${from%.*}
    sed -n 's|^#include "\([a-z_/]*\)\.h"|\1|p' "$f" | while read -r inc; do
        case "$inc" in
        */*) to=src/$inc ;;
        *) to=include/$inc ;;
        esac
        [ -e "$db/$to.h" ] && [ "$to" != "$from" ] && echo "$from $to"
    done
done)
if ! loop=$(tsort <<<"$edges" 2>&1 >/dev/null) || [ -n "$loop" ]; then
    echo "an include circle:"
    echo "$loop"
    bad=1
fi
exit $bad
