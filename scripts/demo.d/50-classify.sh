# Classify lists and mirrors: the listing of every profile (its answer names
# the listing file, which is shown next), and what the NP holds of them.
heading "classify lists: tarnconfig show clslist all"
if have tarnconfig; then
    answer=$("${emu[@]}" "$bin/tarnconfig" show clslist all </dev/null 2>&1)
    printf '%s\n' "$answer"
    listing=$(sed -n 's/^  <data file="\(.*\)"\/>$/\1/p' <<<"$answer")
    if [ -n "$listing" ]; then
        show_file "classify listing" "$listing"
        rm -f "$listing"
    else
        echo "(no listing file named)"
        failures=$((failures + 1))
    fi
else
    echo "(skipped: tarnconfig is not built yet)"
fi

heading "NP state: classify profiles, bindings and mirrors"
if have npsim; then
    "${emu[@]}" "$bin/npsim" state | sed -n '/^classify profiles/,$p'
fi
