"""The player's own controls, drawn by the engine in a top corner of the frame rather than
placed by the game: pause, sound on, sound off and share. Each is a small round-cornered blue
button with the darker bottom edge of every button and a white pictogram outlined in navy, so it
reads over sky, crowd or a black border alike.

CONTROL_IMAGES maps the file names the engine asks for to their drawing functions; make_art.py
builds them with the game's images.
"""

import math

from artlib import BTN_BLUE, NAVY, button, button_face_centre, f, path, poly, rect

# 88 px is 44 points at the game's scale: a thumb's width on a phone, and small beside the play.
CONTROL = 88
WHITE = "#FFFFFF"


def _outlined(d, width):
    """A white stroke over a navy one twice as wide: a pictogram line with its outline."""
    return path(d, "none", stroke=NAVY, sw=width + 8) + path(d, "none", stroke=WHITE, sw=width)


def pause_glyph(cx, cy):
    return "".join(rect(cx + dx - 6, cy - 18, 12, 36, WHITE, rx=3, sw=4) for dx in (-10, 10))


def speaker(cx, cy):
    x = cx - 16
    return poly([(x - 12, cy - 8), (x - 2, cy - 8), (x + 12, cy - 20), (x + 12, cy + 20), (x - 2, cy + 8),
                  (x - 12, cy + 8)], WHITE, sw=4)


def sound_glyph(cx, cy):
    """Two sound waves: arcs round a point in the speaker's mouth, 50 degrees either side."""
    ox = cx - 6
    waves = ""
    for r in (13, 24):
        dx, dy = r * math.cos(math.radians(50)), r * math.sin(math.radians(50))
        waves += _outlined("M%s,%s A%s,%s 0 0 1 %s,%s" % (f(ox + dx), f(cy - dy), f(r), f(r), f(ox + dx),
                                                        f(cy + dy)), 5)
    return speaker(cx, cy) + waves


def sound_off_glyph(cx, cy):
    x, s = cx + 13, 8
    cross = _outlined("M%s,%s L%s,%s M%s,%s L%s,%s" % (f(x - s), f(cy - s), f(x + s), f(cy + s), f(x + s),
                                                       f(cy - s), f(x - s), f(cy + s)), 5)
    return speaker(cx, cy) + cross


def share_glyph(cx, cy):
    """An arrow rising out of an open tray: the usual sign for sending something on."""
    tray = _outlined("M%s,%s L%s,%s L%s,%s L%s,%s" % (f(cx - 16), f(cy - 2), f(cx - 16), f(cy + 18),
                                                      f(cx + 16), f(cy + 18), f(cx + 16), f(cy - 2)), 5)
    shaft = _outlined("M%s,%s L%s,%s" % (f(cx), f(cy + 6), f(cx), f(cy - 18)), 5)
    head = poly([(cx - 11, cy - 10), (cx, cy - 23), (cx + 11, cy - 10)], WHITE, sw=4)
    return tray + shaft + head


def control(glyph, pressed=False):
    return button(CONTROL, CONTROL, BTN_BLUE, pressed, glyph(CONTROL / 2, button_face_centre(CONTROL)))


CONTROL_IMAGES = {
    "ctl-pause.png": lambda: control(pause_glyph),
    "ctl-sound.png": lambda: control(sound_glyph),
    "ctl-soundoff.png": lambda: control(sound_off_glyph),
    "ctl-share.png": lambda: control(share_glyph),
}
