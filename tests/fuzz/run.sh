#!/usr/bin/env bash
# Builds the libFuzzer targets of the outside-file parsers with clang and runs each of them.
#
#   tests/fuzz/run.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60). FUZZ_RUNS=N runs each target for N executions instead of a
# time. FUZZ_PARALLEL=N runs N targets at once (default 1), each on one core, at nice 10.
# FUZZ_FORK=N runs each target on N cores instead (libFuzzer's -fork=N: N jobs at once sharing one
# corpus; a timeout or out-of-memory counts as a finding there too). FUZZ_SUMMARY=FILE appends each
# target's figures to FILE. Built and run under build/fuzz; each target's log is
# build/fuzz/TARGET.log, crashes are kept as build/fuzz/TARGET-crash-*. Exits 1 if any target found
# something.
set -euo pipefail

seconds="${1:-60}"
shift || true
all_targets=(fnt_fuzz sheet_fuzz store_fuzz replay_fuzz png_fuzz ttf_fuzz wav_fuzz)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
parallel="${FUZZ_PARALLEL:-1}"
fork="${FUZZ_FORK:-0}"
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

# Engine sources are compiled once (in parallel) and linked into each target that needs them: the
# whole asset module (whatever files it has), the store, and what those and the replays use.
engine_src=()
for f in "$root"/engine/assets/*.cpp; do engine_src+=("assets/$(basename "$f")"); done
engine_src+=(store/key_value_store.cpp base/number_text.cpp store/atomic_file.cpp platform/host/replay_file.cpp
            platform/host/replay_link.cpp)
assets_obj=()
for src in "${engine_src[@]}"; do
    [[ $src == assets/* ]] && assets_obj+=("$out/obj/$(basename "${src%.cpp}").o")
done
declare -A objects=(
    [fnt_fuzz]="${assets_obj[*]}"
    [sheet_fuzz]="${assets_obj[*]}"
    [png_fuzz]="${assets_obj[*]}"
    [ttf_fuzz]="${assets_obj[*]}"
    [wav_fuzz]="${assets_obj[*]}"
    [store_fuzz]="$out/obj/key_value_store.o $out/obj/atomic_file.o $out/obj/number_text.o"
    [replay_fuzz]="$out/obj/replay_file.o $out/obj/replay_link.o $out/obj/atomic_file.o $out/obj/number_text.o"
)
mkdir -p "$out/obj"
echo "fuzz: compiling engine sources"
pids=()
for src in "${engine_src[@]}"; do
    [ -f "$root/engine/$src" ] || continue
    obj="$out/obj/$(basename "${src%.cpp}").o"
    "$cxx" "${flags[@]}" -c "$root/engine/$src" -o "$obj" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# Seeds: valid inputs of each format, so the fuzzer starts from the real formats.
seed() {
    mkdir -p "$out/corpus/$1"
    printf '%s' "$2" >"$out/corpus/$1/seed"
}
seed_files() {
    local target="$1"
    shift
    mkdir -p "$out/corpus/$target"
    for f in "$@"; do [ -f "$f" ] && cp "$f" "$out/corpus/$target/seed-$(basename "$f")"; done
    return 0
}
seed fnt_fuzz $'info face="t" size=8\ncommon lineHeight=10 base=8 scaleW=16 scaleH=8 pages=1\npage id=0 file="t_0.png"\nchars count=2\nchar id=65 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=8 page=0\nchar id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0\nkernings count=1\nkerning first=65 second=65 amount=-1\n'
seed sheet_fuzz '{"frames": {"a.png": {"frame": {"x":0,"y":0,"w":4,"h":4}, "rotated": false}}, "meta": {"image": "a.png"}}'
seed_files sheet_fuzz "$root/build/release/assets/atlases.json"
seed store_fuzz '{"gfg": true, "scale": 50, "best": 3.0, "date": "12/05/2024"}'
seed replay_fuzz $'fletchway-replay 1\ngame 0.1.0\nframe 960 640\noptions mute\nstore {"scale":50}\n3 down 240 210\n3 up 240 210\n9 press 11\n12 background\n12 foreground\n40 end\n'
python3 "$root/tests/fuzz/png_seeds.py" "$out/corpus/png_fuzz"
seed_files wav_fuzz "$root/build/release/assets/pop.wav" "$root/build/release/assets/boo.wav"
# Small subsets of the game's fonts (glyf and CFF outlines, kerning kept), so each run is quick.
for font in /usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf \
    /usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf \
    /usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf; do
    mkdir -p "$out/corpus/ttf_fuzz"
    /usr/bin/python3 -m fontTools.subset "$font" --text="TEAM 0123456789:Abew" --layout-features=kern \
        --output-file="$out/corpus/ttf_fuzz/seed-$(basename "$font")" 2>/dev/null ||
        seed_files ttf_fuzz "$font"
done

build_target() {
    # shellcheck disable=SC2086
    "$cxx" "${flags[@]}" "$root/tests/fuzz/$1.cpp" ${objects[$1]} -o "$out/$1"
}
run_target() {
    local target="$1" limit spread=()
    if [ -n "${FUZZ_RUNS:-}" ]; then limit="-runs=$FUZZ_RUNS"; else limit="-max_total_time=$seconds"; fi
    [ "$fork" -gt 0 ] && spread=(-fork="$fork" -ignore_timeouts=0 -ignore_ooms=0)
    (cd "$out" && nice -n 10 "./$target" "$limit" "${spread[@]}" -print_final_stats=1 \
        -artifact_prefix="$target-" "corpus/$target" >"$out/$target.log" 2>&1)
}

echo "fuzz: building ${targets[*]}"
pids=()
for target in "${targets[@]}"; do build_target "$target" & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid"; done

status=0
# One line of figures from a target's log: executions and rate (from the final stats of a single
# process, from the last status line of a forked run).
figures() {
    local log="$1" last executions
    if [ "$fork" -gt 0 ]; then
        last="$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1)"
        executions="${last%%:*}"
        echo "executions ${executions#\#} (${last#*: })"
    else
        echo "$(grep -E '^stat::number_of_executed_units' "$log" || echo '?') "\
"$(grep -E '^stat::average_exec_per_sec' "$log" || true)"
    fi
}
say() {
    echo "$1"
    [ -n "${FUZZ_SUMMARY:-}" ] && echo "$1" >>"$FUZZ_SUMMARY"
    return 0
}
report() {
    local target="$1" rc="$2"
    if [ "$rc" -ne 0 ]; then
        say "fuzz: $target FAILED, see $out/$target.log and $out/$target-crash-*" >&2
        tail -n 30 "$out/$target.log" >&2
        status=1
    else
        say "fuzz: $target: $(figures "$out/$target.log")"
    fi
}
running=()
names=()
for target in "${targets[@]}"; do
    cores=""
    [ "$fork" -gt 0 ] && cores=" on $fork cores"
    if [ -n "${FUZZ_RUNS:-}" ]; then echo "fuzz: running $target for $FUZZ_RUNS executions$cores"
    else echo "fuzz: running $target for ${seconds}s$cores"; fi
    run_target "$target" & running+=($!); names+=("$target")
    if [ ${#running[@]} -ge "$parallel" ]; then
        rc=0; wait "${running[0]}" || rc=$?
        report "${names[0]}" "$rc"
        running=("${running[@]:1}"); names=("${names[@]:1}")
    fi
done
for i in "${!running[@]}"; do
    rc=0; wait "${running[$i]}" || rc=$?
    report "${names[$i]}" "$rc"
done
exit "$status"
