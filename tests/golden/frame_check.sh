#!/usr/bin/env bash
# Screens that fill the frame: frame_check.sh MODE FLETCHWAY SCREEN_TOOL FRAME_CHECK ASSETS OUT_DIR
#   borders  every screen (title, chooser, each event's sign and play, the end-of-event menu, the
#            results, the final ceremony, the quit dialog, the high scores) at 2532x1170, 2400x1080
#            and 1280x800, and at the two ends of the landscape shapes, a 2560x1080 ("21:9") monitor
#            and a 2732x2048 tablet (almost 4:3, so 480x320 with borders above and below): no column
#            (row) of the borders is black from end to end;
#   seams    archery hurdles at 960x640 and 1136x640, a screenshot every quarter second of a run:
#            no column of the play field is black over its middle half.
set -uo pipefail
mode=$1 bin=$2 tool=$3 check=$4 assets=$5 out=$6
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

# The design size the game picks for a frame (see the display set-up): 512x384 for exactly 4:3,
# 568x320 wider than 1.6, else 480x320.
design_for() {
    local fw=$1 fh=$2
    if (( fw * 3 == fh * 4 )); then echo "512 384"
    elif (( fw * 10 > fh * 16 )); then echo "568 320"
    else echo "480 320"; fi
}

# A runner script visiting every practice screen of the design W x H, shooting SHOTS.
tour() {
    local W=$1 H=$2 dir=$3 cx=$(( $1 / 2 )) cy=$(( $2 / 2 )) i=0 ev
    echo "tick 2"; echo "screenshot $dir/title.png"
    echo "tap $cx $(( cy - 10 ))"; echo "tick 2"; echo "screenshot $dir/chooser.png"
    for ev in archery balloons run apple team; do
        echo "tap $(( cx - 180 + 90 * i )) $(( cy + 25 ))"; echo "tick 30"; echo "screenshot $dir/${ev}_sign.png"
        echo "wait 2"; echo "tick 60"
        case $ev in
            run) echo "tap 50 35"; echo "tick 40"; echo "tap $(( W - 50 )) 35"; echo "tick 20" ;;
            team) echo "tap $(( cx - 150 )) 25"; echo "tick 30" ;;
            *) echo "tap $(( W - 50 )) 35"; echo "tick 25" ;;
        esac
        echo "screenshot $dir/${ev}_play.png"
        if [[ $ev == run ]]; then echo "wait 6"; echo "screenshot $dir/run_menu.png"; fi
        echo "tap 22 $(( H - 22 ))"; echo "tick 2"
        echo "tap $cx $(( cy - 10 ))"; echo "tick 2"
        i=$(( i + 1 ))
    done
}

failed=0
if [[ $mode == borders ]]; then
    for size in 2532x1170 2400x1080 1280x800 2560x1080 2732x2048; do
        fw=${size%x*} fh=${size#*x}
        read -r W H < <(design_for "$fw" "$fh")
        dir="$out/borders-$size"
        rm -rf "$dir"; mkdir -p "$dir"
        tour "$W" "$H" "$dir" > "$dir/tour.script"
        if ! "$bin" --headless --script "$dir/tour.script" --size "$size" --assets "$assets" > "$dir/run.out" 2> "$dir/run.err"; then
            echo "frame_check: the tour at $size failed:"; cat "$dir/run.err"; exit 1
        fi
        for screen in Results Final QuitLayer HighScores; do
            "$tool" "$screen" "$assets" "$dir/$screen.png" "$here/../screenshots/cases/screens_final.store.json" 2 "$size" \
                || { echo "frame_check: screen_tool $screen failed"; exit 1; }
        done
        shots=("$dir"/*.png)
        (( ${#shots[@]} >= 17 )) || { echo "frame_check: only ${#shots[@]} screenshots at $size"; exit 1; }
        "$check" borders "$W" "$H" "${shots[@]}" || failed=1
    done
else
    # 480 wide: the recorded championship up to the end of its hurdles run (four targets, then a
    # fall), a screenshot every quarter second of the run. 568 wide: a practice run to its first fall.
    for size in 960x640 1136x640; do
        fw=${size%x*} fh=${size#*x}
        read -r W H < <(design_for "$fw" "$fh")
        dir="$out/seams-$size"
        rm -rf "$dir"; mkdir -p "$dir"
        if [[ $size == 960x640 ]]; then
            awk -v dir="$dir" '
                /^wait 6/ { exit }
                /RunandShoot/ { run = 1 }
                run && /^tick / { for (n = $2; n > 0; n -= 15) { print "tick " (n < 15 ? n : 15); print "screenshot " dir "/run" (++k) ".png" } next }
                !/^#/ { print }' "$here/../e2e/championship_full.script" > "$dir/run.script"
        else
            {
                echo "tap $(( W / 2 )) $(( H / 2 - 10 ))"; echo "tap $(( W / 2 )) $(( H / 2 + 25 ))"
                echo "wait 2"; echo "tick 60"
                for n in $(seq 1 24); do echo "tick 15"; echo "screenshot $dir/run$n.png"; done
            } > "$dir/run.script"
        fi
        if ! "$bin" --headless --script "$dir/run.script" --size "$size" --assets "$assets" > "$dir/run.out" 2> "$dir/run.err"; then
            echo "frame_check: the run at $size failed:"; cat "$dir/run.err"; exit 1
        fi
        shots=("$dir"/run*.png)
        (( ${#shots[@]} >= 20 )) || { echo "frame_check: only ${#shots[@]} screenshots at $size"; exit 1; }
        "$check" dark-columns "$W" "$H" "${shots[@]}" || failed=1
    done
fi
exit $failed
