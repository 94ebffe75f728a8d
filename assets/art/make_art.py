#!/usr/bin/env python3
"""Writes the SVG source of every image and animation frame of the game.

    make_art.py --list          print what is built: "image NAME", "sheet NAME FRAME...",
                                "copy FRAME" (a frame that is also its own image file)
    make_art.py --build SVG_DIR IMAGE_DIR FRAME_DIR RSVG
                                write NAME.svg for every image and frame into SVG_DIR and
                                rasterise with RSVG (rsvg-convert) the ones whose text changed
                                (or whose PNG is missing): images into IMAGE_DIR, sheet frames
                                into FRAME_DIR

Sizes that are rules of play (see assets/README.md) are spelled out beside
the drawing that has to honour them.
"""

import math
import os
import random
import sys

sys.dont_write_bytecode = True  # build outputs stay out of the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from artlib import (BRONZE, BTN_BLUE, BTN_GREEN, BTN_ORANGE, CAPTION_FONT, CREAM, GOLD, GRASS, GRASS_SHADE, SKY_TOP,  # noqa
                    NAVY, ORANGE, RING_BLACK, RING_BLUE, RING_GOLD, RING_RED, RING_WHITE, SILVER, STANDS, WOOD,
                    WOOD_SHADE, Margin, bleed_svg, button, button_face_centre, caption, circle, cloud, crowd, ellipse,
                    f, grass, limb, line, panel, path, poly, polyline, rect, rgrad, shade, sky, stadium, svg, text,
                    vgrad, wall)
import characters  # noqa: E402
from controls import CONTROL_IMAGES  # noqa: E402

BG_W, BG_H = 1136, 768  # every full-screen background
CX, CY = BG_W / 2, BG_H / 2

# Scenery bleeds into the frame's borders: each background's file holds art around the 1136 x 768
# image the game sees. At 568 x 320 points the widest landscape frame, a 2560 x 1080 "21:9" monitor
# (2.370), shows 758.5 points: 95.3 points, 190.5 px, on either side, so every background runs on
# 192 px left and right. The
# centred backgrounds already reach 32 points above and below a 320-high window, more than the
# 20 a near-4:3 frame shows there; the two anchored at the bottom run on 40 px below, and the
# 640-high run piece 40 px above and below. The image's own rectangle is drawn exactly as without
# the margins. BLEEDS: name -> the image's rectangle (x, y, w, h) in its file, written to bleeds.json
# by the build.
BLEED_X = 192
BLEED_Y = 40
BLEEDS = {}


def scenery(name, w, h, body, defs, top=0, bottom=0):
    BLEEDS[name] = (BLEED_X, top, w, h)
    return bleed_svg(w, h, body, defs, BLEED_X, top, BLEED_X, bottom)


def margin(seed):
    return Margin(BLEED_X, BLEED_X, seed)

# ------------------------------------------------------------------ props ---

ARROW_W, ARROW_H = 90, 30


def arrow():
    """Points right; tail at the middle of the left edge, tip at the middle of
    the right edge. 90 px long, so 90 x s on screen, the length the apple shoot
    uses to find the tip from the tail."""
    m = ARROW_H / 2
    out = [
        rect(16, m - 3.5, 56, 7, WOOD, rx=3, sw=3),
        poly([(66, m - 10), (ARROW_W - 1.5, m), (66, m + 10), (70, m)], "#DDE3EA", sw=3),
        path("M2,%s L8,2 L28,2 L22,%s Z" % (f(m - 1), f(m - 1)), "#E63946", sw=3),
        path("M2,%s L8,%s L28,%s L22,%s Z" % (f(m + 1), f(ARROW_H - 2), f(ARROW_H - 2), f(m + 1)), "#E63946",
             sw=3),
        line(4, m, 22, m, NAVY, 3),
    ]
    return svg(ARROW_W, ARROW_H, "\n".join(out))


def plain_box(w, h, colour):
    """Invisible helper boxes (hit boxes): only their size matters."""
    return svg(w, h, rect(1, 1, w - 2, h - 2, colour, stroke=NAVY, sw=2, extra='fill-opacity="0.45"'))


def site():
    c = 20
    out = [circle(c, c, 14, "none", stroke="#FFFFFF", sw=8), circle(c, c, 14, "none", stroke="#E63946", sw=4)]
    for dx, dy in ((0, -1), (0, 1), (-1, 0), (1, 0)):
        out.append(line(c + dx * 7, c + dy * 7, c + dx * 19, c + dy * 19, "#FFFFFF", 6))
        out.append(line(c + dx * 8, c + dy * 8, c + dx * 18, c + dy * 18, "#E63946", 3))
    out.append(circle(c, c, 3, "#E63946", stroke="#FFFFFF", sw=1.5))
    return svg(40, 40, "\n".join(out))


def apple():
    """Sits with its bottom on the man's head (anchor bottom middle)."""
    out = [
        path("M25,47 C8,49 2,34 4,25 C6,14 16,12 25,17 C34,12 44,14 46,25 C48,34 42,49 25,47 Z", "#E63946", sw=4),
        path("M12,24 C13,19 17,17 20,18", "none", stroke="#FFFFFF", sw=4, extra='opacity="0.7"'),
        path("M25,17 C25,11 26,7 29,3", "none", stroke=WOOD_SHADE, sw=4),
        path("M27,9 C32,2 41,3 43,6 C38,11 31,12 27,9 Z", "#6CC551", sw=3),
    ]
    return svg(50, 50, "\n".join(out))


def hurdle():
    """Fills its whole 50 x 100 image: the image rectangle is the obstacle."""
    out = [
        rect(2, 94, 20, 5, NAVY, rx=2, stroke=None), rect(28, 94, 20, 5, NAVY, rx=2, stroke=None),
        rect(7, 18, 8, 80, "#FFFFFF", rx=3, sw=3), rect(35, 18, 8, 80, "#FFFFFF", rx=3, sw=3),
        rect(2, 4, 46, 22, "#FFFFFF", rx=4, sw=3),
    ]
    for x in (6, 20, 34):
        out.append(rect(x, 6, 8, 18, "#E63946", stroke=None))
    out.append(rect(2, 4, 46, 22, "none", rx=4, sw=3))
    return svg(50, 100, "\n".join(out))


def target_face(cx, cy, rings, sw=3):
    """rings: list of (radius, colour, centre dy) from the outside in."""
    out = []
    for r_, colour, dy in rings:
        out.append(circle(cx, cy + dy, r_, colour, stroke=NAVY if colour != RING_BLACK else "#555555", sw=sw))
    return "".join(out)


def target_on_stand():
    """100 x 200: the face is a circle of 100 px with its centre (the aim
    point) 50 px below the top; the stand carries it down to the ground."""
    out = [
        line(50, 82, 12, 196, NAVY, 14), line(50, 82, 12, 196, WOOD, 7),
        line(50, 82, 88, 196, NAVY, 14), line(50, 82, 88, 196, WOOD, 7),
        line(26, 150, 74, 150, NAVY, 12), line(26, 150, 74, 150, WOOD_SHADE, 6),
        target_face(50, 50, [(47, RING_WHITE, 0), (38, RING_BLACK, 0), (29, RING_BLUE, 0), (19, RING_RED, 0),
                             (9, RING_GOLD, 0)], sw=3),
    ]
    return svg(100, 200, "\n".join(out))


def pickup():
    """"+3 Arrows": a quiver with three arrows. At most 150 px tall so it hangs
    out of reach of a runner who does not jump."""
    out = ['<g transform="rotate(-12 65 80)">']
    for i, dx in enumerate((-16, 0, 16)):
        x = 65 + dx
        out.append(line(x, 70, x + dx * 0.3, 16, NAVY, 8))
        out.append(line(x, 70, x + dx * 0.3, 16, WOOD, 4))
        tip = (x + dx * 0.3, 12)
        out.append(poly([(tip[0] - 7, tip[1] + 10), tip, (tip[0] + 7, tip[1] + 10)], "#DDE3EA", sw=3))
    out.append(rect(40, 52, 50, 90, WOOD, rx=10, sw=5))
    out.append(rect(40, 52, 50, 16, WOOD_SHADE, rx=6, sw=4))
    out.append(line(50, 80, 50, 130, shade(WOOD, 1.3), 4))
    out.append('</g>')
    out.append(circle(100, 112, 26, "#FFD23F", sw=5))
    out.append(text(100, 123, "+3", 30, fill="#FFFFFF", sw=6))
    return svg(130, 150, "\n".join(out))


def balloon(colour, star=False):
    """Shown at s/2: 180 px wide is 45 points, so the two lanes 50 points
    apart hold a balloon each. The balloon body's middle is near the image centre."""
    w, h = 180, 240
    gid = "bl%s" % colour[1:]
    defs = rgrad(gid, shade(colour, 1.45), colour, cx=0.38, cy=0.3, r=0.75)
    out = [
        path("M90,212 C96,220 84,228 92,238", "none", stroke=NAVY, sw=3),
        poly([(80, 214), (100, 214), (90, 200)], shade(colour, 0.8), sw=4),
        path("M90,204 C38,204 10,150 10,100 C10,46 46,8 90,8 C134,8 170,46 170,100 C170,150 142,204 90,204 Z",
             "url(#%s)" % gid, sw=6),
        path("M44,70 C50,46 66,32 84,28", "none", stroke="#FFFFFF", sw=10, extra='opacity="0.6"'),
    ]
    if star:
        out.append(path(characters._star(90, 108, 40, 17), "#FFFFFF", sw=5))
        out.append(text(90, 186, "x10", 30, fill=ORANGE, sw=6))
    return svg(w, h, "\n".join(out), defs)


TEAM_T = 96  # 96 px shows as 48 points: the hit radius is 25 points round the centre


def team_target(kind):
    c = TEAM_T / 2
    out = []
    if kind == "normal":
        out.append(target_face(c, c, [(44, RING_WHITE, 0), (34, RING_RED, 0), (23, RING_WHITE, 0),
                                      (12, RING_RED, 0)], sw=4))
    elif kind == "gold":
        out.append(target_face(c, c, [(44, GOLD[2], 0), (34, GOLD[0], 0), (23, GOLD[1], 0), (12, GOLD[0], 0)], sw=4))
        out.append(path(characters._star(c, c, 11, 5), "#FFFFFF", stroke=None))
        for a in (30, 150, 270):
            x, y = c + 42 * math.cos(math.radians(a)), c - 42 * math.sin(math.radians(a))
            out.append(path(characters._star(x, y, 9, 3.5), "#FFFFFF", sw=2.5))
    elif kind == "bomb":
        out.append(line(c + 18, c - 24, c + 28, c - 36, NAVY, 10))
        out.append(line(c + 18, c - 24, c + 28, c - 36, WOOD, 5))
        out.append(path(characters._star(c + 32, c - 38, 11, 5, points=8), "#FFD23F", stroke="#E63946", sw=3))
        out.append(circle(c - 2, c + 6, 36, "#2B2D42", sw=5))
        out.append(rect(c + 6, c - 34, 18, 14, "#555B6E", rx=3, sw=4, extra='transform="rotate(35 %s %s)"'
                        % (f(c + 15), f(c - 27))))
        out.append(ellipse(c - 14, c - 8, 10, 7, "#FFFFFF", stroke=None, extra='opacity="0.45"'))
    elif kind == "timer":
        out.append(rect(c - 8, 2, 16, 12, "#C9D1D9", rx=3, sw=4))
        out.append(circle(c, c + 6, 40, "#FFFFFF", stroke=NAVY, sw=5))
        out.append(circle(c, c + 6, 33, "none", stroke=BTN_BLUE, sw=6))
        for i in range(12):
            a = math.radians(i * 30)
            out.append(line(c + 24 * math.sin(a), c + 6 - 24 * math.cos(a), c + 28 * math.sin(a),
                            c + 6 - 28 * math.cos(a), NAVY, 3))
        out.append(line(c, c + 6, c, c - 16, NAVY, 5))
        out.append(line(c, c + 6, c + 14, c + 12, "#E63946", 5))
        out.append(circle(c, c + 6, 4, NAVY, stroke=None))
    return svg(TEAM_T, TEAM_T, "\n".join(out))


def medal(colours, number):
    """About 300 px: shown at 0.2 x s in the medal panel and on the results."""
    base, light, dark = colours
    gid = "m%s" % base[1:]
    defs = rgrad(gid, light, base, cx=0.38, cy=0.32, r=0.8)
    out = [
        poly([(96, 4), (136, 4), (170, 120), (130, 128)], "#1E88E5", sw=6),
        poly([(204, 4), (164, 4), (130, 120), (170, 128)], "#E63946", sw=6),
        line(150, 6, 150, 6, NAVY, 1),
        circle(150, 186, 104, dark, sw=6),
        circle(150, 180, 100, "url(#%s)" % gid, sw=6),
        circle(150, 180, 74, "none", stroke=dark, sw=6, extra='opacity="0.55"'),
        path(characters._star(150, 180, 52, 22), light, stroke=dark, sw=5),
        text(150, 200, str(number), 56, fill=dark, stroke=light, sw=6),
        path("M84,130 A86,86 0 0 1 132,98", "none", stroke="#FFFFFF", sw=10, extra='opacity="0.55"'),
    ]
    return svg(300, 300, "\n".join(out), defs)


SCOREBOARD_W = 720  # 360 points: the labels reach 160 points either side of the middle, and on the
# narrowest window (480) the board ends 16 points right of the corner quit button (1.5 .. 43.5)


def scoreboard_back():
    """Hangs from the top edge; holds the orange segment-display labels."""
    w, h = SCOREBOARD_W, 96
    out = [
        path("M3,-10 L%s,-10 L%s,%s Q%s,%s %s,%s L27,%s Q3,%s 3,%s Z" % (
            w - 3, w - 3, h - 30, w - 3, h - 3, w - 30, h - 3, h - 3, h - 3, h - 30), NAVY, stroke="#0E1C2F", sw=6),
        # The frame's top line runs 2 px under the window's top edge: normal archery's round scores
        # (30-point digits centred 20 points down) reach up to 9 px, and keep clear of it.
        rect(18, 2, w - 36, h - 20, "#0B1320", rx=14, stroke=ORANGE, sw=3),
        line(30, h - 24, w - 30, h - 24, shade(ORANGE, 0.6), 2, extra='opacity="0.6"'),
    ]
    for x in (12, w - 12):
        out.append(circle(x, 14, 4, "#C9D1D9", sw=2))
    return svg(w, h, "\n".join(out))


def speech():
    """Speech bubble to the right of the man's head (mirrored with him); the
    tail points down-left towards him. The text sits 20 px above the image
    centre, which is the middle of the bubble's body."""
    w, h = 260, 170
    out = [
        path("M40,%s L28,%s L78,%s Z" % (f(h - 42), f(h - 4), f(h - 50)), "#FFFFFF", sw=6),
        ellipse(w / 2, 65, w / 2 - 6, 58, "#FFFFFF", sw=6),
        path("M44,%s L30,%s L80,%s" % (f(h - 48), f(h - 6), f(h - 56)), "none", stroke="#FFFFFF", sw=8),
    ]
    return svg(w, h, "\n".join(out))


# ---------------------------------------------------------------- buttons ---

MAIN_BTN = (700, 104)  # title buttons 60 points apart: 104 px is 52 points tall; holds "CHAMPIONSHIP"
GAME_BTN = (200, 96)   # JUMP at x = 50 points: 200 px wide is 100 points, so it stays on screen
END_BTN = (400, 120)   # end-of-event buttons 75 points apart: 120 px is 60 points
EVENT_BTN = 160        # chooser buttons 90 points apart: 160 px is 80 points
ARROW_BTN = 96
YESNO_BTN = (180, 120)
QUIT_BTN = 84


def plain_button(size, colour, pressed=False):
    return button(size[0], size[1], colour, pressed)


def word_button(size, colour, word, font_size, outline, pressed=False):
    return button(size[0], size[1], colour, pressed, caption(size[0], size[1], word, font_size, outline))


def icon_button(size, colour, icon, pressed=False):
    w, h = size
    return button(w, h, colour, pressed, icon(w / 2, button_face_centre(h)))


def _white(shape_fn):
    return shape_fn


def icon_check(cx, cy):
    d = "M%s,%s L%s,%s L%s,%s" % (f(cx - 30), f(cy + 2), f(cx - 8), f(cy + 24), f(cx + 32), f(cy - 22))
    return path(d, "none", stroke=NAVY, sw=24) + path(d, "none", stroke="#FFFFFF", sw=13)


def icon_cross(cx, cy, s=26):
    d = "M%s,%s L%s,%s M%s,%s L%s,%s" % (f(cx - s), f(cy - s), f(cx + s), f(cy + s), f(cx + s), f(cy - s),
                                         f(cx - s), f(cy + s))
    return path(d, "none", stroke=NAVY, sw=max(16, s * 0.9)) + path(d, "none", stroke="#FFFFFF", sw=max(8, s * 0.5))


def icon_arrow(direction):
    def draw(cx, cy):
        s = direction
        return poly([(cx - 14 * s, cy - 26), (cx + 20 * s, cy), (cx - 14 * s, cy + 26)], "#FFFFFF", sw=6)
    return draw


def icon_target(cx, cy):
    return target_face(cx, cy, [(54, RING_WHITE, 0), (43, RING_BLACK, 0), (32, RING_BLUE, 0), (21, RING_RED, 0),
                                (10, RING_GOLD, 0)], sw=4) + \
        line(cx - 58, cy + 40, cx + 4, cy - 2, NAVY, 9) + line(cx - 58, cy + 40, cx + 4, cy - 2, WOOD, 4)


def icon_balloon(cx, cy):
    return (path("M%s,%s q8,14 -4,30" % (f(cx), f(cy + 36)), "none", stroke=NAVY, sw=3) +
            ellipse(cx, cy - 6, 36, 44, "#E63946", sw=5) +
            ellipse(cx - 12, cy - 22, 8, 12, "#FFFFFF", stroke=None, extra='opacity="0.6"') +
            poly([(cx - 7, cy + 44), (cx + 7, cy + 44), (cx, cy + 36)], "#B02A35", sw=3))


def icon_run(cx, cy):
    out = [rect(cx + 10, cy - 4, 44, 12, "#FFFFFF", rx=3, sw=4), rect(cx + 14, cy + 6, 6, 40, "#FFFFFF", sw=3),
           rect(cx + 44, cy + 6, 6, 40, "#FFFFFF", sw=3)]
    # A stick runner leaping.
    pts_ = [(cx - 40, cy + 44), (cx - 24, cy + 14), (cx - 4, cy + 30)]
    out.append(polyline(pts_, NAVY, 16) + polyline(pts_, "#FFFFFF", 8))
    body = [(cx - 24, cy + 14), (cx - 16, cy - 20)]
    out.append(polyline(body, NAVY, 18) + polyline(body, "#FFFFFF", 10))
    arms = [(cx - 44, cy - 4), (cx - 16, cy - 14), (cx + 6, cy - 30)]
    out.append(polyline(arms, NAVY, 14) + polyline(arms, "#FFFFFF", 6))
    out.append(circle(cx - 12, cy - 40, 13, "#FFFFFF", sw=5))
    return "".join(out)


def icon_apple(cx, cy):
    a = ('<g transform="translate(%s,%s) scale(1.9)">' % (f(cx - 47), f(cy - 46)) +
         path("M25,47 C8,49 2,34 4,25 C6,14 16,12 25,17 C34,12 44,14 46,25 C48,34 42,49 25,47 Z", "#E63946",
              sw=3) +
         path("M25,17 C25,11 26,7 29,3", "none", stroke=WOOD_SHADE, sw=3) +
         path("M27,9 C32,2 41,3 43,6 C38,11 31,12 27,9 Z", "#6CC551", sw=2.5) + "</g>")
    shaft = line(cx - 56, cy + 6, cx + 50, cy - 6, NAVY, 9) + line(cx - 56, cy + 6, cx + 50, cy - 6, "#FFFFFF", 4)
    return a + shaft + poly([(cx + 44, cy - 16), (cx + 62, cy - 8), (cx + 46, cy + 4)], "#FFFFFF", sw=3)


def icon_team(cx, cy):
    out = []
    for dx in (-34, 0, 34):
        x = cx + dx
        out.append(line(x, cy + 40, x, cy - 30, NAVY, 10) + line(x, cy + 40, x, cy - 30, "#FFFFFF", 4))
        out.append(poly([(x - 10, cy - 26), (x, cy - 46), (x + 10, cy - 26)], "#FFFFFF", sw=4))
        out.append(circle(x, cy + 44, 10, "#FFD23F", sw=4))
    return "".join(out)


def icon_quit(cx, cy):
    return icon_cross(cx, cy, 18)


# ----------------------------------------------------------------- panels ---

def backsign():
    """Instruction sign: title around 100 px above the centre, the line about
    80 px below it, each up to 350 px wide (w - 130 at s)."""
    # The apple shoot raises its title only 50 px, the others 100: the middle stays plain. The inner
    # width (470 px) holds the widest wrapping width, 438 px on a 568-wide window.
    w, h = 520, 460
    return svg(w, h, "\n".join(panel(w, h)))


def medalreq():
    """Requirement panel, drawn 20 px below the window's middle. Laid over it
    (relative to its centre): the event name 240 px up, the gold, silver and
    bronze points 120 px up, 10 px up and 100 px down, and the continue
    button (3/4 size) 200 px down. Medal dots mark the three rows."""
    w, h = 760, 600
    top = 14  # on a 320-high window the image's top row is the window's top edge: keep 7 points clear
    body = ['<g transform="translate(0,%d)">' % top] + panel(w, h - top) + ["</g>"]
    cy = h / 2 - 3
    # The event name (AB128 at 0.65: capitals 58 px, centred 240 px up) stands on a navy header
    # that is the top of the board.
    body.append(path("M3,%s Q3,%s %s,%s L%s,%s Q%s,%s %s,%s L%s,%s L3,%s Z" % (
        f(top + 30), f(top + 3), f(33), f(top + 3), f(w - 33), f(top + 3), f(w - 3), f(top + 3), f(w - 3),
        f(top + 30), f(w - 3), f(cy - 240 + 50), f(cy - 240 + 50)), NAVY, sw=6))
    body.append(rect(12, top + 10, w - 24, 8, "#FFFFFF", rx=4, stroke=None, extra='opacity="0.12"'))
    for dy, col in ((-120, GOLD), (-10, SILVER), (100, BRONZE)):
        body.append(circle(110, cy + dy, 26, col[0], stroke=col[2], sw=6))
        body.append(path(characters._star(110, cy + dy, 15, 6.5), col[1], stroke=None))
        body.append(line(150, cy + dy + 34, w - 110, cy + dy + 34, shade(CREAM, 0.85), 3))
    return svg(w, h, "\n".join(body))


def medalresult():
    """Medal result strip at the top of the window: the medal picture sits
    300 px left of its centre, the text 50 px right of it, both 10 px up."""
    w, h = 900, 200
    return svg(w, h, "\n".join(panel(w, h, frame=18)))


def quitdialog():
    """Yes and no buttons (120 px tall) are laid over the image's middle, 150 px either side; the
    question stands above them. The board ends 166 px under the middle (over the bottom edge of the
    board on "backgr.png"), the rest of the image is clear, so no empty third is left below them."""
    w, h = 720, 460
    body = panel(w, h / 2 + 166)
    body.append(text(w / 2, 116, "QUIT FLETCHWAY?", 76, fill=NAVY, stroke=CREAM, sw=2, family=CAPTION_FONT))
    body.append(line(120, 140, w - 120, 140, shade(CREAM, 0.8), 4))
    return svg(w, h, "\n".join(body))


# ------------------------------------------------------------ backgrounds ---

def hanging_board(half_w, bottom):
    """A big solid navy board hung from above the image over the stands. Screens whose titles and
    rows are placed from the top edge put them on it at every window height: on a 320-high window
    the image's top 64 px are above the window, so the board runs on past the top edge there. It is
    opaque, so neither the bunting nor the crowd shows through behind those texts: a dark outline,
    a lighter rim line and a slightly lighter inner panel."""
    def outline(inset):
        x0, x1, b, r = CX - half_w + inset, CX + half_w - inset, bottom - inset, 36 - inset
        return "M%s,-10 L%s,-10 L%s,%s Q%s,%s %s,%s L%s,%s Q%s,%s %s,%s Z" % (
            f(x0), f(x1), f(x1), f(b - r), f(x1), f(b), f(x1 - r), f(b), f(x0 + r), f(b), f(x0), f(b),
            f(x0), f(b - r))
    return "".join([
        path(outline(0), "#000000", stroke=None, extra='transform="translate(0,8)" opacity="0.22"'),
        path(outline(0), NAVY, stroke=shade(NAVY, 0.6), sw=6),
        path(outline(14), "#24406A", stroke="#4A6C9B", sw=4),
    ])


# The title, chooser, quit and high-score screens share "backgr.png". The high-score page title
# (AB128, 25 points below the top edge) and its rows (from 82 points below the top edge, 32 apart)
# stand on the board at both window heights: rows 1..5 lie 220 px above .. 60 px below the image
# centre on a 384-high window and 156 px above .. 124 px below it on a 320-high one. The board is
# narrower than the title buttons (350 points), so its bottom edge hides behind "HIGH SCORES", and
# it stops 27 px short of the page arrows (400 px either side).
TITLE_BOARD = (325, CY + 150)
# "backgrhs.png" (championship results): the rows start at x = 100 points whatever the window
# width and their medals stand at 325 points; the last row ends 95 px below the centre on a
# 320-high window and the continue button starts 125 px below it.
RESULTS_BOARD = (400, CY + 106)


def bg_title(dim=False):
    defs, body = stadium(BG_W, BG_H, 470, seed=3 if not dim else 5, stands_h=260, margin=margin(103))
    extra = []
    # Bunting across the roof line, on into the margins.
    for i in list(range(0, BG_W + 60, 60)) + list(range(-60, -BLEED_X - 61, -60)) + list(
            range(BG_W + 64, BG_W + BLEED_X, 60)):
        c = ["#E63946", "#FFD23F", "#2A9D8F", "#F4A261", "#FFFFFF"][(i // 60) % 5]
        extra.append(poly([(i, 150), (i + 50, 150), (i + 25, 186)], c, sw=3))
    extra.append(path("M-10,150 Q568,170 1146,150", "none", stroke=NAVY, sw=4))
    extra.append(path("M-200,150 Q-105,158 -10,150 M1146,150 Q1241,158 1336,150", "none", stroke=NAVY, sw=4))
    # Two big targets on the grass.
    for x, s in ((150, 0.9), (990, 0.9)):
        extra.append('<g transform="translate(%s,560) scale(%s)">%s</g>' % (
            f(x), f(s), target_face(0, 0, [(90, RING_WHITE, 0), (72, RING_BLACK, 0), (54, RING_BLUE, 0),
                                           (36, RING_RED, 0), (18, RING_GOLD, 0)], sw=5)))
        extra.append(line(x - 60, 700, x, 620, NAVY, 18) + line(x - 60, 700, x, 620, WOOD, 10))
        extra.append(line(x + 60, 700, x, 620, NAVY, 18) + line(x + 60, 700, x, 620, WOOD, 10))
    if dim:
        extra.append(rect(-BLEED_X, 0, BG_W + 2 * BLEED_X, BG_H, NAVY, stroke=None, extra='opacity="0.35"'))
        extra.append(hanging_board(*RESULTS_BOARD))
    else:
        extra.append(hanging_board(*TITLE_BOARD))
    return scenery("backgrhs.png" if dim else "backgr.png", BG_W, BG_H, body + "\n" + "\n".join(extra), defs)


# Target face of normal archery, in px above (+) / below (-) the image centre,
# as the scoring measures the arrow tip: (score, bottom edge, top edge).
ARCHERY_RINGS = [(2, -99, 105), (4, -86, 90), (6, -69, 75), (8, -47, 50), (10, -28, 24)]
ARCHERY_FACE_X = CX + 345  # arrows land 337..356 px right of the centre
ARCHERY_GROUND = CY + 220  # the archer's feet: y = 50 points on a 320-high window
# On a 384-high window the scoring counts 50 points higher and the image is placed 7 points lower
# (see the README): the feet (100 points) are then 170 px below the centre. The shooting lane holds
# both.
ARCHERY_FEET_4X3 = CY + 170
ARCHERY_LANE = (CY + 146, CY + 240)
RING_COLOURS = {2: RING_WHITE, 4: RING_BLACK, 6: RING_BLUE, 8: RING_RED, 10: RING_GOLD}


def bg_archery():
    defs, body = stadium(BG_W, BG_H, 420, seed=11, stands_h=230, margin=margin(111))
    out = [body]
    # The shooting lane (lighter mown grass between two white lines) and distance marks behind it.
    far, near_ = ARCHERY_LANE
    wide = (-BLEED_X, BG_W + 2 * BLEED_X)
    out.append(rect(wide[0], far, wide[1], near_ - far, "#FFFFFF", stroke=None, extra='opacity="0.12"'))
    for y in (far, near_):
        out.append(rect(wide[0], y - 3, wide[1], 6, "#FFFFFF", stroke=None, extra='opacity="0.8"'))
    for x in [-40] + list(range(140, BG_W, 180)) + [BG_W + 84]:
        out.append(rect(x, 466, 8, 56, "#FFFFFF", stroke=None, extra='opacity="0.35"'))
    # The target boss on its stand, face centred where the scoring expects it.
    fx = ARCHERY_FACE_X
    top, bottom = CY - 105, CY + 99
    out.append(ellipse(fx, 590, 150, 18, "#000000", stroke=None, extra='opacity="0.15"'))
    for x0, x1 in ((fx - 40, fx - 110), (fx + 40, fx + 110)):
        out.append(line(x0, top + 40, x1, 590, NAVY, 22) + line(x0, top + 40, x1, 590, WOOD, 12))
    out.append(line(fx, bottom, fx, 585, NAVY, 22) + line(fx, bottom, fx, 585, WOOD_SHADE, 12))
    out.append(rect(fx - 122, top - 16, 244, bottom - top + 32, "#E9C46A", rx=26, sw=6))
    for i in range(6):
        y = top - 8 + i * (bottom - top + 16) / 5
        out.append(line(fx - 116, y, fx + 116, y, "#C9A24A", 3))
    for score, lo, hi in ARCHERY_RINGS:
        # Centre and radius so that the ring's edges lie exactly at lo and hi.
        r_ = (hi - lo) / 2
        cy = CY - (hi + lo) / 2
        out.append(circle(fx, cy, r_, RING_COLOURS[score], stroke=NAVY if score != 4 else "#6B7280", sw=3))
    return scenery("gamebackarch2.png", BG_W, BG_H, "\n".join(out), defs)


def bg_balloons():
    """Anchored at the bottom. The archer stands on a platform whose top is
    320 px above the image bottom, at x 100..190 px from the left depending on
    the window width."""
    defs, body = stadium(BG_W, BG_H + BLEED_Y, 560, seed=17, stands_h=210, margin=margin(117))
    out = [body]
    deck = BG_H - 320
    # Scaffold tower, its legs on down through the margin below.
    for x in (40, 150, 260):
        out.append(rect(x, deck + 20, 22, BG_H + BLEED_Y + 10 - deck - 20, WOOD, sw=5))
    for y in (deck + 110, deck + 220):
        out.append(line(40, y, 282, y - 80, NAVY, 14) + line(40, y, 282, y - 80, WOOD_SHADE, 7))
    out.append(rect(10, deck, 300, 26, WOOD, rx=6, sw=6))
    out.append(rect(10, deck, 300, 8, shade(WOOD, 1.3), rx=4, stroke=None))
    # Bunting on the railing behind the archer.
    out.append(line(10, deck - 70, 310, deck - 70, NAVY, 5))
    for x in (10, 310):
        out.append(line(x + 4, deck, x + 4, deck - 74, NAVY, 12) + line(x + 4, deck, x + 4, deck - 74, WOOD, 6))
    for i, x in enumerate(range(20, 300, 40)):
        out.append(poly([(x, deck - 68), (x + 36, deck - 68), (x + 18, deck - 40)],
                        ["#E63946", "#FFD23F", "#2A9D8F"][i % 3], sw=3))
    # Balloon field marker rope.
    out.append(rect(-BLEED_X, BG_H - 60, BG_W + 2 * BLEED_X, 10, "#FFFFFF", stroke=None, extra='opacity="0.5"'))
    return scenery("gamebackballoons.png", BG_W, BG_H, "\n".join(out), defs, bottom=BLEED_Y)


# The archer's and the man's feet stand 75 points above the window bottom: 170 px below the image
# centre on a 320-high window, 234 px below it on a 384-high one. The path holds both.
APPLE_FEET = (CY + 170, CY + 234)
APPLE_PATH = (CY + 144, CY + 262)


def bg_apple():
    """A broad sandy path across the field that the man walks along."""
    ground = CY + 170
    defs, body = stadium(BG_W, BG_H, 430, seed=23, stands_h=220, margin=margin(123))
    out = [body]
    far, near_ = APPLE_PATH
    x0, width = -BLEED_X, BG_W + 2 * BLEED_X
    out.append(rect(x0, far, width, near_ - far, "#D9B382", stroke=None))
    out.append(rect(x0, far, width, 6, "#C49A66", stroke=None))
    out.append(rect(x0, near_ - 6, width, 6, "#C49A66", stroke=None))
    rng = random.Random(29)
    pebbles = [(rng.uniform(0, BG_W), rng.uniform(far + 12, near_ - 12), rng.uniform(3, 7), rng.uniform(1.5, 3))
               for _ in range(70)]
    more = random.Random(129)
    for side in (-1, 1):  # and on along the path in the margins
        for _ in range(12):
            x = more.uniform(-BLEED_X, -10) if side < 0 else more.uniform(BG_W + 10, BG_W + BLEED_X)
            pebbles.append((x, more.uniform(far + 12, near_ - 12), more.uniform(3, 7), more.uniform(1.5, 3)))
    for x, y, rx, ry in pebbles:  # pebbles and footprints in the sand
        out.append(ellipse(x, y, rx, ry, "#C49A66", stroke=None, extra='opacity="0.7"'))
    # Hay bales as a backstop behind the man, the last one in the margin.
    for x in (760, 900, 1040, 1200):
        out.append(rect(x - 60, ground - 130, 120, 90, "#F2C14E", rx=18, sw=6))
        for yy in (ground - 105, ground - 75):
            out.append(line(x - 52, yy, x + 52, yy, "#C9972A", 4))
    # A small tree on the left.
    out.append(rect(60, ground - 150, 26, 130, WOOD, rx=8, sw=5))
    out.append(circle(73, ground - 190, 70, GRASS_SHADE, sw=6))
    out.append(circle(50, ground - 210, 36, GRASS, stroke=None))
    # A bush beyond it in the margin.
    out.append(circle(-100, ground - 66, 48, GRASS_SHADE, sw=6))
    out.append(circle(-118, ground - 82, 22, GRASS, stroke=None))
    return scenery("gamebackroll.png", BG_W, BG_H, "\n".join(out), defs)


def bg_team():
    """Seen from above, anchored at the bottom: the three archers stand on the
    shooting line 60 px above the image bottom; the targets cross 390 and
    490 px above it."""
    out = []
    defs = ""
    m = margin(131)
    out.append(grass(0, BG_W, 0, BG_H + BLEED_Y, stripe=64, vertical=False, margin=m))
    rng = random.Random(31)
    # Stands along the top edge, seen from above: a roof, five tiers of spectators and the
    # advertising wall. On a 320-high window the image's top 128 px lie above it, so the stands
    # come down far enough to show as a full band behind the flying targets.
    # The scoreboard hangs over their middle, so their last rows and the wall show below it too.
    out.append(rect(-BLEED_X - 10, 0, BG_W + 2 * BLEED_X + 20, 92, shade(STANDS, 0.7), stroke=None))
    out.append(rect(-BLEED_X - 10, 84, BG_W + 2 * BLEED_X + 20, 8, "#FFFFFF", stroke=None, extra='opacity="0.35"'))
    out.append(crowd(0, BG_W, 92, 246, rng, rows=5, margin=m))
    out.append(wall(-40, BG_W + 40, 246, 30, rng, margin=m))
    out.append(rect(-BLEED_X - 10, 276, BG_W + 2 * BLEED_X + 20, 8, "#000000", stroke=None, extra='opacity="0.12"'))
    # Lanes of the flying targets.
    for y in (BG_H - 390, BG_H - 490):
        for x in [-240, -160, -80] + list(range(0, BG_W, 80)) + [BG_W + 64, BG_W + 144]:
            out.append(rect(x + 10, y - 3, 40, 6, "#FFFFFF", rx=3, stroke=None, extra='opacity="0.35"'))
    line_y = BG_H - 60
    out.append(rect(-BLEED_X, line_y - 5, BG_W + 2 * BLEED_X, 10, "#FFFFFF", stroke=None))
    for dx in (-300, 0, 300):
        out.append(rect(CX + dx - 70, line_y, 140, 60, "#E9C46A", rx=10, sw=5, extra='opacity="0.95"'))
    return scenery("gamebackteam.png", BG_W, BG_H, "\n".join(out), defs, bottom=BLEED_Y)


# Podium steps, in px from the image centre (x right, y down): (figure x, feet on a 320-high
# window, left edge, right edge). The feet hang from the top edge, so on a 384-high window they
# stand 64 px higher in the image; each step's top is drawn deep enough to hold both.
PODIUM = {"gold": (-20, 64, -95, 55), "silver": (150, 107, 55, 245), "bronze": (-150, 128, -245, -95)}
PODIUM_FEET_4X3 = -64  # added to the feet's y on a 384-high window
PODIUM_MARGIN = 10     # the feet stand this far inside the top's front and back edges


def bg_final():
    defs, body = stadium(BG_W, BG_H, 470, seed=41, stands_h=250, margin=margin(141))
    out = [body]
    rng = random.Random(43)
    # Stage.
    floor = CY + 236
    out.append(rect(-10 - BLEED_X, floor, BG_W + 20 + 2 * BLEED_X, BG_H - floor + 10, "#264653", stroke=None))
    out.append(rect(-10 - BLEED_X, floor, BG_W + 20 + 2 * BLEED_X, 10, "#FFFFFF", stroke=None,
                    extra='opacity="0.4"'))
    for name, number in (("gold", 1), ("silver", 2), ("bronze", 3)):
        x, y, x0, x1 = PODIUM[name]
        col = {"gold": GOLD, "silver": SILVER, "bronze": BRONZE}[name]
        back = CY + y + PODIUM_FEET_4X3 - PODIUM_MARGIN
        front = CY + y + PODIUM_MARGIN
        # The top, seen from above: a light face narrowing a little towards the back.
        out.append(poly([(CX + x0 + 10, back), (CX + x1 - 10, back), (CX + x1, front), (CX + x0, front)],
                        col[1], sw=6))
        # The front face down to the stage, with its number.
        out.append(rect(CX + x0, front, x1 - x0, floor - front + 6, col[0], rx=4, sw=6))
        out.append(rect(CX + x0 + 3, floor - 20, x1 - x0 - 6, 20, col[2], stroke=None))
        out.append(text(CX + (x0 + x1) / 2, front + min(100, (floor - front) * 0.72), str(number), 84,
                        fill="#FFFFFF", stroke=col[2], sw=8))
    # Confetti, and more of it in the margins.
    colours = ["#E63946", "#FFD23F", "#2A9D8F", "#F4A261", "#FFFFFF", "#1E88E5"]
    pieces = []
    for _ in range(90):
        x, y = rng.uniform(0, BG_W), rng.uniform(60, 520)
        pieces.append((x, y, rng.choice(colours), rng.randint(0, 180)))
    more = random.Random(143)
    for side in (-1, 1):
        for _ in range(15):
            x = more.uniform(-BLEED_X, -20) if side < 0 else more.uniform(BG_W + 20, BG_W + BLEED_X)
            pieces.append((x, more.uniform(60, 520), more.choice(colours), more.randint(0, 180)))
    for x, y, c, angle in pieces:
        out.append(rect(x, y, 10, 16, c, stroke=None, extra='transform="rotate(%d %s %s)"' % (angle, f(x), f(y))))
    return scenery("gamebackfinal.png", BG_W, BG_H, "\n".join(out), defs)


RUN_W, RUN_H = 1136, 640
RUN_SEAMS = (BLEED_X, RUN_W - BLEED_X)  # tile columns where one piece's margin ends over the other
RUN_AISLE = 30  # half width of the aisle there: it hides the scenes being up to 15 points out of step


def run_aisle(x):
    """Concrete stairs down through the stands, between two railings, into a dark entrance in the
    advertising wall: the same in every column of its width."""
    half = RUN_AISLE
    out = [rect(x - half, 150, 2 * half, 190, "#A7B4C2", stroke=None)]
    for y in range(176, 340, 14):
        out.append(rect(x - half, y, 2 * half, 4, "#8795A5", stroke=None))
    out.append(rect(x - half, 340, 2 * half, 46, NAVY, stroke=None))
    out.append(rect(x - half + 8, 346, 2 * half - 16, 40, "#0E1C2F", stroke=None))
    for side in (-1, 1):
        out.append(rect(x + side * half - 3, 150, 6, 236, NAVY, stroke=None))
    return "".join(out)


def bg_run_piece():
    """Tiles left to right: every element repeats with the image width. The
    runner's feet (ground) are 170 px below the centre, y = 490."""
    w, h = RUN_W, RUN_H
    # Its margins continue the tile (the crowd, wall, stripes and marks repeat with its width), so a
    # piece runs on seamlessly through the frame's borders and over any gap beside the other piece.
    m = Margin(BLEED_X, BLEED_X)
    x0, width = -BLEED_X - 10, w + 2 * BLEED_X + 20
    rng = random.Random(53)
    d, s = sky(w, 260, "skyrun")
    out = [rect(x0, -BLEED_Y, width, BLEED_Y, SKY_TOP, stroke=None), rect(x0, 0, width, 260, "url(#skyrun)",
                                                                           stroke=None)]
    # The pieces are drawn one over the other, and the wrap moves one of them by up to the step it
    # overshot: where the upper piece's margin ends over the lower one (its tile columns 192 and
    # 944) their scenes may be a few points out of step. There each tile has an aisle of stairs
    # down through the stands and the wall, the same all the way across, with no cloud or track mark
    # beside it, so the two scenes meet unseen.
    for cx_, cy_ in ((430, 70), (660, 110), (1070, 50)):
        for dx in (0, -w, w):
            if -BLEED_X - 100 < cx_ + dx < w + BLEED_X + 100:
                out.append(cloud(cx_ + dx, cy_, 0.9))
    out.append(rect(x0, 150, width, 24, shade(STANDS, 0.7), stroke=None))
    out.append(crowd(0, w, 172, 340, rng, rows=5, wrap=w, margin=m))
    out.append(rect(x0, 150, width, 190, "#D6F0FF", stroke=None, extra='opacity="0.28"'))
    out.append(wall(0, w, 340, 46, rng, period=284, margin=m))
    for seam in RUN_SEAMS:
        for dx in (0, -w, w):
            x = seam + dx
            if -BLEED_X - RUN_AISLE < x < w + BLEED_X + RUN_AISLE:
                out.append(run_aisle(x))
    out.append(grass(0, w, 386, h + BLEED_Y, stripe=71, vertical=True, margin=m))
    ground = 490
    out.append(rect(x0, ground - 60, width, 110, "#C8553D", stroke=None))
    out.append(rect(x0, ground - 60, width, 6, "#FFFFFF", stroke=None))
    out.append(rect(x0, ground + 44, width, 6, "#FFFFFF", stroke=None))
    out.append(rect(x0, ground - 8, width, 4, "#FFFFFF", stroke=None, extra='opacity="0.7"'))
    for x in range(-2 * 142, w + BLEED_X, 142):
        if any(abs((x + 45) - (seam + k * w)) < 60 for seam in RUN_SEAMS for k in (-1, 0, 1)):
            continue  # no mark across an aisle's line
        out.append(rect(x + 20, ground + 14, 50, 4, "#FFFFFF", stroke=None, extra='opacity="0.4"'))
    return scenery("gamebackrun1.png", w, h, "\n".join(out), d, top=BLEED_Y, bottom=BLEED_Y)


# "gamebackipad.png" is the still backdrop of archery hurdles and of normal archery on 4:3
# windows. Placed with its top edge at y = 384 points, it shows its top IPAD_BAND px above the run
# pieces (320 points high) on a 384-high window; on windows wider than 480 points it hangs in front
# of the scrolling world there, so below the band it is clear except for a TV camera cart at the
# right edge, behind which the hurdles and targets come into view (they come back at x = 500
# points, inside a 512 or 568 wide window). On a 480-wide window it stays behind everything.
IPAD_BAND = 128
CART_X = 900  # the cart covers the image from here to the right edge, rows CART_TOP .. CART_BOTTOM
CART_TOP, CART_BOTTOM = 372, 700


def camera_cart():
    out = []
    x0 = CART_X
    # Rail on the grass and the wheels.
    out.append(rect(x0 - 40, 688, BG_W - x0 + 60, 12, "#8E99A4", rx=4, sw=4))
    for x in (x0 + 40, x0 + 150):
        out.append(circle(x, 672, 22, "#2B2D42", sw=5) + circle(x, 672, 8, "#C9D1D9", sw=3))
    # Platform with a skirt in the stands' blue and a broadcaster's stripe.
    out.append(rect(x0 - 14, 514, BG_W - x0 + 40, 156, BTN_BLUE, rx=16, sw=6))
    out.append(rect(x0 - 14, 590, BG_W - x0 + 40, 26, "#FFD23F", stroke=None))
    out.append(text(x0 + 92, 612, "TV", 34, fill=NAVY, stroke="#FFD23F", sw=2, family="Bebas Neue"))
    # The operator behind the camera, leaning in to the viewfinder.
    ox = x0 + 140
    out.append(limb([(ox + 10, 530), (ox + 6, 470)], "#264653", 34))
    out.append(path("M%s,520 L%s,440 Q%s,404 %s,404 L%s,404 Q%s,404 %s,440 L%s,520 Z" % (
        f(ox - 34), f(ox - 30), f(ox - 30), f(ox - 6), f(ox + 26), f(ox + 50), f(ox + 50), f(ox + 54)),
        "#E76F51", sw=6))
    out.append(circle(ox - 2, 394, 30, "#F6C9A0", sw=6))
    out.append(path("M%s,380 Q%s,350 %s,366 L%s,378 Z" % (f(ox - 32), f(ox + 4), f(ox + 32), f(ox - 32)),
                    "#264653", sw=5))  # cap
    out.append(rect(ox - 46, 372, 36, 8, "#264653", rx=3, stroke=None))  # its peak
    # The camera on its head, pointing at the runner.
    out.append(rect(x0 + 30, 512, 16, 24, "#555B6E", sw=4))
    out.append(rect(x0 + 4, 414, 124, 102, "#2B2D42", rx=14, sw=6))
    out.append(rect(x0 - 42, 448, 52, 52, "#3D405B", rx=8, sw=6))  # lens
    out.append(ellipse(x0 - 44, 474, 10, 24, "#1E88E5", sw=4))
    out.append(rect(x0 + 40, 396, 60, 22, "#3D405B", rx=6, sw=5))  # viewfinder
    out.append(circle(x0 + 112, 446, 6, "#E63946", stroke=None))  # tally light
    out.append(rect(x0 + 16, 442, 70, 8, "#FFFFFF", rx=4, stroke=None, extra='opacity="0.2"'))
    # Arm resting on the camera.
    out.append(limb([(ox - 20, 452), (ox - 46, 478), (x0 + 96, 470)], "#E76F51", 18))
    return "\n".join(out)


def bg_plain():
    defs, body = stadium(BG_W, BG_H, 520, seed=61, stands_h=240, margin=margin(161))
    clip = '<clipPath id="band"><rect x="%d" y="0" width="%d" height="%d"/></clipPath>' % (
        -BLEED_X, BG_W + 2 * BLEED_X, IPAD_BAND)
    band = '<g clip-path="url(#band)">%s</g>' % body
    # In the margin the cart's right end shows: the world runs on behind it.
    return scenery("gamebackipad.png", BG_W, BG_H, band + "\n" + camera_cart(), defs + clip)


# ----------------------------------------------------------------- table ---

IMAGES = {
    "arrow.png": arrow,
    "atip.png": lambda: plain_box(16, 16, "#E63946"),
    "hitrec.png": lambda: plain_box(50, 120, "#E63946"),
    "appleman.png": lambda: plain_box(64, 150, "#1E88E5"),
    "site.png": site,
    "apple.png": apple,
    "ob1.png": hurdle,
    "targetonstand.png": target_on_stand,
    "arrows.png": pickup,
    "balloon.png": lambda: balloon("#E63946"),
    "balloonyellow.png": lambda: balloon("#FFD23F", star=True),
    "teamtarget.png": lambda: team_target("normal"),
    "teamtargetgold.png": lambda: team_target("gold"),
    "teamtargetbomb.png": lambda: team_target("bomb"),
    "teamtargettimer.png": lambda: team_target("timer"),
    "gold.png": lambda: medal(GOLD, 1),
    "silver.png": lambda: medal(SILVER, 2),
    "bronze.png": lambda: medal(BRONZE, 3),
    "scoreboardback.png": scoreboard_back,
    "speech.png": speech,
    "backsign.png": backsign,
    "medalreq.png": medalreq,
    "medalresult.png": medalresult,
    "quitdialog.png": quitdialog,
    "butmainpng.png": lambda: plain_button(MAIN_BTN, BTN_GREEN),
    "mainbutpressed.png": lambda: plain_button(MAIN_BTN, BTN_GREEN, True),
    "butgame.png": lambda: plain_button(GAME_BTN, BTN_ORANGE),
    # "SHOOT" as the Absc50 caption on "butgame.png" shows it (50 px, 4 px outline); the end-of-event
    # words as the Absc75 captions of the title buttons (5 px outline).
    "shoot.png": lambda: word_button(GAME_BTN, BTN_ORANGE, "SHOOT", 50, 4),
    "shootpressed.png": lambda: word_button(GAME_BTN, BTN_ORANGE, "SHOOT", 50, 4, True),
    "butcont.png": lambda: word_button(END_BTN, BTN_GREEN, "CONTINUE", 72, 5),
    "butcontpressed.png": lambda: word_button(END_BTN, BTN_GREEN, "CONTINUE", 72, 5, True),
    "buttryagain.png": lambda: word_button(END_BTN, BTN_BLUE, "TRY AGAIN", 72, 5),
    "buttryagainpressed.png": lambda: word_button(END_BTN, BTN_BLUE, "TRY AGAIN", 72, 5, True),
    "butquit.png": lambda: word_button(END_BTN, BTN_ORANGE, "QUIT", 72, 5),
    "butquitpressed.png": lambda: word_button(END_BTN, BTN_ORANGE, "QUIT", 72, 5, True),
    "butleft.png": lambda: icon_button((ARROW_BTN, ARROW_BTN), BTN_BLUE, icon_arrow(-1)),
    "butleftpressed.png": lambda: icon_button((ARROW_BTN, ARROW_BTN), BTN_BLUE, icon_arrow(-1), True),
    "butright.png": lambda: icon_button((ARROW_BTN, ARROW_BTN), BTN_BLUE, icon_arrow(1)),
    "butrightpressed.png": lambda: icon_button((ARROW_BTN, ARROW_BTN), BTN_BLUE, icon_arrow(1), True),
    "butyes.png": lambda: icon_button(YESNO_BTN, BTN_GREEN, icon_check),
    "butyespressed.png": lambda: icon_button(YESNO_BTN, BTN_GREEN, icon_check, True),
    "butno.png": lambda: icon_button(YESNO_BTN, BTN_ORANGE, icon_cross),
    "butnopressed.png": lambda: icon_button(YESNO_BTN, BTN_ORANGE, icon_cross, True),
    "quit.png": lambda: icon_button((QUIT_BTN, QUIT_BTN), BTN_ORANGE, icon_quit),
    "butTarget.png": lambda: icon_button((EVENT_BTN, EVENT_BTN), BTN_GREEN, icon_target),
    "butBalloon.png": lambda: icon_button((EVENT_BTN, EVENT_BTN), BTN_BLUE, icon_balloon),
    "but-run.png": lambda: icon_button((EVENT_BTN, EVENT_BTN), BTN_ORANGE, icon_run),
    "butApple.png": lambda: icon_button((EVENT_BTN, EVENT_BTN), BTN_GREEN, icon_apple),
    "but-team.png": lambda: icon_button((EVENT_BTN, EVENT_BTN), BTN_BLUE, icon_team),
    "backgr.png": bg_title,
    "backgrhs.png": lambda: bg_title(dim=True),
    "gamebackarch2.png": bg_archery,
    "gamebackballoons.png": bg_balloons,
    "gamebackroll.png": bg_apple,
    "gamebackteam.png": bg_team,
    "gamebackfinal.png": bg_final,
    "gamebackipad.png": bg_plain,
    "gamebackrun1.png": bg_run_piece,
    **CONTROL_IMAGES,
}

# Frames that the game also opens as plain image files.
FRAME_COPIES = ["archer1.png", "runno1.png", "bow1.png", "walkman0.png", "above1.png", "celebrate1.png"]


def frames():
    """(sheet, [(frame file name, svg function)])"""
    out = []
    for sheet, (pattern, numbers, fn) in characters.SHEETS.items():
        out.append((sheet, [((pattern % n) + ".png", (lambda fn=fn, n=n: fn(n))) for n in numbers]))
    return out


def write_bleeds(path):
    """The images drawn with art around them and their rectangle in their file (the atlas index's
    "bleeds"); written only when it changes."""
    import json
    text = json.dumps({name: {"x": x, "y": y, "w": w, "h": h} for name, (x, y, w, h) in BLEEDS.items()},
                      sort_keys=True) + "\n"
    try:
        with open(path) as fh:
            if fh.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path + ".tmp", "w") as fh:
        fh.write(text)
    os.replace(path + ".tmp", path)


def build(svg_dir, image_dir, frame_dir, rsvg):
    """Writes every SVG whose text changed and rasterises it with rsvg-convert;
    a PNG is redrawn only when its SVG changed or the PNG is missing."""
    import subprocess
    from concurrent.futures import ThreadPoolExecutor

    for d in (svg_dir, image_dir, frame_dir):
        os.makedirs(d, exist_ok=True)
    jobs = [(n, fn, image_dir) for n, fn in IMAGES.items()]
    for _, fr in frames():
        jobs += [(n, fn, frame_dir) for n, fn in fr]
    # Every drawing is made before any file is written, so a drawing that fails leaves the
    # previous SVGs and PNGs matching each other.
    contents = [fn() for _, fn, _ in jobs]
    todo = []
    for (name, _, out_dir), content in zip(jobs, contents):
        svg_path = os.path.join(svg_dir, name[:-4] + ".svg")
        png_path = os.path.join(out_dir, name)
        try:
            with open(svg_path) as fh:
                same = fh.read() == content
        except FileNotFoundError:
            same = False
        if not same:
            with open(svg_path + ".tmp", "w") as fh:
                fh.write(content)
            os.replace(svg_path + ".tmp", svg_path)
        if not same or not os.path.exists(png_path):
            todo.append((svg_path, png_path))

    def run(job):
        svg_path, png_path = job
        result = subprocess.run([rsvg, svg_path, "-o", png_path + ".tmp"], capture_output=True, text=True)
        if result.returncode != 0:
            return "%s: %s" % (svg_path, result.stderr.strip())
        os.replace(png_path + ".tmp", png_path)
        return None

    write_bleeds(os.path.join(image_dir, "bleeds.json"))
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        errors = [e for e in pool.map(run, todo) if e]
    for e in errors:
        print("make_art: rsvg-convert failed for " + e, file=sys.stderr)
    if errors:
        # Forget the failed drawings so the next build tries them again.
        for svg_path, _ in todo:
            if os.path.exists(svg_path):
                os.remove(svg_path)
        return 1
    print("make_art: %d of %d drawings rasterised" % (len(todo), len(jobs)))
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        for name in IMAGES:
            print("image", name[:-4])
        for sheet, fr in frames():
            print("sheet", sheet, " ".join(n[:-4] for n, _ in fr))
        for name in FRAME_COPIES:
            print("copy", name[:-4])
        return 0
    if len(argv) == 6 and argv[1] == "--build":
        return build(*argv[2:6])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
