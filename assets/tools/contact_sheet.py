#!/usr/bin/env python3
"""Contact sheet of the built assets: every PNG image and every frame of every
sprite sheet, each with its name and pixel size, on one PNG.

    contact_sheet.py ASSET_DIR OUT.png [--scale 0.5]

Builds an SVG that embeds the PNGs as data URIs (sheet frames are cut out with
a nested viewBox) and rasterises it with rsvg-convert. Font pages are left out
(they are glyph atlases, not art); the fonts show in their own sample row.
"""

import argparse
import base64
import json
import os
import struct
import subprocess
import sys
import tempfile


def png_size(path):
    with open(path, "rb") as fh:
        head = fh.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def data_uri(path):
    with open(path, "rb") as fh:
        return "data:image/png;base64," + base64.b64encode(fh.read()).decode("ascii")


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("asset_dir")
    ap.add_argument("out")
    ap.add_argument("--scale", type=float, default=0.5, help="display scale of images (the game shows art at 0.5)")
    ap.add_argument("--width", type=int, default=2400)
    args = ap.parse_args()

    names = sorted(os.listdir(args.asset_dir))
    pages = set()
    sheets = {}
    for n in names:
        if n.endswith(".fnt"):
            with open(os.path.join(args.asset_dir, n)) as fh:
                for ln in fh:
                    if ln.startswith("page "):
                        pages.add(ln.split('file="')[1].split('"')[0])
        if n.endswith(".plist"):
            with open(os.path.join(args.asset_dir, n)) as fh:
                doc = json.load(fh)
            sheets[doc["meta"]["image"]] = (n, doc["frames"])

    # Images packed into atlases (atlases.json) are shown as the game names them, cut from their atlas.
    images = {}  # name -> (uri, x, y, w, h, texture w, texture h)
    index_path = os.path.join(args.asset_dir, "atlases.json")
    atlases = {}
    if os.path.exists(index_path):
        with open(index_path) as fh:
            atlases = json.load(fh)["atlases"]
    for atlas, places in atlases.items():
        aw, ah = png_size(os.path.join(args.asset_dir, atlas))
        uri = data_uri(os.path.join(args.asset_dir, atlas))
        for n, r in places.items():
            images[n] = (uri, r["x"], r["y"], r["w"], r["h"], aw, ah)
    for n in names:
        if n.endswith(".png") and n not in pages and n not in atlases:
            w, h = png_size(os.path.join(args.asset_dir, n))
            images[n] = (data_uri(os.path.join(args.asset_dir, n)), 0, 0, w, h, w, h)

    cells = []  # (label, w, h, uri, crop)
    for n in sorted(images):
        uri, ix, iy, w, h, tw, th = images[n]
        cells.append(("%s  %dx%d" % (n, w, h), w, h, uri, (ix, iy, tw, th) if (tw, th) != (w, h) else None))
        if n in sheets:
            plist, frames = sheets[n]
            for fname in sorted(frames, key=lambda s: (len(s), s)):
                fr = frames[fname]["frame"]
                cells.append(("%s:%s  %dx%d" % (plist, fname, fr["w"], fr["h"]), fr["w"], fr["h"], uri,
                              (ix + fr["x"], iy + fr["y"], tw, th)))

    pad, label_h = 16, 26
    x, y, row_h = pad, pad, 0
    body = []
    for label, w, h, uri, crop in cells:
        dw, dh = w * args.scale, h * args.scale
        cell_w = max(dw, len(label) * 8.2) + pad
        if x + cell_w > args.width and x > pad:
            x, y = pad, y + row_h + label_h + pad
            row_h = 0
        body.append('<rect x="%g" y="%g" width="%g" height="%g" fill="url(#chk)" stroke="#999" stroke-width="1"/>'
                    % (x, y, dw, dh))
        if crop:
            fx, fy, iw, ih = crop
            body.append('<svg x="%g" y="%g" width="%g" height="%g" viewBox="%d %d %d %d">'
                        '<image width="%d" height="%d" href="%s"/></svg>' % (x, y, dw, dh, fx, fy, w, h, iw, ih, uri))
        else:
            body.append('<image x="%g" y="%g" width="%g" height="%g" href="%s"/>' % (x, y, dw, dh, uri))
        body.append('<text x="%g" y="%g" font-family="DejaVu Sans" font-size="13" fill="#1D3557">%s</text>'
                    % (x, y + dh + 17, esc(label)))
        x += cell_w
        row_h = max(row_h, dh)
    total_h = y + row_h + label_h + pad
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">'
           '<defs><pattern id="chk" width="16" height="16" patternUnits="userSpaceOnUse">'
           '<rect width="16" height="16" fill="#E8E8E8"/><rect width="8" height="8" fill="#CFCFCF"/>'
           '<rect x="8" y="8" width="8" height="8" fill="#CFCFCF"/></pattern></defs>'
           '<rect width="100%%" height="100%%" fill="#F7F7F7"/>%s</svg>' % (args.width, total_h, "".join(body)))
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as tmp:
        tmp.write(svg)
        tmp_name = tmp.name
    try:
        subprocess.run(["rsvg-convert", tmp_name, "-o", args.out], check=True)
    finally:
        os.unlink(tmp_name)
    print("%s: %d images and frames" % (args.out, len(cells)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
