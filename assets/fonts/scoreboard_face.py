#!/usr/bin/env python3
"""Writes the scoreboard's segment-display face: DSEG14 Classic made narrower.

    scoreboard_face.py DSEG14.ttf OUT.ttf

The scoreboard shows two texts such as "Score: 40" and "Arrows: 10" whose
centres are 150 points apart; in the original monospaced face every character,
the colon and the space included, is as wide as a digit and the two texts run
into each other. Here every glyph is drawn at WIDTH of its width, and the
colon, the full stop and the space take half an advance. The font is a
modified version, so under its licence it carries a name of its own.
"""

import sys

from fontTools.ttLib import TTFont

WIDTH = 0.78       # horizontal scale of every glyph
NARROW = 0.5       # advance of the narrow characters, relative to a digit's
NARROW_CHARS = ":. "
NAME = "Fletchway Scoreboard"


def main(src, dst):
    # The source's timestamps are kept: a build of the same sources gives the same bytes (and so
    # the same content hash and site version), whenever it runs.
    font = TTFont(src, recalcTimestamp=False)
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    cmap = font.getBestCmap()
    narrow = {cmap[ord(c)] for c in NARROW_CHARS if ord(c) in cmap}
    for name in font.getGlyphOrder():
        advance, lsb = hmtx[name]
        g = glyf[name]
        new_advance = round(advance * WIDTH * (NARROW if name in narrow else 1))
        shift = (new_advance - advance * WIDTH) / 2  # keep narrowed glyphs centred in their advance
        if g.isComposite():
            for comp in g.components:
                comp.x = round(comp.x * WIDTH)
        elif g.numberOfContours > 0:
            coords = g.coordinates
            for i in range(len(coords)):
                x, y = coords[i]
                coords[i] = (round(x * WIDTH + shift), y)
        g.recalcBounds(glyf)
        hmtx[name] = (new_advance, getattr(g, "xMin", 0) if g.numberOfContours else round(lsb * WIDTH))
    for record in font["name"].names:
        if record.nameID in (1, 4, 16):
            record.string = NAME
        elif record.nameID == 6:
            record.string = NAME.replace(" ", "-")
        elif record.nameID == 3:
            record.string = NAME + " (narrowed from DSEG14 Classic Regular)"
    font.save(dst)  # bounding boxes and the horizontal header are recomputed on save
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
