#!/usr/bin/env bash
# update.sh [BUILD_DIR] : runs every golden case with BUILD_DIR's fletchway (default build/release)
# and copies each screenshot over the committed expected image tests/golden/cases/NAME.png.
# Look at every image it reports as new or changed before committing it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ "$build" = /* ]] || build="$root/$build"
bin="$build/fletchway"
assets="$build/assets"
out="$build/tests/golden/update"
[[ -x "$bin" ]] || { echo "update.sh: no $bin (build first: make build)"; exit 1; }
mkdir -p "$out"
status=0
for script in "$root"/tests/golden/cases/*.script; do
    name=$(basename "$script" .script)
    expected="${script%.script}.png"
    actual="$out/$name.png"
    rm -f "$actual"
    args=()
    argsfile="${script%.script}.args"
    if [[ -f "$argsfile" ]]; then read -r -a args < "$argsfile"; fi
    if ! sed "s|@OUT@|$actual|g" "$script" | "$bin" --headless --script - --assets "$assets" "${args[@]}" >/dev/null ||
        [[ ! -f "$actual" ]]; then
        echo "golden $name: the script failed; expected image left as it was"
        status=1
        continue
    fi
    if [[ ! -f "$expected" ]]; then
        echo "golden $name: new    $expected"
    elif cmp -s "$actual" "$expected"; then
        echo "golden $name: same"
        continue
    else
        echo "golden $name: changed $expected"
    fi
    cp "$actual" "$expected"
done
exit $status
