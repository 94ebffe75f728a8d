#!/usr/bin/env bash
# One golden-image case: run_case.sh FLETCHWAY COMPARE_PNG CASE.script OUT_DIR ASSETS_DIR
# Runs the case's runner script (with @OUT@ replaced by OUT_DIR/NAME.png) through
# `fletchway --headless`, then compares the screenshot with the committed CASE.png.
# Optional CASE.args holds extra command-line options (for instance: --size 1024x768).
# On a mismatch the actual image and a diff image stay in OUT_DIR, and the message says where.
set -uo pipefail
bin=$1 compare=$2 script=$3 outdir=$4 assets=$5
name=$(basename "$script" .script)
expected="${script%.script}.png"
argsfile="${script%.script}.args"
mkdir -p "$outdir"
actual="$outdir/$name.png"
diff="$outdir/$name.diff.png"
rm -f "$actual" "$diff"

args=()
if [[ -f "$argsfile" ]]; then read -r -a args < "$argsfile"; fi

if ! sed "s|@OUT@|$actual|g" "$script" |
    "$bin" --headless --script - --assets "$assets" "${args[@]}" >"$outdir/$name.out" 2>"$outdir/$name.err"; then
    echo "golden $name: fletchway failed:"
    cat "$outdir/$name.err"
    exit 1
fi
if [[ ! -f "$actual" ]]; then
    echo "golden $name: the script wrote no screenshot to @OUT@ ($script)"
    exit 1
fi
if [[ ! -f "$expected" ]]; then
    echo "golden $name: no expected image $expected"
    echo "  actual: $actual  (look at it, then adopt it with: make goldens)"
    exit 1
fi
if ! "$compare" "$expected" "$actual" "$diff"; then
    echo "golden $name: the screenshot differs from $expected"
    echo "  if the change is intended, look at $actual and run: make goldens"
    exit 1
fi
echo "golden $name: matches"
