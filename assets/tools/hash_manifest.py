#!/usr/bin/env python3
"""Writes the asset manifest with the content hash of every file it lists.

    hash_manifest.py [--bundles=BUNDLES] [--areas=AREAS.json] LISTING FOLDER OUT [TEXELS.json]

LISTING holds the manifest's lines without hashes ("KIND NAME [FRAME...]"); each listed line is
written to OUT as "KIND NAME sha256=HASH [size=WxH] [texels=FORMAT] [opaque=AREAS] [drawn=AREAS]
[bundle=BUNDLE] [FRAME...]", HASH being the SHA-256 of FOLDER/NAME as it stands now (after the PNG
size pass, which rewrites the images), WxH an image's size in pixels from its header (so that a
screen can be laid out before the image's file has arrived in a browser), FORMAT the texel format
texel_chooser picked for the image (TEXELS.json: {"NAME.png": {"texels": "rgb565", ...}}; an image
it leaves out gets no field), AREAS an image's rectangles as image_areas measured them (AREAS.json:
{"NAME.png": {"opaque": [[x, y, w, h], ...], "drawn": [...]}}), written "X,Y,W,H/X,Y,W,H...", and
BUNDLE the bundle that BUNDLES (the "NAME: FILE..." table) puts the file in (so that the desktop
game can start decoding the title's images before its window is open).
Comments and blank lines are kept.
"""

import hashlib
import json
import os
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data):
    """Width and height from a PNG's IHDR chunk, or None for a file that is not a PNG."""
    if len(data) < 24 or not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def read_bundles(path):
    """{file name: bundle name} from the bundle table ("NAME: FILE..." lines, '#' comments)."""
    bundles = {}
    with open(path) as f:
        for line in f.read().splitlines():
            if not line.strip() or line.startswith("#"):
                continue
            bundle, _, files = line.partition(":")
            for name in files.split():
                bundles[name] = bundle.strip()
    return bundles


def main(argv):
    bundles = {}
    for arg in [a for a in argv[1:] if a.startswith("--bundles=")]:
        bundles = read_bundles(arg[len("--bundles="):])
        argv = [a for a in argv if a != arg]
    areas = {}
    for arg in [a for a in argv[1:] if a.startswith("--areas=")]:
        with open(arg[len("--areas="):]) as f:
            areas = json.load(f)
        argv = [a for a in argv if a != arg]
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    listing, folder, out = argv[1:4]
    texels = {}
    if len(argv) == 5:
        with open(argv[4]) as f:
            texels = json.load(f)
    lines = []
    with open(listing) as f:
        for line in f.read().splitlines():
            words = line.split()
            if len(words) < 2 or line.startswith("#"):
                lines.append(line)
                continue
            path = os.path.join(folder, words[1])
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError as e:
                sys.exit("hash_manifest.py: %s: %s" % (words[1], e.strerror))
            fields = [words[0], words[1], "sha256=" + hashlib.sha256(data).hexdigest()]
            if words[0] == "image":
                size = png_size(data)
                if size is None:
                    sys.exit("hash_manifest.py: %s is not a PNG image" % words[1])
                fields.append("size=%dx%d" % size)
                if words[1] in texels:
                    fields.append("texels=" + texels[words[1]]["texels"])
                for kind in ("opaque", "drawn"):
                    rects = areas.get(words[1], {}).get(kind)
                    if rects:
                        fields.append(kind + "=" + "/".join(",".join(str(v) for v in r) for r in rects))
            if words[1] in bundles:
                fields.append("bundle=" + bundles[words[1]])
            lines.append(" ".join(fields + words[2:]))
    temporary = out + ".tmp"
    with open(temporary, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(temporary, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
