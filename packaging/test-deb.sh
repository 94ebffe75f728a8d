#!/usr/bin/env bash
# The Debian package as a user gets it: built from BUILD_DIR, unpacked into a temporary root with
# dpkg -x, and run from there headless (title menu, practice chooser, one round of normal
# archery), so the installed binary must find the installed asset pack; then the desktop entry,
# the AppStream metadata and the man page are checked with their validators.
#
#   test-deb.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: test-deb.sh BUILD_DIR}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "test-deb: $*" >&2; exit 1; }

deb=$(DEB_COMPRESSION=gzip bash "$here/build-deb.sh" "$build" "$work")
case "$(basename "$deb")" in
    fletchway_*_"$(dpkg --print-architecture)".deb) ;;
    *) fail "unexpected package name $deb" ;;
esac
version=$(dpkg-deb -f "$deb" Version)
for dep in libsdl2-2.0-0 libsdl2-mixer-2.0-0; do
    dpkg-deb -f "$deb" Depends | grep -q "$dep" || fail "Depends lacks $dep"
done

root="$work/root"
dpkg -x "$deb" "$root"
game="$root/usr/games/fletchway"
[ -x "$game" ] || fail "no /usr/games/fletchway in the package"
[ -f "$root/usr/share/games/fletchway/archer.plist" ] || fail "no asset pack in /usr/share/games/fletchway"
[ ! -e "$root/usr/share/games/fletchway/CMakeFiles" ] || fail "build files in the asset pack"

[ "$("$game" --version 2>/dev/null)" = "fletchway $version" ] || fail "--version does not print $version"
# The documents that name the version follow the game's.
zcat "$root/usr/share/doc/fletchway/changelog.gz" | head -1 | grep -qF "fletchway ($version)" ||
    fail "the changelog's latest entry is not $version"
grep -qF "<release version=\"$version\"" "$root/usr/share/metainfo/org.fletchway.Fletchway.metainfo.xml" ||
    fail "the AppStream metadata has no release $version"
zcat "$root/usr/share/man/man6/fletchway.6.gz" | grep -q "^\.TH FLETCHWAY 6 .*\"Fletchway $version\"" ||
    fail "the man page is not for $version"

# Run from a folder with no assets in it, so only the installed pack can be found.
out=$(cd "$work" && "$game" --headless --script - 2>"$work/stderr" <<'SCRIPT'
dump
tap 240 150
tap 60 185
wait 2
dump
tick 94
tap 430 35
wait 1.5
sounds
dump
SCRIPT
) || { cat "$work/stderr" >&2; fail "the installed game failed"; }
python3 - "$out" <<'PY' || fail "the installed game did not play"
import json, sys
lines = [json.loads(l) for l in sys.argv[1].splitlines()]
def texts(node):
    yield node.get("text")
    for c in node["children"]:
        yield from texts(c)
assert lines[0]["screen"] == "HelloWorld", lines[0]["screen"]
assert lines[1]["screen"] == "Archery" and "Round 1" in texts(lines[1]["scene"]), "no archery round"
assert "bow.wav" in lines[2]["sounds"], lines[2]
assert lines[3]["tick"] > lines[1]["tick"]
PY

desktop="$root/usr/share/applications/org.fletchway.Fletchway.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate found errors"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root/usr/games/$exec_name" ] || fail "Exec=$exec_name is not in /usr/games"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 48 64 128 192 256 512; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ -f "$png" ] || fail "no ${size}x${size} icon $icon.png"
    # The PNG header's width and height (bytes 16 to 23) are the folder's size.
    [ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
        fail "$png is not ${size}x${size}"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/org.fletchway.Fletchway.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate found errors"
warnings=$(man --warnings -l -Tutf8 "$root/usr/share/man/man6/fletchway.6.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
echo "test-deb: $(basename "$deb") installs and plays"
