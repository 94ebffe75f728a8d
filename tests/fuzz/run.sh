#!/usr/bin/env bash
# Builds the libFuzzer targets of the outside-file parsers with clang and runs each for N seconds
# (default 60; the first argument overrides). Built and run under build/fuzz; crashes are kept there.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build/fuzz"
mkdir -p "$out"

cxx="${CXX_FUZZ:-clang++}"
if ! command -v "$cxx" >/dev/null; then
    echo "fuzz: $cxx not found (install clang and libclang-rt-14-dev)" >&2
    exit 1
fi
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root" -isystem /usr/include/stb)

# Engine sources are compiled once (in parallel) and linked into each target that needs them.
engine_src=(assets/assets.cpp assets/bitmap_font.cpp assets/texture.cpp assets/true_type_font.cpp platform/atomic_file.cpp
            store/key_value_store.cpp platform/replay_file.cpp)
assets_obj=("$out/obj/assets.o" "$out/obj/bitmap_font.o" "$out/obj/texture.o" "$out/obj/true_type_font.o")
declare -A objects=(
    [fnt_fuzz]="${assets_obj[*]}"
    [sheet_fuzz]="${assets_obj[*]}"
    [store_fuzz]="$out/obj/key_value_store.o"
    [replay_fuzz]="$out/obj/replay_file.o $out/obj/atomic_file.o"
)
mkdir -p "$out/obj"
echo "fuzz: compiling engine sources"
pids=()
for src in "${engine_src[@]}"; do
    obj="$out/obj/$(basename "${src%.cpp}").o"
    "$cxx" "${flags[@]}" -c "$root/engine/$src" -o "$obj" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# Seeds: one valid input each, so the fuzzer starts from the real formats.
seed() {
    mkdir -p "$out/corpus/$1"
    printf '%s' "$2" >"$out/corpus/$1/seed"
}
seed fnt_fuzz $'info face="t" size=8\ncommon lineHeight=10 base=8 scaleW=16 scaleH=8 pages=1\npage id=0 file="t_0.png"\nchars count=2\nchar id=65 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=8 page=0\nchar id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0\nkernings count=1\nkerning first=65 second=65 amount=-1\n'
seed sheet_fuzz '{"frames": {"a.png": {"frame": {"x":0,"y":0,"w":4,"h":4}, "rotated": false}}, "meta": {"image": "a.png"}}'
seed store_fuzz '{"gfg": true, "scale": 50, "best": 3.0, "date": "12/05/2024"}'
seed replay_fuzz $'fletchway-replay 1\ngame 0.1.0\nframe 960 640\noptions mute\nstore {"scale":50}\n3 down 240 210\n3 up 240 210\n9 press 11\n12 background\n12 foreground\n40 end\n'

status=0
for target in fnt_fuzz sheet_fuzz store_fuzz replay_fuzz; do
    echo "fuzz: building $target"
    # shellcheck disable=SC2086
    "$cxx" "${flags[@]}" "$root/tests/fuzz/$target.cpp" ${objects[$target]} -o "$out/$target"
    echo "fuzz: running $target for ${seconds}s"
    if ! (cd "$out" && "./$target" -max_total_time="$seconds" -print_final_stats=1 "corpus/$target" \
            2>"$out/$target.log"); then
        echo "fuzz: $target FAILED, see $out/$target.log and the crash-* files in $out" >&2
        tail -n 30 "$out/$target.log" >&2
        status=1
    else
        grep -E '^stat::number_of_executed_units' "$out/$target.log" || true
    fi
done
exit "$status"
