#!/usr/bin/env bash
# window.sh FLETCHWAY ASSETS_DIR OUT_DIR: the desktop window under Xvfb, in a preference folder of
# its own (XDG_DATA_HOME), checked for what a player keeps between runs:
#   1. a run records itself in last.replay (and in --record FILE): Return pressed on the title menu
#      starts a championship; the replay played headless ends where the window did;
#   2. --replay plays that run back in the window and leaves the save file, last.replay and the
#      remembered window size alone;
#   3. --fullscreen is remembered in settings.json beside the save file; F11 turns it off again
#   4. M turns the sound off, remembered there for the next launch
#      and the window gets back its size.
# Exit 77 (skipped) when xvfb-run is not installed.
set -uo pipefail
bin=$1 assets=$2 out=$3
command -v xvfb-run >/dev/null || { echo "window: xvfb-run not installed (apt-get install xvfb xauth)"; exit 77; }
rm -rf "$out" && mkdir -p "$out"
export XDG_DATA_HOME="$out/xdg" SDL_AUDIODRIVER=dummy
# No session bus under Xvfb: a bus address that is not there keeps libdbus from forking a helper
# to start one (see run_in_xvfb in tests/golden/smoke.sh).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$out/no-session-bus"
prefs="$XDG_DATA_HOME/Fletchway/fletchway"
log="$out/window.log"

fail() {
    echo "window: $*"
    echo "--- last output ($log):"
    cat "$log"
    exit 1
}
window() {  # window KEY SECONDS ARGS...: runs the window, pressing KEY after half a second
    local key=$1 seconds=$2
    shift 2
    FLETCHWAY_SMOKE_KEY=$key FLETCHWAY_SMOKE_SECONDS=$seconds timeout 60 \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$bin" --assets "$assets" "$@" >"$log" 2>&1
}

# 1. Recording.
window Return 2 --record "$out/asked.replay" || fail "the recorded run exited $?"
[[ -f "$prefs/last.replay" ]] || fail "no last.replay in $prefs"
cmp -s "$prefs/last.replay" "$out/asked.replay" || fail "--record FILE differs from last.replay"
grep -q '"gfg":true' "$prefs/store.json" || fail "Return on the title did not start a championship"
grep -qE '^[0-9]+ press 10$' "$prefs/last.replay" || fail "the Return key is not in the replay"
played=$("$bin" --headless --replay "$prefs/last.replay" --assets "$assets" 2>>"$log") || fail "headless playback failed"
echo "$played" | head -1 | grep -q '"screen":"Archery"' || fail "the replay does not end in normal archery"
echo "$played" | tail -1 | grep -q '"gfg":true' || fail "the replay's store differs from the window's"

# 2. Playback in the window, on a copy of the recorded store.
cp "$prefs/last.replay" "$out/run.replay"
echo '{"archerylast":2,"gfg":false}' >"$prefs/store.json"
window "" 3 --replay "$out/run.replay" || fail "window playback exited $?"
grep -q "the replay is over at tick" "$log" || fail "the replay did not play to its end"
[[ $(cat "$prefs/store.json") == '{"archerylast":2,"gfg":false}' ]] || fail "playback touched the save file"
cmp -s "$prefs/last.replay" "$out/run.replay" || fail "playback overwrote last.replay"
printf '{"fullscreen":false,"window":{"h":500,"w":800}}\n' >"$prefs/settings.json"
window "" 1 --replay "$out/run.replay" || fail "window playback exited $?"
grep -q '"window":{"h":500,"w":800}' "$prefs/settings.json" || fail "playback changed the remembered window size"

# 3. Full screen, remembered, and F11.
window "" 1 --fullscreen --size 960x640 || fail "the full-screen run exited $?"
grep -q '"fullscreen":true' "$prefs/settings.json" || fail "full screen was not remembered"
grep -q '^options fullscreen$' "$prefs/last.replay" || fail "the replay does not say it started full screen"
window F11 1 || fail "the F11 run exited $?"
grep -q "full screen off, window 960x640" "$log" || fail "F11 did not bring the window back at 960x640"
grep -q '^options fullscreen$' "$prefs/last.replay" || fail "the remembered full screen was not used"
[[ $(cat "$prefs/settings.json") == '{"fullscreen":false,"mute":false,"window":{"h":640,"w":960}}' ]] ||
    fail "settings after F11: $(cat "$prefs/settings.json")"

# 4. M turns the sound off, and the next launch keeps it off; M again turns it on.
window M 1 || fail "the M run exited $?"
grep -q '"mute":true' "$prefs/settings.json" || fail "M was not remembered: $(cat "$prefs/settings.json")"
window "" 1 || fail "the relaunch exited $?"
grep -q '"mute":true' "$prefs/settings.json" || fail "a relaunch forgot the sound was off"
window M 1 || fail "the second M run exited $?"
grep -q '"mute":false' "$prefs/settings.json" || fail "M did not turn the sound on again"
echo "window: records, plays back without touching the save, remembers full screen and the sound off"
