#!/usr/bin/env python3
"""The asset build's last step: makes every built PNG smaller without changing a pixel the game
can show. Each image has the colour of its fully transparent pixels cleared (the renderer
premultiplies by alpha, so they never show) and is recompressed by optipng; the result replaces
the image only when it is smaller and png_squeeze finds no difference in what it draws. A
two-tone image (a bitmap-font page: grey+alpha tones and a "toNe" chunk naming the two colours
they run between) keeps its chunk, put back after optipng strips it.

    squeeze_pngs.py PNG_SQUEEZE OPTIPNG FOLDER CACHE

CACHE (a JSON file) remembers the digest of every image this step wrote, so a later build only
works on the images that were made anew.
"""

import concurrent.futures
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
KEPT_CHUNKS = (b"toNe",)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def chunks(data):
    """The (type, whole chunk bytes) of a PNG file's chunks, in order."""
    pos = len(PNG_SIGNATURE)
    while pos + 12 <= len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        yield data[pos + 4 : pos + 8], data[pos : pos + 12 + length]
        pos += 12 + length


def keep_chunks(original, candidate):
    """Puts the chunks of `original` that the game reads (KEPT_CHUNKS) back into `candidate`,
    right after its IHDR."""
    with open(original, "rb") as f:
        kept = [whole for kind, whole in chunks(f.read()) if kind in KEPT_CHUNKS]
    if not kept:
        return
    with open(candidate, "rb") as f:
        parts = list(chunks(f.read()))
    rest = [whole for kind, whole in parts[1:] if kind not in KEPT_CHUNKS]
    with open(candidate, "wb") as f:
        f.write(PNG_SIGNATURE + parts[0][1] + b"".join(kept) + b"".join(rest))


def squeeze(tool, optipng, path):
    """Returns the digest of the image now at `path` and the bytes saved."""
    before = os.path.getsize(path)
    folder = os.path.dirname(path)
    handle, candidate = tempfile.mkstemp(suffix=".png", dir=folder)
    os.close(handle)
    try:
        subprocess.run([tool, "clear", path, candidate], check=True)
        subprocess.run([optipng, "-quiet", "-o2", "-strip", "all", candidate], check=True)
        keep_chunks(path, candidate)
        drawn = subprocess.run([tool, "diff", path, candidate], check=True, capture_output=True, text=True)
        if drawn.stdout.strip() == "0" and os.path.getsize(candidate) < before:
            os.replace(candidate, path)
    finally:
        if os.path.exists(candidate):
            os.remove(candidate)
    return digest(path), before - os.path.getsize(path)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    tool, optipng, folder, cache_path = argv[1:]
    try:
        with open(cache_path) as f:
            done = set(json.load(f))
    except (OSError, ValueError):
        done = set()
    images = []
    for root, _dirs, files in os.walk(folder):
        if "CMakeFiles" in root:
            continue
        images += [os.path.join(root, n) for n in sorted(files) if n.endswith(".png")]
    todo = [p for p in images if digest(p) not in done]
    saved = 0
    workers = max(1, min(len(todo), os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for new_digest, gain in pool.map(lambda p: squeeze(tool, optipng, p), todo):
            done.add(new_digest)
            saved += gain
    with open(cache_path + ".tmp", "w") as f:
        json.dump(sorted(done), f)
    os.replace(cache_path + ".tmp", cache_path)
    if todo:
        print("squeezed %d of %d images, %d KB smaller" % (len(todo), len(images), saved // 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
