#!/usr/bin/env python3
"""Writes the game's icon as SVG: a target face on a sunny pitch with an arrow
in the gold, on a rounded square, drawn in the game's palette. The asset build
rasterises it at every size the desktop and web packages use. With --maskable,
the form a phone crops to its own shape: the sky and the pitch fill the whole
square and the face with its arrow lies inside the central circle of 80 % of
the side that every crop keeps.

    icon.py [--maskable] OUT.svg
"""

import os
import sys

sys.dont_write_bytecode = True  # build outputs stay out of the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from artlib import (GRASS, GRASS_SHADE, NAVY, RING_BLACK, RING_BLUE, RING_GOLD, RING_RED, RING_WHITE,  # noqa: E402
                    WOOD, circle, path, poly, rect, svg, vgrad, SKY_HORIZON, SKY_TOP)

SIDE = 512
CORNER = 112  # rounded like a phone's home-screen icon
CX, CY = 256, 236


# The maskable form's face and arrow, scaled about the centre so that they stay inside its safe
# circle (radius 0.4 x SIDE): the farthest point, the fletching, comes to about 0.36 x SIDE.
MASKABLE_SCALE = 0.7


def scenery(ground):
    """The sky over the whole square and the mown pitch from `ground` down."""
    body = [rect(0, 0, SIDE, SIDE, "url(#sky)", stroke=None),
            rect(0, ground, SIDE, SIDE - ground, GRASS, stroke=None)]
    for x in range(0, SIDE, 128):  # mown stripes
        body.append(rect(x, ground, 64, SIDE - ground, GRASS_SHADE, stroke=None))
    body.append(rect(-10, ground, SIDE + 20, 6, NAVY, stroke=None))
    return body


def icon():
    defs = vgrad("sky", SKY_TOP, SKY_HORIZON) + (
        '<clipPath id="tile"><rect x="8" y="8" width="496" height="496" rx="%d"/></clipPath>' % (CORNER - 8))
    body = ['<g clip-path="url(#tile)">'] + scenery(380) + emblem()
    body.append('</g>')
    body.append(rect(8, 8, 496, 496, "none", rx=CORNER - 8, sw=16))
    return svg(SIDE, SIDE, "\n".join(body), defs)


def maskable_icon():
    defs = vgrad("sky", SKY_TOP, SKY_HORIZON)
    centre = SIDE / 2
    ground = round(centre + (380 - centre) * MASKABLE_SCALE)
    body = scenery(ground)
    body.append('<g transform="translate(%g %g) scale(%g) translate(%g %g)">'
                % (centre, centre, MASKABLE_SCALE, -centre, -centre))
    body += emblem()
    body.append('</g>')
    return svg(SIDE, SIDE, "\n".join(body), defs)


def emblem():
    """The face, from the outside in, each ring edged with a thin dark line, and the arrow."""
    body = []
    for r, colour in ((172, RING_WHITE), (138, RING_BLACK), (104, RING_BLUE), (70, RING_RED), (36, RING_GOLD)):
        body.append(circle(CX, CY, r, colour, stroke="#555555" if colour == RING_BLACK else NAVY,
                           sw=12 if r == 172 else 6))
    # An arrow in the gold, coming from the lower right; the tip is hidden in the face.
    tx, ty = CX + 8, CY + 6
    body.append(path("M%d,%d L%d,%d" % (tx, ty, tx + 190, ty + 150), "none", sw=30))
    body.append(path("M%d,%d L%d,%d" % (tx, ty, tx + 190, ty + 150), "none", stroke=WOOD, sw=16))
    fx, fy = tx + 190, ty + 150
    body.append(poly([(fx - 54, fy - 42), (fx - 6, fy - 62), (fx + 30, fy - 34), (fx - 18, fy - 14)], RING_RED, sw=8))
    body.append(poly([(fx - 54, fy - 42), (fx - 74, fy + 6), (fx - 46, fy + 42), (fx - 26, fy - 6)], RING_RED, sw=8))
    body.append(circle(tx, ty, 9, NAVY, stroke=None))
    return body


def main(argv):
    maskable = len(argv) == 3 and argv[1] == "--maskable"
    if len(argv) != 2 and not maskable:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[-1], "w") as out:
        out.write(maskable_icon() if maskable else icon())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
