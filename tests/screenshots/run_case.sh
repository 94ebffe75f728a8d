#!/usr/bin/env bash
# One screen case: run_case.sh SCREEN_TOOL COMPARE_PNG CASE.case OUT_DIR ASSETS_DIR [--update]
# Opens the case's screen with its store, writes OUT_DIR/NAME.png and compares it with CASE.png;
# with --update the screenshot replaces CASE.png instead.
set -uo pipefail
tool=$1 compare=$2 case=$3 outdir=$4 assets=$5 mode=${6:-}
name=$(basename "$case" .case)
expected="${case%.case}.png"
storefile="${case%.case}.store.json"
[[ -f "$storefile" ]] || storefile=-
read -r screen ticks size < "$case"
mkdir -p "$outdir"
actual="$outdir/$name.png"
diff="$outdir/$name.diff.png"
rm -f "$actual" "$diff"
if ! "$tool" "$screen" "$assets" "$actual" "$storefile" "${ticks:-0}" ${size:+"$size"} 2>"$outdir/$name.err"; then
    echo "golden $name: screen_tool failed:"
    cat "$outdir/$name.err"
    exit 1
fi
if [[ "$mode" == "--update" ]]; then
    if [[ -f "$expected" ]] && "$compare" "$expected" "$actual" "$diff" >/dev/null; then
        echo "golden $name: unchanged"
    else
        cp "$actual" "$expected"
        echo "golden $name: changed $expected"
    fi
    exit 0
fi
if [[ ! -f "$expected" ]]; then
    echo "golden $name: no expected image $expected (actual: $actual; adopt it with: make goldens)"
    exit 1
fi
if ! "$compare" "$expected" "$actual" "$diff"; then
    echo "golden $name: the screenshot differs from $expected"
    echo "  actual: $actual  diff: $diff  (if intended, look at it and run: make goldens)"
    exit 1
fi
echo "golden $name: matches"
