"""Drawing helpers shared by the art scripts: palette, outlined shapes, buttons,
panels, stadium scenery and a small posed-figure rig.

Everything returns SVG markup as strings. Coordinates are SVG pixels (y down)
unless a helper says it takes feet-relative coordinates (y up from the feet).
Art is drawn at twice the size it is shown at.
"""

import math
import random

NAVY = "#1D3557"
SKY_TOP = "#8ED1FC"
SKY_HORIZON = "#D6F0FF"
GRASS = "#6CC551"
GRASS_SHADE = "#4FA23A"
CROWD = ["#E63946", "#F4A261", "#2A9D8F", "#FFD23F", "#FFFFFF"]
STANDS = "#457B9D"
ORANGE = "#FF860D"
WOOD = "#B5651D"
WOOD_SHADE = "#8B4513"
GOLD = ("#FFC83D", "#FFE08A", "#D99A00")
SILVER = ("#C9D1D9", "#EEF2F5", "#8E99A4")
BRONZE = ("#CD7F32", "#E8A86A", "#96561C")
BTN_GREEN = "#2A9D8F"
BTN_ORANGE = "#E76F51"
BTN_BLUE = "#457B9D"
CREAM = "#FFF6E0"
RING_GOLD = "#FFD23F"
RING_RED = "#E63946"
RING_BLUE = "#1E88E5"
RING_BLACK = "#222222"
RING_WHITE = "#FAFAFA"
SKIN = "#F6C9A0"
TUNIC = "#2A9D8F"
TUNIC_SHADE = "#1F7A6F"
TROUSERS = "#264653"
BOOTS = "#8B4513"
HEADBAND = "#E63946"
HAIR = "#5A3A22"
FONT = "League Spartan"
CAPTION_FONT = "Bebas Neue"  # the face of the bitmap fonts that caption the other buttons


def shade(hex_colour, factor):
    """Darken (factor < 1) or lighten (factor > 1, towards white) a colour."""
    r, g, b = (int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))
    if factor <= 1:
        r, g, b = (int(round(c * factor)) for c in (r, g, b))
    else:
        t = factor - 1
        r, g, b = (int(round(c + (255 - c) * t)) for c in (r, g, b))
    return "#%02X%02X%02X" % (max(0, min(255, r)), max(0, min(255, g)), max(0, min(255, b)))


def svg(w, h, body, defs=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '<defs>%s</defs>\n%s\n</svg>\n' % (w, h, w, h, defs, body))


def f(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def pts(points):
    return " ".join("%s,%s" % (f(x), f(y)) for x, y in points)


def vgrad(gid, top, bottom, stops=None):
    stops = stops or [(0, top), (1, bottom)]
    s = "".join('<stop offset="%s" stop-color="%s"/>' % (f(o), c) for o, c in stops)
    return '<linearGradient id="%s" x1="0" y1="0" x2="0" y2="1">%s</linearGradient>' % (gid, s)


def rgrad(gid, inner, outer, cx=0.4, cy=0.35, r=0.7):
    return ('<radialGradient id="%s" cx="%s" cy="%s" r="%s"><stop offset="0" stop-color="%s"/>'
            '<stop offset="1" stop-color="%s"/></radialGradient>' % (gid, f(cx), f(cy), f(r), inner, outer))


def rect(x, y, w, h, fill, rx=0, stroke=NAVY, sw=6, extra=""):
    st = 'stroke="%s" stroke-width="%s" stroke-linejoin="round"' % (stroke, f(sw)) if stroke else ""
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" %s %s/>' % (
        f(x), f(y), f(w), f(h), f(rx), fill, st, extra)


def circle(cx, cy, r, fill, stroke=NAVY, sw=6, extra=""):
    st = 'stroke="%s" stroke-width="%s"' % (stroke, f(sw)) if stroke else ""
    return '<circle cx="%s" cy="%s" r="%s" fill="%s" %s %s/>' % (f(cx), f(cy), f(r), fill, st, extra)


def ellipse(cx, cy, rx, ry, fill, stroke=NAVY, sw=6, extra=""):
    st = 'stroke="%s" stroke-width="%s"' % (stroke, f(sw)) if stroke else ""
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s" %s %s/>' % (
        f(cx), f(cy), f(rx), f(ry), fill, st, extra)


def path(d, fill, stroke=NAVY, sw=6, extra=""):
    st = ('stroke="%s" stroke-width="%s" stroke-linejoin="round" stroke-linecap="round"' % (stroke, f(sw))
          if stroke else "")
    return '<path d="%s" fill="%s" %s %s/>' % (d, fill, st, extra)


def poly(points, fill, stroke=NAVY, sw=6, extra=""):
    st = ('stroke="%s" stroke-width="%s" stroke-linejoin="round"' % (stroke, f(sw)) if stroke else "")
    return '<polygon points="%s" fill="%s" %s %s/>' % (pts(points), fill, st, extra)


def line(x1, y1, x2, y2, colour, width, extra=""):
    return ('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="%s" stroke-linecap="round" %s/>'
            % (f(x1), f(y1), f(x2), f(y2), colour, f(width), extra))


def polyline(points, colour, width, extra=""):
    return ('<polyline points="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" '
            'stroke-linejoin="round" %s/>' % (pts(points), colour, f(width), extra))


def limb(points, colour, width, outline=6):
    """A chunky outlined limb: a navy stroke under a coloured one."""
    return polyline(points, NAVY, width + 2 * outline) + polyline(points, colour, width)


def text(x, y, s, size, fill="#FFFFFF", stroke=NAVY, sw=8, anchor="middle", weight="bold", extra="", family=FONT):
    s = s.replace("&", "&amp;").replace("<", "&lt;")
    return ('<text x="%s" y="%s" font-family="%s" font-weight="%s" font-size="%s" text-anchor="%s" '
            'fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round" paint-order="stroke" %s>%s</text>'
            % (f(x), f(y), family, weight, f(size), anchor, fill, stroke, f(sw), extra, s))


# ---------------------------------------------------------------- buttons ---

def button(w, h, colour, pressed=False, content=""):
    """Rounded button with a darker 6 px bottom edge; the pressed face drops
    4 px onto the edge and is 10 % darker. `content` is drawn on the face and
    receives the face's vertical offset through a translate."""
    edge = 6
    o = 3  # half the outline, so the stroke stays inside the image
    face_h = h - 2 * o - edge
    r = face_h / 4
    drop = 4 if pressed else 0
    face = shade(colour, 0.9) if pressed else colour
    body = [
        rect(o, o + edge, w - 2 * o, face_h, shade(colour, 0.62), rx=r, sw=6),
        rect(o, o + drop, w - 2 * o, face_h, face, rx=r, sw=6),
        rect(o + 10, o + drop + 7, w - 2 * o - 20, face_h * 0.32, shade(face, 1.22), rx=face_h * 0.16,
             stroke=None, extra='opacity="0.55"'),
        '<g transform="translate(0,%s)">%s</g>' % (f(drop), content),
    ]
    return svg(w, h, "\n".join(body))


def button_face_centre(h):
    """Vertical centre of the button face (unpressed), for placing content."""
    return 3 + (h - 6 - 6) / 2


def caption(w, h, s, size, outline):
    """A word on a button in the captions' face: white with a navy outline of
    `outline` px, capitals centred on the face (Bebas capitals are 0.7 em)."""
    cy = button_face_centre(h) + size * 0.35
    return text(w / 2, cy, s, size, sw=2 * outline, family=CAPTION_FONT)


# ----------------------------------------------------------------- panels ---

def panel(w, h, frame=22):
    """Cream board with a wood frame; the middle is left plain for texts."""
    o = 3
    body = [
        rect(o, o + 6, w - 2 * o, h - 2 * o - 6, WOOD_SHADE, rx=frame * 1.2),
        rect(o, o, w - 2 * o, h - 2 * o - 6, WOOD, rx=frame * 1.2),
        rect(o + frame, o + frame, w - 2 * o - 2 * frame, h - 2 * o - 6 - 2 * frame, CREAM, rx=frame * 0.6, sw=4),
    ]
    # Nail heads in the corners of the frame.
    for nx, ny in ((o + frame / 2, o + frame / 2), (w - o - frame / 2, o + frame / 2),
                   (o + frame / 2, h - o - 6 - frame / 2), (w - o - frame / 2, h - o - 6 - frame / 2)):
        body.append(circle(nx, ny, 4, "#E9D8B4", sw=2))
    return body


# -------------------------------------------------------------- scenery -----

def sky(w, h, gid="sky"):
    return vgrad(gid, SKY_TOP, SKY_HORIZON), rect(0, 0, w, h, "url(#%s)" % gid, stroke=None)


def cloud(cx, cy, s, opacity=0.95):
    parts = [(0, 0, 40), (-42, 10, 28), (42, 10, 30), (-20, -16, 28), (18, -20, 32)]
    out = ['<g transform="translate(%s,%s) scale(%s)" opacity="%s">' % (f(cx), f(cy), f(s), f(opacity))]
    out.append('<g fill="#FFFFFF" stroke="%s" stroke-width="5">' % "#BFE3F8")
    out += ['<circle cx="%s" cy="%s" r="%s"/>' % (f(x), f(y), f(r)) for x, y, r in parts]
    out.append('</g><g fill="#FFFFFF">')
    out += ['<circle cx="%s" cy="%s" r="%s"/>' % (f(x), f(y), f(r - 2.5)) for x, y, r in parts]
    out.append('</g></g>')
    return "".join(out)


class Margin:
    """Art drawn around an image's own rectangle, for scenery that bleeds into the frame's borders:
    `left` and `right` px beyond its x range. Discrete things (heads, clouds, stripes, boards) in
    the margin come from their own random numbers and lie wholly outside the image's rectangle, so
    the image itself is drawn exactly as without a margin; uniform bands simply run on."""

    def __init__(self, left=0, right=0, seed=0):
        self.left, self.right = left, right
        self.rng = random.Random(seed)


NO_MARGIN = Margin()


def crowd(x0, x1, y0, y1, rng, rows=6, wrap=None, margin=NO_MARGIN):
    """Tiered stands full of spectators between y0 (top) and y1 (bottom).
    With `wrap` set to a width, heads near an edge are repeated on the other
    side so the band tiles seamlessly (and on through the margin)."""
    ml, mr = margin.left, margin.right
    out = [rect(x0 - 10 - ml, y0, x1 - x0 + 20 + ml + mr, y1 - y0, STANDS, stroke=None)]
    row_h = (y1 - y0) / rows
    for i in range(rows):
        y = y0 + row_h * (i + 1)
        out.append(rect(x0 - 10 - ml, y - row_h * 0.28, x1 - x0 + 20 + ml + mr, row_h * 0.28,
                        shade(STANDS, 0.78), stroke=None))
    heads = []
    extra = []
    for i in range(rows):
        y = y0 + row_h * (i + 0.55)
        r = row_h * (0.26 + 0.02 * i)
        x = x0 + rng.uniform(0, r * 1.5)
        first = x
        while x < x1:
            heads.append((x, y + rng.uniform(-2, 2), r, rng.choice(CROWD)))
            last = x
            x += r * rng.uniform(2.0, 2.7)
        if wrap:
            continue
        # More of the row in the margins, clear of the image's own rectangle.
        m = margin.rng
        x = max(last + r * m.uniform(2.0, 2.7), x1 + r * 1.1 + 1)
        while mr and x < x1 + mr + r * 1.1:
            extra.append((x, y + m.uniform(-2, 2), r, m.choice(CROWD)))
            x += r * m.uniform(2.0, 2.7)
        x = min(first - r * m.uniform(2.0, 2.7), x0 - r * 1.1 - 1)
        while ml and x > x0 - ml - r * 1.1:
            extra.append((x, y + m.uniform(-2, 2), r, m.choice(CROWD)))
            x -= r * m.uniform(2.0, 2.7)
    for x, y, r, c in heads + extra:
        for dx in ([0] if not wrap else [0, -wrap, wrap]):
            if wrap and not (-r * 2 - ml < x + dx < wrap + r * 2 + mr):
                continue
            out.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"/>' % (
                f(x + dx - r * 1.05), f(y + r * 0.55), f(r * 2.1), f(r * 1.3), f(r * 0.5), shade(c, 0.85)))
            out.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(x + dx), f(y), f(r * 0.72), "#F2C29B"
                                                                       if c != "#FFFFFF" else "#E0A97E"))
            out.append('<circle cx="%s" cy="%s" r="%s" fill="%s" opacity="0.9"/>' % (
                f(x + dx), f(y - r * 0.45), f(r * 0.55), c))
    return "".join(out)


def wall(x0, x1, y, h, rng, period=284, colours=("#E63946", "#FFD23F", "#2A9D8F", "#F4A261"), margin=NO_MARGIN):
    """The advertising wall in front of the stands, boards of `period` px (on through the margin)."""
    ml, mr = margin.left, margin.right
    out = [rect(x0 - 10 - ml, y, x1 - x0 + 20 + ml + mr, h, NAVY, stroke=None)]
    i = -((ml + period - 1) // period)
    x = x0 + i * period
    while x < x1 + mr:
        c = colours[i % len(colours)]
        out.append(rect(x + 8, y + 6, period - 16, h - 12, c, rx=6, stroke=None))
        out.append(rect(x + 8 + (period - 16) * 0.18, y + h * 0.38, (period - 16) * 0.64, h * 0.24,
                        "#FFFFFF", rx=h * 0.12, stroke=None, extra='opacity="0.85"'))
        x += period
        i += 1
    return "".join(out)


def grass(x0, x1, y0, y1, stripe=96, vertical=True, margin=NO_MARGIN):
    """Mown grass, stripes of `stripe` px counted from x0 (or y0), on through the margin."""
    ml, mr = margin.left, margin.right
    out = [rect(x0 - ml, y0, x1 - x0 + ml + mr, y1 - y0, GRASS, stroke=None)]
    if vertical:
        i = -((ml + stripe - 1) // stripe)
        x = x0 + i * stripe
        while x < x1 + mr:
            if i % 2:
                out.append(rect(x, y0, stripe, y1 - y0, GRASS_SHADE, stroke=None, extra='opacity="0.55"'))
            x += stripe
            i += 1
    else:
        y = y0
        i = 0
        while y < y1:
            if i % 2:
                out.append(rect(x0 - ml, y, x1 - x0 + ml + mr, min(stripe, y1 - y), GRASS_SHADE, stroke=None,
                                extra='opacity="0.55"'))
            y += stripe
            i += 1
    return "".join(out)


def stadium(w, h, horizon, seed, stands_h=200, clouds=True, wall_h=44, margin=NO_MARGIN):
    """Sky, clouds, stands with a crowd, an advertising wall, and mown grass
    from `horizon` down, on through `margin`. Returns (defs, body)."""
    rng = random.Random(seed)
    ml, mr = margin.left, margin.right
    d, s = sky(w, horizon, "sky%d" % seed)
    if ml or mr:
        s = rect(-ml, 0, w + ml + mr, horizon, "url(#sky%d)" % seed, stroke=None)
    body = [s]
    cloud_top, cloud_bottom = 40, max(60, horizon - stands_h - wall_h - 40)
    if clouds:
        for i in range(4):
            body.append(cloud(rng.uniform(80, w - 80), rng.uniform(cloud_top, cloud_bottom), rng.uniform(0.7, 1.2)))
        # One more cloud in each margin, small enough to stay clear of the image.
        m = margin.rng
        for centre, room in ((-ml / 2, ml), (w + mr / 2, mr)):
            if room >= 120:
                scale = min(0.85, (room - 20) / 180)
                body.append(cloud(centre, m.uniform(cloud_top, cloud_bottom), scale))
    top = horizon - stands_h - wall_h
    # Roof edge of the stands.
    body.append(rect(-10 - ml, top - 22, w + 20 + ml + mr, 26, shade(STANDS, 0.7), stroke=None))
    body.append(rect(-10 - ml, top - 22, w + 20 + ml + mr, 8, "#FFFFFF", stroke=None, extra='opacity="0.35"'))
    body.append(crowd(0, w, top, horizon - wall_h, rng, margin=margin))
    # A light haze over the far stands keeps the players in front readable.
    body.append(rect(-10 - ml, top - 22, w + 20 + ml + mr, horizon - wall_h - top + 22, SKY_HORIZON, stroke=None,
                     extra='opacity="0.28"'))
    body.append(wall(-40, w + 40, horizon - wall_h, wall_h, rng, margin=margin))
    body.append(grass(0, w, horizon, h, margin=margin))
    return d, "\n".join(body)


def bleed_svg(w, h, body, defs, left, top, right, bottom):
    """An image of w x h drawn with art around it: the file is (left + w + right) x (top + h +
    bottom) and the image is its rectangle at (left, top)."""
    return svg(left + w + right, top + h + bottom,
               '<g transform="translate(%d,%d)">%s</g>' % (left, top, body), defs)


# ------------------------------------------------------------ figure rig ----

class Rig:
    """Feet-relative drawing: x right, y up from the feet at (ox, oy)."""

    def __init__(self, ox, oy, mirror=False):
        self.ox, self.oy, self.m = ox, oy, -1 if mirror else 1

    def p(self, x, y):
        return (self.ox + self.m * x, self.oy - y)

    def pl(self, points):
        return [self.p(x, y) for x, y in points]


def polar(x, y, length, angle_deg):
    """Point `length` away from (x, y) at angle (0 = right, 90 = up)."""
    a = math.radians(angle_deg)
    return (x + length * math.cos(a), y + length * math.sin(a))
