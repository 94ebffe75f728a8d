#!/usr/bin/env bash
# Builds the Debian package of the game from a built tree:
#
#   build-deb.sh BUILD_DIR OUT_DIR      writes OUT_DIR/fletchway_<version>_<arch>.deb, prints its path
#
# The tree's install rules (packaging/CMakeLists.txt) stage the files under /usr; this script
# strips the binary, compresses the man page and changelog as Debian wants them, works out the
# shared-library dependencies with dpkg-shlibdeps and writes the control file. DEB_COMPRESSION
# (default xz) picks dpkg-deb's compressor: the package test uses gzip, which is quicker.
set -euo pipefail

build=$(realpath "${1:?usage: build-deb.sh BUILD_DIR OUT_DIR}")
out=$(realpath "${2:?usage: build-deb.sh BUILD_DIR OUT_DIR}")
here=$(dirname "$(realpath "$0")")
binary="$build/fletchway"
[ -x "$binary" ] || { echo "build-deb.sh: no built game at $binary (build first)" >&2; exit 1; }

version=$("$binary" --version 2>/dev/null | sed -n 's/^fletchway //p')
[ -n "$version" ] || { echo "build-deb.sh: $binary --version printed no version" >&2; exit 1; }
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/games/fletchway"
gzip -9n "$stage/usr/share/man/man6/fletchway.6"
# A native package keeps its changelog as changelog.gz.
gzip -9n "$stage/usr/share/doc/fletchway/changelog"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/games/fletchway"

# dpkg-shlibdeps reads the package name from a debian/control beside it.
mkdir -p "$work/shlibs/debian"
printf 'Source: fletchway\n\nPackage: fletchway\nArchitecture: any\n' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$stage/usr/games/fletchway" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "build-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# SDL opens the GL and EGL drivers at run time, so no link names them: without a GPU the game
# needs Mesa's software rasteriser. The sound player opens SDL2_mixer when it opens the audio
# device, so no link names that either.
depends="$depends, libegl1, libgles2, libgl1-mesa-dri, libsdl2-mixer-2.0-0"

mkdir -p "$stage/DEBIAN"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: fletchway
Version: $version
Architecture: $arch
Maintainer: The Fletchway developers <maintainers@users.noreply.c-seed-25a38698.example>
Installed-Size: $size
Depends: $depends
Section: games
Priority: optional
Description: archery sports game in five events
 Fletchway is an archery sports game: normal archery, a balloon shoot,
 archery hurdles, an apple shoot and a team event. Win a medal in each
 event to go on in the championship, or practise any single event. The
 best five scores of every event are kept on local high-score boards.
CONTROL

mkdir -p "$out"
deb="$out/fletchway_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Z"${DEB_COMPRESSION:-xz}" --build "$stage" "$deb" >/dev/null
echo "$deb"
