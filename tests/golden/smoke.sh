#!/usr/bin/env bash
# smoke.sh window|window-gl21|no-display|damaged-title FLETCHWAY ASSETS_DIR OUT_DIR
#   window:     the real windowed binary under Xvfb for 3 s; FLETCHWAY_SMOKE_SECONDS makes the
#               desktop shell tap the window's centre (through SDL's event queue) after 1 s and
#               close the window at the end. It must tick, draw, and exit 0.
#   no-display: with no X display, fletchway must say so in one line and exit 1 (no hang).
#   damaged-title: the window over a copy of the assets whose title background has one byte
#               changed (its images are read while the window opens); fletchway must stop,
#               naming the file, and exit 1.
# Exit 77 (skipped) when xvfb-run is not installed.
set -uo pipefail
mode=$1 bin=$2 assets=$3 outdir=$4
mkdir -p "$outdir"
log="$outdir/smoke-$mode.log"

fail() {
    echo "smoke $mode: $*"
    echo "--- output ($log):"
    cat "$log"
    exit 1
}

# Runs "$@" under Xvfb, its output in $log, and sets rc to the program's own exit status rather
# than xvfb-run's: xvfb-run exits 5 when it cannot clean up its temporary folder, which a loaded
# machine can make it do after the program ended as it should.
run_in_xvfb() {
    local status="$outdir/status-$mode"
    rm -f "$status"
    # Xvfb has no session bus, so SDL's libdbus would fork a helper to start one while the game's
    # decode and GL warm-up threads run; under the sanitizers that child can inherit a held
    # allocator lock and hang before its exec, and the game with it. A bus address that is not
    # there makes libdbus give up at once, without forking.
    DBUS_SESSION_BUS_ADDRESS="unix:path=$outdir/no-session-bus" \
        STATUS_FILE="$status" timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" \
        bash -c '"$@"; echo $? >"$STATUS_FILE"' run_in_xvfb "$@" >"$log" 2>&1
    local runner=$?
    if [[ -s $status ]]; then rc=$(<"$status"); else rc=$runner; fi
}

case "$mode" in
window | window-gl21)
    # window-gl21 forces the desktop GL 2.1 fallback (FLETCHWAY_GL=gl21) instead of GL ES 2.
    if [[ $mode == window-gl21 ]]; then export FLETCHWAY_GL=gl21; fi
    command -v xvfb-run >/dev/null || { echo "smoke: xvfb-run not installed (apt-get install xvfb xauth)"; exit 77; }
    # The save in a folder of its own: the window's settings and last.replay go beside it. The
    # settings found there ask for a 1x1 window, which opens at the smallest sane size instead.
    rm -rf "$outdir/save-$mode" "$outdir/xdg-$mode"
    mkdir -p "$outdir/save-$mode"
    store="$outdir/save-$mode/store.json"
    echo '{"fullscreen": false, "window": {"w": 1, "h": 1}}' >"$outdir/save-$mode/settings.json"
    # A preference folder of its own, which the save elsewhere leaves untouched.
    run_in_xvfb env FLETCHWAY_SMOKE_SECONDS=3 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$outdir/xdg-$mode" \
        "$bin" --assets "$assets" --store "$store"
    [[ $rc -eq 0 ]] || fail "exit status $rc, expected 0"
    grep -q "smoke: tap at" "$log" || fail "the tap was not made"
    # The title screen fills the frame: nearly every pixel of a frame read back is drawn.
    share=$(sed -nE 's/.*smoke: ([0-9]+)% of the frame drawn.*/\1/p' "$log")
    [[ -n "$share" && $share -ge 90 ]] || fail "the window shows ${share:-no}% of a frame"
    line=$(grep "smoke: .* ticks, .* frames, clean exit" "$log") || fail "no clean-exit line"
    read -r ticks frames < <(echo "$line" | sed -E 's/.*smoke: ([0-9]+) ticks, ([0-9]+) frames.*/\1 \2/')
    # 3 s at 60 ticks a second; a loaded CI machine may fall behind, but never to nothing.
    [[ $ticks -ge 30 && $frames -ge 10 ]] || fail "only $ticks ticks and $frames frames in 3 s"
    [[ -f "$store" ]] || fail "the store was not flushed on close"
    # The tap at the window's centre lands on the title menu's PRACTISE button, which stores
    # "gfg" = false: proof that the click went from SDL through the letterbox mapping to the game.
    grep -q '"gfg":false' "$store" ||
        fail "the centre tap did not reach the title's PRACTISE button (store: $(cat "$store"))"
    [[ -f "$outdir/save-$mode/last.replay" ]] || fail "last.replay is not beside the save file"
    grep -q '"window":{"h":320,"w":480}' "$outdir/save-$mode/settings.json" ||
        fail "the 1x1 window was not opened at 480x320: $(cat "$outdir/save-$mode/settings.json")"
    [[ -z "$(find "$outdir/xdg-$mode" -type f 2>/dev/null)" ]] ||
        fail "files were written to the preference folder: $(find "$outdir/xdg-$mode" -type f)"
    echo "smoke $mode: $(grep "smoke: .* context" "$log") / $line"
    ;;
no-display)
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 30 \
        "$bin" --assets "$assets" --store "$outdir/smoke-nodisplay.store.json" >"$log" 2>&1
    rc=$?
    [[ $rc -eq 1 ]] || fail "exit status $rc, expected 1"
    count=$(grep -c "no display found" "$log")
    [[ $count -eq 1 ]] || fail "expected one 'no display found' line, got $count"
    grep -q "no display found (SDL: .*); run the game headless with: fletchway --headless --script FILE" "$log" ||
        fail "the message does not say how to run headless"
    # Besides the game's own start-up log line, that message is all there is.
    others=$(grep -v -e "no display found" -e "^D/main: " "$log" | wc -l)
    [[ $others -eq 0 ]] || fail "unexpected extra output"
    echo "smoke no-display: $(grep 'no display found' "$log")"
    ;;
damaged-title)
    command -v xvfb-run >/dev/null || { echo "smoke: xvfb-run not installed (apt-get install xvfb xauth)"; exit 77; }
    copy="$outdir/assets-$mode"
    rm -rf "$copy" "$outdir/save-$mode"
    cp -r "$assets" "$copy"
    mkdir -p "$outdir/save-$mode"
    python3 -c 'import sys; p = sys.argv[1]; b = bytearray(open(p, "rb").read()); b[len(b) // 2] ^= 0x10; open(p, "wb").write(b)' \
        "$copy/backgr.png"
    run_in_xvfb env FLETCHWAY_SMOKE_SECONDS=3 SDL_AUDIODRIVER=dummy \
        "$bin" --assets "$copy" --store "$outdir/save-$mode/store.json"
    [[ $rc -eq 1 ]] || fail "exit status $rc, expected 1"
    grep -q 'asset "backgr.png": its content is not the one the manifest lists' "$log" ||
        fail "the damaged file is not named"
    echo "smoke damaged-title: $(grep 'backgr.png' "$log")"
    ;;
*)
    echo "usage: smoke.sh window|window-gl21|no-display|damaged-title FLETCHWAY ASSETS_DIR OUT_DIR"
    exit 2
    ;;
esac
