#!/usr/bin/env python3
"""Our small synthesiser: makes each sound effect of the game from a recipe.

    synth.py NAME OUT.wav     write one effect (NAME without .wav)
    synth.py --list           print the names of all effects

Output: WAV, PCM 16-bit, mono, 22.05 kHz (the web build downloads half the
bytes; these effects hold 24 dB or more less above 11 kHz than in all), except
the few in FULL_BAND, which keep 44.1 kHz, and the long noise-like crowd
effects in ADPCM, stored IMA ADPCM 4-bit (a quarter of the bytes; the coding
error stays 25 dB or more under the signal, hidden in the noise); with peaks at
-1 dBFS and the first and last milliseconds faded so nothing clicks. Every
effect is brought into one loudness band (RMS near LOUDNESS dBFS) and ends
where it falls below -40 dB. Every recipe uses its own fixed random seed, so a
build always gives the same files.
Crowds, claps and cheers are layered, filtered noise bursts (many people),
not tones.
"""

import math
import random
import struct
import sys
import wave

RATE = 22050  # the rate the recipe being made runs at (see FULL_BAND)
# Effects with a real top octave, less than 20 dB under their level above 11 kHz (the pop's burst
# 3 dB, the claps' snap 18 dB, the boom's crack 16 dB): at 22.05 kHz they would sound duller.
FULL_BAND = {"pop": 44100, "clapping": 44100, "Explosion2": 44100}
# Long crowd noises stored IMA ADPCM; the claps stay PCM (the coding error would hiss over their
# clean 44.1 kHz snap).
ADPCM = {"cheer", "smallcrowd", "boo", "Explosion2"}
ADPCM_BLOCK = 512  # bytes a block: a 4-byte header, then 1016 codes; 1017 samples
PEAK = 10 ** (-1 / 20)  # -1 dBFS
LOUDNESS = -16.5        # dBFS RMS every effect is brought to, within LOUDNESS_SPAN
LOUDNESS_SPAN = 2.5
TAIL_FLOOR = 10 ** (-40 / 20)  # relative to the peak: below this an effect has ended


# ------------------------------------------------------------ primitives ---

def silence(seconds):
    return [0.0] * int(seconds * RATE)


def mix(dst, src, at=0.0, gain=1.0):
    """Adds src into dst starting at `at` seconds, growing dst as needed."""
    start = int(at * RATE)
    if len(dst) < start + len(src):
        dst.extend([0.0] * (start + len(src) - len(dst)))
    for i, v in enumerate(src):
        dst[start + i] += v * gain
    return dst


def noise(seconds, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(int(seconds * RATE))]


class Biquad:
    """RBJ cookbook filter (lowpass, highpass, bandpass)."""

    def __init__(self, kind, freq, q=0.707):
        w = 2 * math.pi * min(freq, RATE * 0.45) / RATE
        cw, sw = math.cos(w), math.sin(w)
        alpha = sw / (2 * q)
        if kind == "lp":
            b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        elif kind == "hp":
            b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        else:  # band pass, 0 dB peak
            b = [alpha, 0.0, -alpha]
        a0 = 1 + alpha
        self.b = [x / a0 for x in b]
        self.a = [-2 * cw / a0, (1 - alpha) / a0]
        self.z1 = self.z2 = 0.0

    def run(self, xs):
        b0, b1, b2 = self.b
        a1, a2 = self.a
        z1, z2 = self.z1, self.z2
        out = []
        for x in xs:
            y = b0 * x + z1
            z1 = b1 * x - a1 * y + z2
            z2 = b2 * x - a2 * y
            out.append(y)
        self.z1, self.z2 = z1, z2
        return out


def filt(xs, kind, freq, q=0.707, passes=1):
    for _ in range(passes):
        xs = Biquad(kind, freq, q).run(xs)
    return xs


def env_exp(xs, decay, attack=0.002):
    """Fast attack, exponential decay (`decay` = time to fall to 1/e)."""
    out = []
    na = max(1, int(attack * RATE))
    tail = max(1, int(0.005 * RATE))  # the last 5 ms fade out, so a layer never ends in a click
    n = len(xs)
    for i, x in enumerate(xs):
        t = i / RATE
        a = min(1.0, i / na, (n - 1 - i) / tail)
        out.append(x * a * math.exp(-t / decay))
    return out


def env_points(xs, points):
    """Piecewise-linear envelope through (time, gain) points."""
    out = []
    j = 0
    for i, x in enumerate(xs):
        t = i / RATE
        while j < len(points) - 2 and t > points[j + 1][0]:
            j += 1
        (t0, g0), (t1, g1) = points[j], points[j + 1]
        g = g0 if t1 <= t0 else g0 + (g1 - g0) * min(1.0, max(0.0, (t - t0) / (t1 - t0)))
        out.append(x * g)
    return out


def tone(seconds, freq_fn, harmonics=((1, 1.0),), phase=0.0):
    """Additive tone whose frequency follows freq_fn(t)."""
    out = []
    ph = phase
    for i in range(int(seconds * RATE)):
        t = i / RATE
        ph += 2 * math.pi * freq_fn(t) / RATE
        out.append(sum(a * math.sin(k * ph) for k, a in harmonics))
    return out


def saw(seconds, freq_fn, rng=None, jitter=0.0):
    out = []
    ph = 0.0
    for i in range(int(seconds * RATE)):
        t = i / RATE
        fr = freq_fn(t) * (1 + (rng.uniform(-jitter, jitter) if rng else 0))
        ph = (ph + fr / RATE) % 1.0
        out.append(2 * ph - 1)
    return out


def square(seconds, freq):
    return [1.0 if (i * freq / RATE) % 1.0 < 0.5 else -1.0 for i in range(int(seconds * RATE))]


# ------------------------------------------------------------ building blocks

def clap(rng, bright=1.0):
    """One hand clap: a few very close noise bursts through a band pass."""
    out = silence(0.06)
    for k in range(rng.randint(2, 3)):
        burst = env_exp(noise(0.05, rng), 0.006 + rng.uniform(0, 0.004), attack=0.0005)
        mix(out, burst, at=k * rng.uniform(0.003, 0.008))
    return filt(filt(out, "bp", rng.uniform(900, 1800) * bright, q=1.2), "hp", 500)


def clapping_crowd(seconds, people, rng, rate=(3.5, 5.5), swell=None):
    out = silence(seconds)
    claps = [clap(rng) for _ in range(24)]
    for _ in range(people):
        t = rng.uniform(0, 0.3)
        period = 1.0 / rng.uniform(*rate)
        gain = rng.uniform(0.4, 1.0)
        while t < seconds - 0.07:
            g = gain * (swell(t) if swell else 1.0)
            mix(out, rng.choice(claps), at=t, gain=g)
            t += period * rng.uniform(0.85, 1.15)
    return out[:int(seconds * RATE)]


def voices(seconds, people, rng, low=350, high=1600, q=5.0, shape=None):
    """Many voices shouting: each a band of noise at its own vowel formant,
    swelling and fading on its own schedule."""
    out = silence(seconds)
    n = int(seconds * RATE)
    base = noise(seconds, rng)
    for _ in range(people):
        f1 = rng.uniform(low, high)
        band = filt(base[rng.randint(0, 2000):] + base[:0], "bp", f1, q=q)
        band += [0.0] * (n - len(band))
        start = rng.uniform(0, seconds * 0.25)
        length = rng.uniform(seconds * 0.4, seconds * 0.9)
        pts = [(0, 0), (start, 0), (start + 0.15, 1), (start + length * 0.7, 0.8), (min(seconds, start + length), 0),
               (seconds, 0)]
        band = env_points(band, pts)
        mix(out, band, gain=rng.uniform(0.5, 1.0))
    if shape:
        out = env_points(out, shape)
    return out


def whistle(seconds, rng):
    f0 = rng.uniform(2200, 3000)
    w = tone(seconds, lambda t: f0 * (1 + 0.08 * math.sin(2 * math.pi * 6 * t) + 0.15 * min(1, t * 4)))
    return env_points(w, [(0, 0), (0.03, 1), (seconds * 0.7, 0.8), (seconds, 0)])


# ------------------------------------------------------------------ recipes

def press(rng, knock, ring, decay, release_at, release_gain):
    """A button going down and coming back up: two short knocks of a small wooden
    body (noise through a resonant band, over a soft low thump), no tone."""
    def knock_once(gain):
        hit = env_exp(filt(noise(0.03, rng), "bp", ring, q=3.0, passes=2), decay, attack=0.0002)
        thump = env_exp(filt(noise(0.03, rng), "lp", knock), decay * 1.6, attack=0.0004)
        return [gain * (a + 0.8 * b) for a, b in zip(hit, thump)]
    out = silence(release_at + 0.04)
    mix(out, knock_once(1.0))
    return mix(out, knock_once(release_gain), at=release_at)


def r_clicked(rng):
    """Crisp woody button click."""
    return press(rng, knock=700, ring=2400, decay=0.0035, release_at=0.032, release_gain=0.45)


def r_click(rng):
    """Softer, lower click (quit and back buttons)."""
    return press(rng, knock=420, ring=1300, decay=0.005, release_at=0.04, release_gain=0.35)


def r_gun(rng):
    """Starting pistol: a sharp crack and a short echo."""
    crack = env_exp(noise(0.5, rng), 0.035, attack=0.0003)
    crack = mix(filt(crack, "lp", 6000), env_exp(tone(0.3, lambda t: 120 - 100 * t), 0.05), gain=0.8)
    echo = filt(env_exp(noise(0.5, rng), 0.09), "lp", 1500)
    return mix(crack, echo, at=0.07, gain=0.25)


def r_bow(rng):
    """Bow: a low string twang with a whoosh of the arrow leaving."""
    twang = env_exp(tone(0.45, lambda t: 118 * (1 + 0.12 * math.exp(-t * 30)),
                         ((1, 1.0), (2, 0.55), (3, 0.35), (4, 0.2), (5, 0.12))), 0.09, attack=0.001)
    whoosh = filt(noise(0.32, rng), "bp", 1400, q=0.9)
    whoosh = env_points(whoosh, [(0, 0), (0.03, 0.3), (0.12, 1.0), (0.32, 0)])
    slap = env_exp(filt(noise(0.03, rng), "lp", 2500), 0.004)
    out = mix(silence(0.5), twang)
    mix(out, slap, gain=0.6)
    return mix(out, whoosh, at=0.02, gain=0.55)


def r_arrowfire(rng):
    """The arrow hits: a solid thunk."""
    thump = env_exp(tone(0.3, lambda t: 150 * math.exp(-t * 8) + 55, ((1, 1.0), (2, 0.25))), 0.06, attack=0.0008)
    knock = env_exp(filt(noise(0.06, rng), "bp", 900, q=1.2), 0.012, attack=0.0003)
    return mix(mix(silence(0.32), thump), knock, gain=0.9)


def r_pop(rng):
    """Balloon pop: a bright, very short burst."""
    burst = env_exp(filt(noise(0.12, rng), "hp", 1200), 0.012, attack=0.0002)
    snap = env_exp(tone(0.05, lambda t: 2400 - 20000 * t), 0.006)
    return mix(mix(silence(0.14), burst), snap, gain=0.4)


def r_clapping(rng):
    """A stand of people clapping, about 2.5 s."""
    s = 2.6
    return clapping_crowd(s, 28, rng, swell=lambda t: min(1.0, t * 3) * (1 - max(0.0, t - 1.9) / 0.7))


def r_smallcrowd(rng):
    """A small crowd cheering with some clapping."""
    s = 3.0
    shape = [(0, 0), (0.25, 1.0), (2.0, 0.85), (3.0, 0)]
    v = voices(s, 14, rng, shape=shape)
    c = clapping_crowd(s, 14, rng, swell=lambda t: 0.6 * min(1.0, t * 2) * max(0.0, 1 - t / 3.0))
    return mix(v, c, gain=0.7)


def r_cheer(rng):
    """A big stadium cheer with whistles and applause."""
    s = 3.6
    shape = [(0, 0), (0.35, 1.0), (2.4, 0.9), (3.6, 0)]
    out = voices(s, 30, rng, low=300, high=1900, q=4.0, shape=shape)
    mix(out, clapping_crowd(s, 26, rng, swell=lambda t: min(1.0, t * 2) * max(0.0, 1 - t / 3.6)), gain=0.8)
    for at in (0.4, 1.1, 1.9):
        mix(out, whistle(rng.uniform(0.35, 0.6), rng), at=at, gain=0.25)
    return out


def r_boo(rng):
    """Crowd booing: many low 'ooo' voices sliding down."""
    s = 1.8
    out = silence(s)
    for _ in range(16):
        f0 = rng.uniform(95, 170)
        drop = rng.uniform(0.15, 0.3)
        v = saw(s, lambda t, f0=f0, drop=drop: f0 * (1 - drop * t / s), rng, jitter=0.01)
        v = filt(v, "lp", rng.uniform(380, 520), q=2.0, passes=2)
        start = rng.uniform(0, 0.2)
        v = env_points(v, [(0, 0), (start, 0), (start + 0.2, 1), (s - 0.4, 0.8), (s, 0)])
        mix(out, v, gain=rng.uniform(0.5, 1.0))
    breath = filt(noise(s, rng), "lp", 700)
    return mix(out, env_points(breath, [(0, 0), (0.2, 0.3), (s - 0.3, 0.2), (s, 0)]), gain=0.5)


def r_no(rng):
    """Short wrong-move buzzer: two low, buzzing blips."""
    out = silence(0.38)
    for at in (0.0, 0.2):
        b = saw(0.16, lambda t: 150.0, rng, jitter=0.002)
        mix(b, saw(0.16, lambda t: 156.0, rng, jitter=0.002), gain=0.8)
        b = filt(b, "lp", 1400, q=1.2)
        mix(out, env_points(b, [(0, 0), (0.004, 1), (0.05, 0.7), (0.16, 0)]), at=at)
    return out


def r_scream(rng):
    """'Ouch!': a short yelp whose pitch jumps up and falls."""
    s = 0.55

    def pitch(t):
        return 420 + 520 * math.sin(math.pi * min(1.0, t / 0.16)) * math.exp(-t * 3) + 40 * math.sin(
            2 * math.pi * 9 * t)

    src = saw(s, pitch, rng, jitter=0.004)
    out = silence(s)
    for fr, q, g in ((800, 5, 1.0), (1250, 6, 0.7), (2800, 8, 0.35)):  # an "ow" vowel
        mix(out, filt(src, "bp", fr, q=q), gain=g)
    return env_points(out, [(0, 0), (0.02, 1), (0.1, 0.45), (0.25, 0.2), (s, 0)])


def r_splat(rng):
    """The runner crashes into the hurdle: thud and clatter."""
    thud = env_exp(tone(0.5, lambda t: 90 * math.exp(-t * 4) + 45), 0.1, attack=0.001)
    crunch = env_exp(filt(noise(0.4, rng), "lp", 1800), 0.07, attack=0.0005)
    out = mix(mix(silence(0.7), thud), crunch, gain=0.9)
    for k in range(4):
        knock = env_exp(filt(noise(0.08, rng), "bp", rng.uniform(600, 1400), q=4), 0.02)
        mix(out, knock, at=0.1 + k * rng.uniform(0.07, 0.12), gain=0.6 / (k + 1))
    return out


def r_success(rng):
    """Bright rising chime (C6, E6, G6, C7)."""
    out = silence(0.75)
    for k, fr in enumerate((1046.5, 1318.5, 1568.0, 2093.0)):
        note = env_exp(tone(0.5, lambda t, fr=fr: fr, ((1, 1.0), (2, 0.3), (3, 0.1))), 0.1, attack=0.003)
        mix(out, note, at=k * 0.07, gain=0.7)
    return out


def r_explosion(rng):
    """A bomb: a boom through a closing low-pass, with a rumble tail."""
    s = 1.4
    n = noise(s, rng)
    out = []
    lp = 0.0
    for i, x in enumerate(n):
        t = i / RATE
        cutoff = 200 + 5000 * math.exp(-t * 7)
        a = 1 - math.exp(-2 * math.pi * cutoff / RATE)
        lp += a * (x - lp)
        out.append(lp)
    out = env_points(out, [(0, 0), (0.004, 1), (0.15, 0.7), (0.6, 0.3), (s, 0)])
    boom = env_exp(tone(s, lambda t: 60 * math.exp(-t * 1.5) + 30), 0.25, attack=0.002)
    return mix(out, boom, gain=0.9)


RECIPES = {
    "clicked": r_clicked, "click": r_click, "gun": r_gun, "bow": r_bow, "arrowfire": r_arrowfire, "pop": r_pop,
    "clapping": r_clapping, "smallcrowd": r_smallcrowd, "cheer": r_cheer, "boo": r_boo, "no": r_no,
    "scream": r_scream, "splat": r_splat, "success-1": r_success, "Explosion2": r_explosion,
}


def rms_db(xs):
    return 10 * math.log10(max(1e-12, sum(x * x for x in xs) / max(1, len(xs))))


def normalise(xs):
    peak = max(abs(x) for x in xs) or 1.0
    return [x * PEAK / peak for x in xs]


def finish(xs):
    """Remove DC, end the effect where it has died away (below -40 dB of its
    peak, 10 ms later), fade 4 ms in and 8 ms out, normalise to -1 dBFS, and
    bring a quiet effect up into the loudness band by soft saturation (peaks
    stay at -1 dBFS, the body gets denser)."""
    xs = filt(xs, "hp", 25)
    peak = max(abs(x) for x in xs) or 1.0
    last = max(i for i, x in enumerate(xs) if abs(x) >= peak * TAIL_FLOOR)
    xs = xs[:min(len(xs), last + int(0.010 * RATE))]
    n = len(xs)
    fi, fo = int(0.004 * RATE), int(0.008 * RATE)
    xs = normalise([x * min(1.0, i / fi, (n - 1 - i) / fo) for i, x in enumerate(xs)])
    drive = 1.0
    shaped = xs
    while rms_db(shaped) < LOUDNESS - 1.0 and drive < 40:
        drive *= 1.15
        shaped = normalise([math.tanh(drive * x) for x in xs])
    if rms_db(shaped) > LOUDNESS + LOUDNESS_SPAN:
        print("synth: %.1f dBFS RMS is above the loudness band" % rms_db(shaped), file=sys.stderr)
    return shaped


def pcm16(xs):
    return [max(-32767, min(32767, int(round(x * 32767)))) for x in xs]


def write_wav(path, xs):
    frames = b"".join(struct.pack("<h", v) for v in pcm16(xs))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


# ------------------------------------------------------------- IMA ADPCM ---

ADPCM_STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88,
    97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658,
    724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660,
    4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818,
    18500, 20350, 22385, 24623, 27086, 29794, 32767]
ADPCM_INDEX_MOVES = [-1, -1, -1, -1, 2, 4, 6, 8]


def adpcm_step(sample, index, code):
    """The decoder's next (sample, step index) after 4-bit `code`."""
    step = ADPCM_STEPS[index]
    change = step >> 3
    if code & 4:
        change += step
    if code & 2:
        change += step >> 1
    if code & 1:
        change += step >> 2
    sample = max(-32768, min(32767, sample - change if code & 8 else sample + change))
    return sample, max(0, min(88, index + ADPCM_INDEX_MOVES[code & 7]))


def adpcm_nearest(target, sample, index):
    """The code that brings the decoder closest to `target` in one step, by the step's bits."""
    diff = target - sample
    code = 8 if diff < 0 else 0
    diff = abs(diff)
    step = ADPCM_STEPS[index]
    for bit in (4, 2, 1):
        if diff >= step:
            code |= bit
            diff -= step
        step >>= 1
    return code


def adpcm_encode(samples):
    """IMA ADPCM blocks of `samples` (padded with silence to whole blocks). Each code is chosen
    looking one sample ahead: of the 16, the one whose error, plus the error of the best next code
    after it, is least (about 1.3 dB less noise than choosing each alone)."""
    per_block = (ADPCM_BLOCK - 4) * 2 + 1
    padded = samples + [0] * (-len(samples) % per_block)
    out = bytearray()
    index = 0
    for start in range(0, len(padded), per_block):
        block = padded[start:start + per_block]
        sample = block[0]
        out += struct.pack("<hBB", sample, index, 0)
        codes = []
        for k in range(1, per_block):
            best = None
            for code in range(16):
                s, i = adpcm_step(sample, index, code)
                error = (block[k] - s) ** 2
                if k + 1 < per_block:
                    s2, _ = adpcm_step(s, i, adpcm_nearest(block[k + 1], s, i))
                    error += (block[k + 1] - s2) ** 2
                if best is None or error < best[0]:
                    best = (error, code, s, i)
            _, code, sample, index = best
            codes.append(code)
        out += bytes(codes[j] | (codes[j + 1] << 4) for j in range(0, len(codes), 2))
    return bytes(out)


def write_adpcm_wav(path, xs):
    """A mono IMA ADPCM WAV: format 0x11, 4 bits, the block size and samples a block, and a fact
    chunk with the true sample count (the silence padding the last block is not part of it)."""
    samples = pcm16(xs)
    data = adpcm_encode(samples)
    per_block = (ADPCM_BLOCK - 4) * 2 + 1
    fmt = struct.pack("<HHIIHHHH", 0x11, 1, RATE, RATE * ADPCM_BLOCK // per_block, ADPCM_BLOCK, 4, 2, per_block)
    chunks = (b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" + struct.pack("<II", 4, len(samples)) +
              b"data" + struct.pack("<I", len(data)) + data)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(RECIPES))
        return 0
    if len(argv) != 3 or argv[1] not in RECIPES:
        print(__doc__, file=sys.stderr)
        print("known effects: " + ", ".join(RECIPES), file=sys.stderr)
        return 2
    name = argv[1]
    global RATE
    RATE = FULL_BAND.get(name, RATE)
    rng = random.Random("fletchway-" + name)
    (write_adpcm_wav if name in ADPCM else write_wav)(argv[2], finish(RECIPES[name](rng)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
