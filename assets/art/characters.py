"""Animation frames of the figures: the side-view archer, the runner (run and
fall), the bow in the runner's hand, the walking man with the apple, the
team-event archer seen from above and the celebrating champion.

Every function returns a complete SVG document. Within one sheet all frames
have the same size, and the feet (the sprite's anchor, bottom middle of the
image) stay at the same spot in every frame.
"""

import math

from artlib import (BOOTS, HAIR, HEADBAND, NAVY, SKIN, TROUSERS, TUNIC, TUNIC_SHADE, WOOD, WOOD_SHADE, Rig,
                    circle, ellipse, f, limb, line, path, polar, polyline, pts, shade, svg)

ARCHER_W, ARCHER_H = 260, 280
RUN_W, RUN_H = 400, 200
BOW_W, BOW_H = 140, 200
WALK_W, WALK_H = 160, 200
ABOVE_W, ABOVE_H = 160, 180
CELEB_W, CELEB_H = 220, 340


def _head(r, cx, cy, radius, facing=1, band=True, hair=HAIR, smile=True):
    """Side-view head facing right (or left with facing=-1)."""
    x, y = r.p(cx, cy)
    m = r.m * facing
    out = [circle(x, y, radius, SKIN)]
    # Hair over the back and top of the head.
    a0, a1 = math.radians(200 if m > 0 else -20), math.radians(20 if m > 0 else 160)
    hx0, hy0 = x + radius * math.cos(a0), y - radius * math.sin(a0)
    hx1, hy1 = x + radius * math.cos(a1), y - radius * math.sin(a1)
    sweep = 1 if m > 0 else 0
    out.append(path("M%s,%s A%s,%s 0 0 %d %s,%s Q%s,%s %s,%s Z" % (
        f(hx0), f(hy0), f(radius), f(radius), sweep, f(hx1), f(hy1), f(x - m * radius * 0.1),
        f(y - radius * 0.35), f(hx0), f(hy0)), hair, sw=5))
    if band:
        out.append(path("M%s,%s Q%s,%s %s,%s" % (f(x - radius * 0.98), f(y - radius * 0.28), f(x),
                                                 f(y - radius * 0.48), f(x + radius * 0.98), f(y - radius * 0.28)),
                        "none", stroke=HEADBAND, sw=radius * 0.26))
        tx = x - m * radius * 0.95
        out.append(path("M%s,%s q%s,%s %s,%s M%s,%s q%s,%s %s,%s" % (
            f(tx), f(y - radius * 0.3), f(-m * 12), f(-4), f(-m * 26), f(6),
            f(tx), f(y - radius * 0.25), f(-m * 10), f(6), f(-m * 22), f(18)), "none", stroke=HEADBAND, sw=7))
    # Eye, cheek and smile on the facing side.
    out.append(circle(x + m * radius * 0.45, y - radius * 0.02, radius * 0.1, NAVY, stroke=None))
    out.append(circle(x + m * radius * 0.38, y + radius * 0.32, radius * 0.13, "#F29B86", stroke=None,
                      extra='opacity="0.7"'))
    if smile:
        out.append(path("M%s,%s q%s,%s %s,%s" % (f(x + m * radius * 0.42), f(y + radius * 0.42), f(m * radius * 0.2),
                                                f(radius * 0.12), f(m * radius * 0.42), f(-radius * 0.1)),
                        "none", sw=4))
    return "".join(out)


def _boot(r, x, y, facing=1):
    bx, by = r.p(x + 7 * facing, y + 5)
    return ellipse(bx, by, 15, 8, BOOTS, sw=5)


def _torso(r, hip_y, shoulder_y, half_hip, half_sh, colour=TUNIC, lean=0.0):
    top_l = r.p(-half_sh + lean, shoulder_y)
    top_r = r.p(half_sh + lean, shoulder_y)
    bot_r = r.p(half_hip, hip_y - 12)
    bot_l = r.p(-half_hip, hip_y - 12)
    d = "M%s,%s L%s,%s Q%s,%s %s,%s L%s,%s Q%s,%s %s,%s Z" % (
        f(top_l[0]), f(top_l[1] + 8), f(top_l[0] + 8 * r.m), f(top_l[1]), f(top_r[0]), f(top_r[1]), f(top_r[0]),
        f(top_r[1] + 10), f(bot_r[0]), f(bot_r[1]), f((bot_r[0] + bot_l[0]) / 2), f(bot_r[1] + 6), f(bot_l[0]),
        f(bot_l[1]))
    belt_y = r.p(0, hip_y + 2)[1]
    out = [path(d, colour)]
    out.append(line(r.p(-half_hip + 3, 0)[0], belt_y, r.p(half_hip - 3, 0)[0], belt_y, WOOD_SHADE, 8))
    return "".join(out)


# ------------------------------------------------------- side-view archer ---

_ARCHER_POSES = {
    # nock x (None: string released), draw-hand point, bow tilt, bow-arm drop, motion lines
    1: dict(nock=-10, hand=(-10, 161), tilt=0, drop=0),
    2: dict(nock=-14, hand=(-14, 161), tilt=0, drop=0),
    3: dict(nock=-18, hand=(-18, 162), tilt=-1, drop=0),
    4: dict(nock=-23, hand=(-23, 162), tilt=-1, drop=0),
    5: dict(nock=None, hand=(-44, 178), tilt=4, drop=1, lines=True),
    6: dict(nock=None, hand=(-58, 186), tilt=8, drop=4),
    7: dict(nock=None, hand=(-46, 168), tilt=3, drop=2),
}

GRIP = (76, 156)


def _bow_side(r, grip, tilt, nock, height=124, depth=20, string_rest=-8):
    """Bow held at `grip`, limbs up and down, bulging forward (right);
    `nock` is the x of the drawn string (None = string at rest)."""
    gx, gy = grip
    half = height / 2
    tx = gx + string_rest
    t0, t1 = r.p(tx, gy + half), r.p(tx, gy - half)
    # A quadratic through grip + depth at its middle: control at twice that offset.
    ctrl = r.p(2 * (gx + depth) - tx, gy)
    cx, cy = r.p(gx, gy)
    bow = "M%s,%s Q%s,%s %s,%s" % (f(t0[0]), f(t0[1]), f(ctrl[0]), f(ctrl[1]), f(t1[0]), f(t1[1]))
    string = [t0, t1] if nock is None else [t0, r.p(nock, gy + 4), t1]
    out = ['<g transform="rotate(%s %s %s)">' % (f(tilt * r.m), f(cx), f(cy))]
    out.append(polyline(string, NAVY, 3))
    out.append(path(bow, "none", stroke=NAVY, sw=18))
    out.append(path(bow, "none", stroke=WOOD, sw=9))
    out.append(path(bow, "none", stroke=shade(WOOD, 1.35), sw=3, extra='opacity="0.7"'))
    for t in (t0, t1):
        out.append(circle(t[0], t[1], 5, WOOD_SHADE, sw=3))
    out.append('</g>')
    return "".join(out)


def archer_frame(n):
    pose = _ARCHER_POSES[n]
    r = Rig(ARCHER_W / 2, ARCHER_H - 4)
    out = []
    # Quiver on the back, behind everything.
    q0, q1 = r.p(-30, 100), r.p(-46, 178)
    for i, dx in enumerate((-6, 2, 10)):
        a0 = r.p(-46 + dx * 0.4 + 4, 166)
        a1 = r.p(-58 + dx, 204)
        out.append(line(a0[0], a0[1], a1[0], a1[1], WOOD_SHADE, 4))
        out.append(path("M%s,%s l-7,-14 l7,5 l7,-5 Z" % (f(a1[0]), f(a1[1] + 4)),
                        ["#E63946", "#FFD23F", "#FFFFFF"][i], sw=3))
    out.append(path("M%s,%s L%s,%s" % (f(q0[0]), f(q0[1]), f(q1[0]), f(q1[1])), "none", stroke=NAVY, sw=30))
    out.append(path("M%s,%s L%s,%s" % (f(q0[0]), f(q0[1]), f(q1[0]), f(q1[1])), "none", stroke=WOOD, sw=18))
    # Legs and boots.
    out.append(limb(r.pl([(-6, 90), (-16, 48), (-24, 8)]), TROUSERS, 22))
    out.append(_boot(r, -24, 2))
    out.append(limb(r.pl([(6, 90), (16, 48), (22, 8)]), shade(TROUSERS, 1.15), 22))
    out.append(_boot(r, 22, 2))
    out.append(_torso(r, 96, 170, 30, 26))
    # Drawing arm (behind the head line, in front of the body).
    hx, hy = pose["hand"]
    elbow = (-50, 168) if pose["nock"] is not None else (hx * 0.5 - 20, (hy + 165) / 2 - 4)
    out.append(_head(r, 6, 191, 32))
    out.append(limb(r.pl([(-6, 162), elbow, (hx, hy)]), TUNIC_SHADE, 16))
    # Bow arm, bow and the two hands.
    drop = pose["drop"]
    grip = (GRIP[0], GRIP[1] - drop)
    out.append(_bow_side(r, grip, pose["tilt"], pose["nock"]))
    out.append(limb(r.pl([(12, 162), (grip[0] - 4, grip[1] + 2)]), SKIN, 16))
    out.append(limb(r.pl([(12, 162), (34, 161)]), TUNIC, 18))
    gx, gy = r.p(*grip)
    out.append(circle(gx, gy, 11, SKIN, sw=5))
    hpx, hpy = r.p(hx, hy)
    out.append(circle(hpx, hpy, 10, SKIN, sw=5))
    if pose.get("lines"):
        for i, dy in enumerate((-30, 0, 30)):
            a = r.p(grip[0] + 12, grip[1] + dy)
            out.append(line(a[0] + 6, a[1], a[0] + 22, a[1], "#FFFFFF", 5, extra='opacity="0.9"'))
    return svg(ARCHER_W, ARCHER_H, "\n".join(out))


# ------------------------------------------------------------- runner --------

def _run_pose(phase):
    """Leg and arm angles for one phase of the run cycle (radians)."""
    legs = []
    for shift in (0.0, math.pi):
        psi = phase + shift
        thigh = math.radians(-90 + 38 * math.sin(psi))  # -90 points straight down
        knee = math.radians(12 + 62 * (0.5 - 0.5 * math.cos(psi - 1.1)))
        legs.append((thigh, knee, psi))
    return legs


def _leg_points(hip, thigh, knee, l1=36, l2=34):
    kx, ky = hip[0] + l1 * math.cos(thigh), hip[1] + l1 * math.sin(thigh)
    shin = thigh - knee
    fx, fy = kx + l2 * math.cos(shin), ky + l2 * math.sin(shin)
    return [(hip[0], hip[1]), (kx, ky), (fx, fy)]


def runner_body(r, phase, lean=8, arm_forward=True):
    """The runner at one phase: returns SVG markup. Feet on y = 0."""
    legs = _run_pose(phase)
    # Lift the body so the lower foot touches the ground.
    hip0 = (0, 0)
    lows = [min(p[1] for p in _leg_points(hip0, t, k)) for t, k, _ in legs]
    hip_y = -min(lows) + 2
    out = []
    back, front = sorted(legs, key=lambda leg: math.sin(leg[2]))
    for idx, (t, k, _) in enumerate((back, front)):
        pl = _leg_points((0, hip_y), t, k)
        colour = TROUSERS if idx == 0 else shade(TROUSERS, 1.15)
        out.append(limb(r.pl(pl), colour, 18))
        out.append(_boot(r, pl[-1][0], pl[-1][1] - 4))
    sh_y = hip_y + 50
    # Back arm swings against the front leg.
    sw = math.sin(front[2])
    elbow = polar(lean * 0.5 - 4, sh_y - 2, 26, -90 - 45 * sw)
    hand = polar(elbow[0], elbow[1], 24, -90 - 45 * sw + 80)
    out.append(limb(r.pl([(lean * 0.5 - 4, sh_y - 2), elbow, hand]), TUNIC_SHADE, 13))
    out.append(_torso(r, hip_y + 4, sh_y, 22, 20, lean=lean))
    out.append(_head(r, lean + 6, sh_y + 30, 28))
    if arm_forward:
        # Bow arm reaches the bow grip, which the game places beside the runner.
        out.append(limb(r.pl([(lean + 4, sh_y - 2), (78, 109)]), SKIN, 12))
        out.append(limb(r.pl([(lean + 4, sh_y - 2), (lean + 20, sh_y - 4)]), TUNIC, 14))
        gx, gy = r.p(80, 109)
        out.append(circle(gx, gy, 8, SKIN, sw=4))
    return "".join(out)


def runno_frame(n):
    r = Rig(RUN_W / 2, RUN_H - 4)
    phase = 2 * math.pi * (n - 1) / 9
    return svg(RUN_W, RUN_H, runner_body(r, phase))


_FALL = {1: 22, 2: 48, 3: 72, 4: 90, 5: 84, 6: 90}


def fall_frame(n):
    """Trips forward over the obstacle and lands flat; the feet anchor stays."""
    angle = _FALL[n]
    r = Rig(RUN_W / 2, RUN_H - 4)
    pivot = r.p(28, 0)
    phase = 2 * math.pi * 0.2
    body = runner_body(r, phase, lean=4, arm_forward=False)
    # Arms thrown forward to break the fall.
    arms = limb(r.pl([(10, 116), (50, 130), (78, 128)]), SKIN, 12)
    # He slides back a little as he goes down, so he lands inside the frame;
    # at the bounce (frame 5) he is lifted off the ground.
    slide = -70 * angle / 90
    lift = 24 * angle / 90 + (10 if n == 5 else 0)
    out = ['<g transform="translate(%s,%s) rotate(%s %s %s)">%s%s</g>' % (
        f(slide), f(-lift), f(angle), f(pivot[0]), f(pivot[1]), arms, body)]
    if n >= 5:
        cx, cy = r.p(100, 60 if n == 5 else 50)
        for i in range(3):
            a = math.radians(120 * i + (0 if n == 5 else 40))
            sx, sy = cx + 34 * math.cos(a), cy + 12 * math.sin(a)
            out.append(path(_star(sx, sy, 10, 4.5), "#FFD23F", sw=3))
    elif n >= 3:
        for dx in (-40, 0, 40):
            x, y = r.p(100 + dx, 6)
            out.append(circle(x, y, 7 + abs(dx) * 0.05, "#C8A27A", stroke=None, extra='opacity="0.8"'))
    return svg(RUN_W, RUN_H, "\n".join(out))


def _star(cx, cy, ro, ri, points=5):
    d = []
    for i in range(points * 2):
        rr = ro if i % 2 == 0 else ri
        a = -math.pi / 2 + i * math.pi / points
        d.append("%s%s,%s" % ("M" if i == 0 else "L", f(cx + rr * math.cos(a)), f(cy + rr * math.sin(a))))
    return "".join(d) + "Z"


# --------------------------------------------------------------- bow ---------

_BOW_STRING = {1: 0, 2: None, 3: 30, 4: 19, 5: 11, 6: 0}


def bow_frame(n):
    """The runner's bow; the image centre is where the game places it. The
    drawn string (nock) is 15 px above the centre, where the ready arrow's tail
    lies; the grip is 44 px ahead."""
    cx, cy = BOW_W / 2, BOW_H / 2
    nock = (cx, cy - 15)
    tips = [(cx + 24, cy - 15 - 76), (cx + 24, cy - 15 + 76)]
    grip = (cx + 44, cy - 15)
    ctrl = (2 * grip[0] - tips[0][0], grip[1])  # the curve passes through the grip
    s = _BOW_STRING[n]
    out = []
    if s is None:
        out.append(polyline(tips, NAVY, 3))
    else:
        mid = (cx + s, nock[1])
        out.append(polyline([tips[0], mid, tips[1]], NAVY, 3))
    if n == 2:
        for dy in (-40, 0, 40):
            out.append(line(cx + 2, nock[1] + dy, cx + 14, nock[1] + dy, "#FFFFFF", 4))
    d = "M%s,%s Q%s,%s %s,%s" % (f(tips[0][0]), f(tips[0][1]), f(ctrl[0]), f(ctrl[1]), f(tips[1][0]),
                                  f(tips[1][1]))
    out.append(path(d, "none", stroke=NAVY, sw=18))
    out.append(path(d, "none", stroke=WOOD, sw=9))
    out.append(path(d, "none", stroke=shade(WOOD, 1.35), sw=3, extra='opacity="0.7"'))
    for t in tips:
        out.append(circle(t[0], t[1], 5, WOOD_SHADE, sw=3))
    out.append(rect_grip(grip))
    return svg(BOW_W, BOW_H, "\n".join(out))


def rect_grip(grip):
    return ('<rect x="%s" y="%s" width="12" height="26" rx="4" fill="%s" stroke="%s" stroke-width="4"/>'
            % (f(grip[0] - 6), f(grip[1] - 13), WOOD_SHADE, NAVY))


# ---------------------------------------------------------- walking man ------

MAN_AXIS = -30  # the man's body stands 30 px behind the image centre
MAN_SHIRT = "#457B9D"
MAN_TROUSERS = "#8B4513"


# The man walks at 32 points a second (his walk takes |distance| / 32 whole seconds) with four
# frames of 0.1 s: 3.2 points = 6.4 px of the art a frame. A foot on the ground moves back exactly
# that much from frame to frame, so it stays put on the path while he goes on; a whole cycle
# carries him one stride, 25.6 px. Feet x (px ahead of his body axis) for frames 1..4, None while
# the foot swings forward; the other foot is two frames behind.
WALK_STEP = 6.4
_WALK_FEET = [WALK_STEP, 0.0, -WALK_STEP, None]


def _walk_foot(n, leg):
    """(x, lift) of one foot in walking frame n (1..4); leg 0 leads, leg 1 is two frames behind."""
    x = _WALK_FEET[(n - 1 + 2 * leg) % 4]
    return (0.0, 9.0) if x is None else (x, 0.0)


def _leg(hip, foot, thigh, shin):
    """Knee of a two-part leg from hip to foot, bending forward (+x)."""
    dx, dy = foot[0] - hip[0], foot[1] - hip[1]
    dist = min(math.hypot(dx, dy), thigh + shin - 0.01)
    a = math.atan2(dy, dx)
    bend = math.acos(max(-1.0, min(1.0, (thigh ** 2 + dist ** 2 - shin ** 2) / (2 * thigh * dist))))
    return (hip[0] + thigh * math.cos(a + bend), hip[1] + thigh * math.sin(a + bend))


def walkman_frame(n):
    """Facing right; the game mirrors him to face the archer. His head top is
    185 px above the feet, 30 px behind the image centre, where the apple sits;
    a big head, a third of his height, like the archer's."""
    r = Rig(WALK_W / 2 + MAN_AXIS, WALK_H - 4)
    head_r = 32
    if n == 0:
        feet = [(5.0, 0.0), (-5.0, 0.0)]
        bob = 0.0
    else:
        feet = [_walk_foot(n, 0), _walk_foot(n, 1)]
        bob = -2.0 if n in (1, 3) else 0.0  # lower while both feet are down
    hip = 66 + bob
    sh = 118 + bob
    out = []
    # The far leg first (darker), then the near one.
    for i in (1, 0):
        fx, lift = feet[i]
        knee = _leg((0, hip), (fx, lift + 6), 34, 30)
        pl = [(0, hip), knee, (fx, lift + 6)]
        out.append(limb(r.pl(pl), MAN_TROUSERS if i == 0 else shade(MAN_TROUSERS, 0.82), 20))
        out.append(_boot(r, fx, lift - 2))
    swing = 0.0 if n == 0 else 16.0 * (feet[1][0] if feet[1][1] == 0 else -WALK_STEP) / WALK_STEP
    back_hand = polar(0, sh, 46, -90 - swing if n else -90 + 10)
    out.append(limb(r.pl([(-2, sh), back_hand]), shade(MAN_SHIRT, 0.8), 14))
    out.append(_torso(r, hip + 4, sh + 2, 22, 21, colour=MAN_SHIRT))
    c = r.p(8, sh - 4)  # collar
    out.append(path("M%s,%s l%s,12 l%s,-12" % (f(c[0] - 9 * r.m), f(c[1]), f(9 * r.m), f(9 * r.m)),
                    "#FFFFFF", sw=4))
    out.append(_head(r, 0, 185 - head_r + bob, head_r, band=False, hair="#3B2A1A"))
    mx, my = r.p(18, 185 - head_r - 10 + bob)  # moustache
    out.append(path("M%s,%s q6,6 12,0 q6,6 12,0" % (f(mx - 12), f(my)), "#3B2A1A", sw=3))
    front_hand = polar(0, sh, 46, -90 + swing if n else -90 - 10)
    out.append(limb(r.pl([(2, sh), front_hand]), MAN_SHIRT, 14))
    hx, hy = r.p(*front_hand)
    out.append(circle(hx, hy, 8, SKIN, sw=4))
    return svg(WALK_W, WALK_H, "\n".join(out))


# -------------------------------------------------- archer seen from above ---

_ABOVE = {
    1: dict(nock=60, hand=(5, 58)),
    2: dict(nock=None, hand=(22, 34), lines=True),
    3: dict(nock=124, hand=(20, 40)),
    4: dict(nock=108, hand=(12, 50)),
    5: dict(nock=70, hand=(6, 66)),
}


def above_frame(n):
    """Team-event archer from above, shooting up the screen. The arrow's tip
    is 150 px above the image bottom and its tail (the nock) 60 px above it."""
    pose = _ABOVE[n]
    r = Rig(ABOVE_W / 2, ABOVE_H)
    out = []
    # Shadow on the grass.
    sx, sy = r.p(6, 48)
    out.append(ellipse(sx, sy, 52, 22, "#000000", stroke=None, extra='opacity="0.15"'))
    # Bow limbs left and right, bulging forward.
    tips = [(-60, 110), (60, 110)]
    t0, t1 = r.p(*tips[0]), r.p(*tips[1])
    ctrl = r.p(0, 146)
    d = "M%s,%s Q%s,%s %s,%s" % (f(t0[0]), f(t0[1]), f(ctrl[0]), f(ctrl[1]), f(t1[0]), f(t1[1]))
    nock = pose["nock"]
    if nock is None:
        out.append(polyline([t0, t1], NAVY, 3))
    else:
        out.append(polyline([t0, r.p(0, nock), t1], NAVY, 3))
    if pose.get("lines"):
        for dx in (-30, 0, 30):
            a = r.p(dx, 100)
            out.append(line(a[0], a[1], a[0], a[1] + 12, "#FFFFFF", 4))
    out.append(path(d, "none", stroke=NAVY, sw=18))
    out.append(path(d, "none", stroke=WOOD, sw=9))
    out.append(path(d, "none", stroke=shade(WOOD, 1.35), sw=3, extra='opacity="0.7"'))
    # Shoulders and arms.
    out.append(limb(r.pl([(-36, 66), (-14, 104), (0, 126)]), SKIN, 14))
    out.append(limb(r.pl([(-38, 64), (-28, 80)]), TUNIC, 18))
    sx, sy = r.p(0, 62)
    out.append(ellipse(sx, sy, 46, 21, TUNIC))
    out.append(ellipse(sx, sy + 4, 34, 10, TUNIC_SHADE, stroke=None, extra='opacity="0.6"'))
    hx, hy = pose["hand"]
    out.append(limb(r.pl([(36, 64), (30, 40 if nock is None else 48), (hx, hy)]), TUNIC_SHADE, 14))
    # Head from above: hair with the red band round it.
    x, y = r.p(2, 64)
    out.append(circle(x, y, 24, HAIR))
    out.append(circle(x, y, 24, "none", stroke=HEADBAND, sw=6))
    out.append(circle(x, y, 27, "none", stroke=NAVY, sw=3))
    out.append(ellipse(x - 6, y - 8, 9, 6, shade(HAIR, 1.3), stroke=None, extra='opacity="0.7"'))
    gx, gy = r.p(0, 128)
    out.append(circle(gx, gy, 10, SKIN, sw=5))
    hpx, hpy = r.p(hx, hy)
    out.append(circle(hpx, hpy, 9, SKIN, sw=5))
    return svg(ABOVE_W, ABOVE_H, "\n".join(out))


# ------------------------------------------------------ celebrating champion -

_CELEB = {
    # lift of the body, left and right arm angle (deg from up, outwards), knee bend
    1: dict(lift=0, arms=(25, 25), knee=0, bow="left"),
    2: dict(lift=26, arms=(10, 10), knee=22, bow="left"),
    3: dict(lift=0, arms=(40, 70), knee=0, bow="left", wave=True),
    4: dict(lift=14, arms=(18, 30), knee=12, bow="left"),
}


def celebrate_frame(n):
    pose = _CELEB[n]
    r = Rig(CELEB_W / 2, CELEB_H - 4)
    lift = pose["lift"]
    out = []
    out.append(ellipse(CELEB_W / 2, CELEB_H - 6, 40 - lift * 0.4, 7, "#000000", stroke=None,
                       extra='opacity="0.18"'))
    hip = 92 + lift
    k = pose["knee"]
    for side in (-1, 1):
        knee = (side * (16 + k * 0.6), 48 + lift + k * 0.4)
        foot = (side * 18, 6 + lift + k * 0.8)
        out.append(limb(r.pl([(side * 10, hip), knee, foot]), TROUSERS, 22))
        fx, fy = r.p(foot[0], foot[1] - 2)
        out.append(ellipse(fx + side * 6, fy, 16, 8, BOOTS, sw=5))
    sh = hip + 76
    # Arms raised.
    hands = []
    for side, ang in zip((-1, 1), pose["arms"]):
        a = 90 - side * ang
        if pose.get("wave") and side == 1:
            elbow = polar(side * 26, sh, 34, 10)
            hand = polar(elbow[0], elbow[1], 32, 75)
        else:
            elbow = polar(side * 26, sh, 36, a)
            hand = polar(elbow[0], elbow[1], 34, 90 - side * ang * 0.5)
        hands.append(hand)
        out.append(limb(r.pl([(side * 26, sh), elbow, hand]), SKIN, 15))
    out.append(_torso(r, hip + 4, sh + 4, 32, 30))
    # Front-view head.
    x, y = r.p(0, sh + 44)
    out.append(circle(x, y, 40, SKIN))
    out.append(path("M%s,%s A40,40 0 0 1 %s,%s Q%s,%s %s,%s Z" % (f(x - 40), f(y - 2), f(x + 40), f(y - 2), f(x),
                                                                 f(y - 24), f(x - 40), f(y - 2)), HAIR, sw=5))
    out.append(path("M%s,%s Q%s,%s %s,%s" % (f(x - 39), f(y - 12), f(x), f(y - 30), f(x + 39), f(y - 12)), "none",
                    stroke=HEADBAND, sw=10))
    for ex in (-14, 14):
        out.append(path("M%s,%s q6,-8 12,0" % (f(x + ex - 6), f(y + 4)), "none", sw=4))
    out.append(path("M%s,%s Q%s,%s %s,%s Z" % (f(x - 16), f(y + 14), f(x), f(y + 36), f(x + 16), f(y + 14)),
                    "#C0392B", sw=4))
    for cx_ in (-24, 24):
        out.append(circle(x + cx_, y + 14, 6, "#F29B86", stroke=None, extra='opacity="0.7"'))
    # The bow in the raised left hand, gripped near its upper tip so that it hangs down beside the
    # arm: the ceremony's CONTINUE button stands just above the figure's hands.
    hx, hy = r.p(*hands[0])
    top, bottom = hy - 12, hy + 108
    out.append(path("M%s,%s q-40,-60 0,-120" % (f(hx + 10), f(bottom)), "none", stroke=NAVY, sw=16))
    out.append(path("M%s,%s q-40,-60 0,-120" % (f(hx + 10), f(bottom)), "none", stroke=WOOD, sw=8))
    out.append(line(hx + 10, bottom, hx + 10, top, NAVY, 3))
    for hand in hands:
        px, py = r.p(*hand)
        out.append(circle(px, py, 11, SKIN, sw=5))
    if n in (2, 4):
        for dx, dy in ((-80, 40), (76, 70), (-60, 150), (70, 170)):
            cx_, cy_ = r.p(dx, dy + lift)
            out.append(path(_star(cx_, cy_, 9, 4), "#FFD23F", sw=3))
    # Drawn at 4/5 about the feet: with its arms up and in mid-jump the figure on the top step stays
    # below the ceremony's CONTINUE button (the figure's place and the frame's size are fixed).
    fx, fy = CELEB_W / 2, CELEB_H - 4
    body = '<g transform="translate(%s,%s) scale(0.8) translate(%s,%s)">%s</g>' % (
        f(fx), f(fy), f(-fx), f(-fy), "\n".join(out))
    return svg(CELEB_W, CELEB_H, body)


# ---------------------------------------------------------- bursts ---------

BURST = 200  # px, shown at s/2: 50 points, about the size of a balloon or a team target


def _shreds(rng_seed, count, radius, size, spin):
    """Small pieces flying out from the centre, `radius` px out, each `size` px."""
    c = BURST / 2
    out = []
    for i in range(count):
        a = 2 * math.pi * (i + 0.5 * (rng_seed % 2)) / count + 0.35 * math.sin(i * 2.7 + rng_seed)
        r = radius * (0.85 + 0.15 * math.sin(i * 1.9 + rng_seed))
        x, y = c + r * math.cos(a), c + r * math.sin(a)
        out.append(path("M%s,%s l%s,%s l%s,%s l%s,%s Z" % (
            f(x - size / 2), f(y), f(size * 0.6), f(-size * 0.5), f(size * 0.55), f(size * 0.9),
            f(-size * 0.7), f(size * 0.1)), "#FFFFFF", sw=4,
            extra='transform="rotate(%s %s %s)"' % (f(math.degrees(a) + spin * i), f(x), f(y))))
    return out


def pop_frame(n):
    """A balloon bursting in four frames: a flash, then its rubber shreds flying out and
    shrinking. Drawn white with the navy outline: the game tints it with the balloon's colour."""
    c = BURST / 2
    out = []
    if n == 1:
        out.append(path(_star(c, c, 62, 30, points=8), "#FFFFFF", sw=5))
        out += _shreds(1, 6, 40, 20, 30)
    elif n == 2:
        out.append(path(_star(c, c, 48, 30, points=8), "#FFFFFF", sw=4, extra='opacity="0.6"'))
        out += _shreds(2, 8, 62, 18, 40)
    elif n == 3:
        out += _shreds(3, 8, 80, 14, 55)
    else:
        out += _shreds(4, 7, 92, 9, 70)
    return svg(BURST, BURST, "\n".join(out))


def hit_frame(n):
    """An arrow striking a team target in four frames: a gold flash, then wooden splinters flying
    out and fading."""
    c = BURST / 2
    out = []
    if n == 1:
        out.append(path(_star(c, c, 70, 34, points=10), "#FFD23F", sw=5))
        out.append(circle(c, c, 22, "#FFFFFF", stroke=None))
    elif n == 2:
        out.append(path(_star(c, c, 58, 38, points=10), "#FFE08A", sw=4, extra='opacity="0.7"'))
        out += ['<g>%s</g>' % p_.replace('"#FFFFFF"', '"%s"' % WOOD) for p_ in _shreds(5, 7, 64, 18, 25)]
    elif n == 3:
        out += ['<g>%s</g>' % p_.replace('"#FFFFFF"', '"%s"' % WOOD) for p_ in _shreds(6, 8, 82, 15, 45)]
    else:
        out += ['<g opacity="0.7">%s</g>' % p_.replace('"#FFFFFF"', '"%s"' % WOOD)
                for p_ in _shreds(7, 7, 94, 10, 60)]
    return svg(BURST, BURST, "\n".join(out))


SHEETS = {
    # sheet name: (frame name pattern, frame numbers, frame function)
    "archer": ("archer%d", range(1, 8), archer_frame),
    "runno": ("runno%d", range(1, 10), runno_frame),
    "fall": ("fall%d", range(1, 7), fall_frame),
    "bow": ("bow%d", range(1, 7), bow_frame),
    "walk": ("walkman%d", range(0, 5), walkman_frame),
    "above": ("above%d", range(1, 6), above_frame),
    "celebrate": ("celebrate%d", range(1, 5), celebrate_frame),
    "pop": ("pop%d", range(1, 5), pop_frame),
    "hit": ("hit%d", range(1, 5), hit_frame),
}
