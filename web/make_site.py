#!/usr/bin/env python3
"""Puts the browser build together.

    make_site.py stage ASSETS BUNDLES STAGE STAMP PACKS
        split the files the game loads from the built asset folder ASSETS into bundles as the
        table BUNDLES (assets/bundles.txt) says: copy the title's into STAGE (the folder the web
        build preloads), drop what is no longer there, and rewrite STAMP only when something
        changed, so the link re-runs only then; write each other bundle to PACKS as
        assets-NAME.pack (its files one after another) and their list, in fetch order, as
        PACKS/bundles.json: {"folder": "/assets", "bundles": [{"file": F, "files": [[NAME, SIZE],
        ...]}, ...]}
    make_site.py site OUT PACKS WEB ICONS SITE
        write the site folder SITE: fletchway.js / .wasm / .data from OUT, the bundles from PACKS, the page and the
        manifest from WEB, the manifest's icons (plain and maskable) and the favicon from ICONS, and sw.js made from
        WEB/sw.js with the list of every file and a version taken from their content. The page's own screens
        show the icon drawn as SVG (assets/art/icon.py) inside the page, and the loading screen the title
        menu's scenery and heading drawn the same way (assets/art/make_art.py): they show with the
        page's first paint, never waiting behind the game's downloads
"""

import base64
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys
import urllib.parse

GAME_FILE_SUFFIXES = (".png", ".plist", ".fnt", ".ttf", ".wav")
GAME_FILE_EXTRAS = ("FONTS.txt", "manifest.txt", "atlases.json")
BUILD_FILES = ("fletchway.js", "fletchway.wasm", "fletchway.data")
PAGE_FILES = ("index.html", "manifest.webmanifest")
ICON_SIZES = (64, 192, 512)
MASKABLE_ICON_SIZES = (192, 512)


def is_game_file(name):
    return name.endswith(GAME_FILE_SUFFIXES) or name in GAME_FILE_EXTRAS or (
        name.startswith("LICENSE-") and name.endswith(".txt"))


def same_file(a, b):
    if not os.path.isfile(b) or os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def sync(pairs, folder):
    """Copies (source, name) pairs into folder, removes other plain files there, and returns
    whether anything changed."""
    os.makedirs(folder, exist_ok=True)
    changed = False
    wanted = set()
    for source, name in pairs:
        target = os.path.join(folder, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        wanted.add(os.path.normpath(name))
        if not same_file(source, target):
            shutil.copyfile(source, target)
            changed = True
    for root, _dirs, files in os.walk(folder):
        for name in files:
            rel = os.path.normpath(os.path.relpath(os.path.join(root, name), folder))
            if rel not in wanted:
                os.remove(os.path.join(root, name))
                changed = True
    return changed


# The precompressed forms written beside a site file, by encoding; serve.py picks among them.
PRECOMPRESSED = (("br", ".br"), ("gzip", ".gz"))
BROTLI = "brotli"
MIN_SAVING = 0.05


def compressed(data, suffix):
    if suffix == ".gz":
        return gzip.compress(data, 9, mtime=0)
    try:
        done = subprocess.run([BROTLI, "--quality=11", "--stdout", "-"], input=data, capture_output=True, check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit("make_site.py: brotli failed (install the Debian package brotli): %s" % e)
    return done.stdout


def precompress(pairs, folder):
    """The (path, name) pairs of NAME.br and NAME.gz for every site file they make smaller by at
    least MIN_SAVING, written into folder's work area; a file they barely shrink (a PNG icon) is
    served as it is, sparing the browser a decompression for nothing."""
    out = []
    work = os.path.join(folder, ".precompressed")
    for source, name in pairs:
        with open(source, "rb") as f:
            data = f.read()
        for _encoding, suffix in PRECOMPRESSED:
            target = os.path.join(work, name + suffix)
            stamp = target + ".source"
            digest = hashlib.sha256(data).hexdigest()
            if not (os.path.isfile(stamp) and open(stamp).read() == digest):
                os.makedirs(os.path.dirname(target), exist_ok=True)
                packed = compressed(data, suffix)
                with open(target, "wb") as f:
                    f.write(packed)
                with open(stamp, "w") as f:
                    f.write(digest)
            if os.path.getsize(target) <= len(data) * (1 - MIN_SAVING):
                out.append((target, name + suffix))
    return out


# Files every screen may read when it is built (so they go with the title): all but images and sounds.
def is_layout_file(name):
    return not name.endswith((".png", ".wav"))


def read_bundles(table, names):
    """The bundles of the table as (name, [file...]) in fetch order, the title's first with every
    layout file, and a last one, "more", for the images and sounds the table names nowhere."""
    bundles = []
    placed = {}
    with open(table) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            bundle, sep, files = line.partition(":")
            bundle = bundle.strip()
            if not sep or not bundle.replace("-", "").isalnum():
                sys.exit("make_site.py: %s:%d: not \"NAME: FILE...\"" % (table, number))
            for name in files.split():
                if name not in names:
                    sys.exit("make_site.py: %s:%d: %s is not a file of the asset pack" % (table, number, name))
                if name in placed:
                    sys.exit("make_site.py: %s:%d: %s is already in the bundle %s" % (table, number, name, placed[name]))
                placed[name] = bundle
            bundles.append((bundle, files.split()))
    if not bundles or bundles[0][0] != "title":
        sys.exit("make_site.py: %s: the first bundle must be \"title\"" % table)
    bundles[0][1].extend(n for n in names if is_layout_file(n) and n not in placed)
    rest = [n for n in names if not is_layout_file(n) and n not in placed]
    if rest:
        bundles.append(("more", rest))
    return bundles


def write_if_changed(path, data):
    if os.path.isfile(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def stage(assets, table, folder, stamp, packs):
    names = sorted(n for n in os.listdir(assets) if os.path.isfile(os.path.join(assets, n)) and is_game_file(n))
    if not names:
        sys.exit("make_site.py: no asset files in %s (build the assets first)" % assets)
    bundles = read_bundles(table, names)
    title = bundles[0][1]
    changed = sync([(os.path.join(assets, n), n) for n in title], folder)
    if changed or not os.path.exists(stamp):
        with open(stamp, "w") as out:
            out.write("%d files\n" % len(title))
    os.makedirs(packs, exist_ok=True)
    index = {"folder": "/assets", "bundles": []}
    for bundle, files in bundles[1:]:
        data = b""
        listed = []
        for name in files:
            with open(os.path.join(assets, name), "rb") as f:
                content = f.read()
            data += content
            listed.append([name, len(content)])
        write_if_changed(os.path.join(packs, "assets-%s.pack" % bundle), data)
        index["bundles"].append({"file": "assets-%s.pack" % bundle, "files": listed})
    wanted = {"assets-%s.pack" % b for b, _ in bundles[1:]} | {"bundles.json"}
    for name in os.listdir(packs):
        if name not in wanted:
            os.remove(os.path.join(packs, name))
    write_if_changed(os.path.join(packs, "bundles.json"), json.dumps(index, indent=1).encode() + b"\n")
    return 0


def svg_uri(text):
    """An SVG as a data URI, percent-encoded rather than base64: it stays text, which compresses
    to a third of what its base64 would."""
    return "data:image/svg+xml," + urllib.parse.quote(" ".join(text.split()), safe=" /=:;,.-_()!*+?@~$'")


def title_art(art_dir):
    """The title menu's scenery ("backgr.png") as the asset build draws it, as SVG."""
    sys.dont_write_bytecode = True
    sys.path.insert(0, art_dir)
    try:
        import make_art
    finally:
        sys.path.remove(art_dir)
    return make_art.bg_title()


# The title's heading as the game draws it: "FLETCHWAY" in Bebas Neue Bold, white with a navy
# outline, its letters as far apart as the game's baked font sets them (an outline's width more
# than the face does), in a box of 400 x 100 art pixels (200 x 50 points) whose middle is the middle of the
# capitals, so the page places it as the game places its label (which centres the letters'
# advances, the last one's spacing with them: the capitals stand 3 art pixels left of the middle).
NAME_FONT = "Bebas Neue"
NAME_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100" viewBox="0 0 400 100">'
            '<text x="197" y="76.25" font-family="%s" font-weight="bold" font-size="75" text-anchor="middle" '
            'fill="#FFFFFF" stroke="#1D3557" stroke-width="10" stroke-linejoin="round" paint-order="stroke" '
            'letter-spacing="5">FLETCHWAY</text></svg>' % NAME_FONT)


def title_name(out_dir):
    """The heading with its letters turned into outlines by rsvg-convert, so the page needs no
    font file for it."""
    matched = subprocess.run(["fc-match", "-f", "%{family}", NAME_FONT + ":bold"], capture_output=True, text=True)
    if NAME_FONT not in matched.stdout:
        sys.exit("make_site.py: the font %s is not installed (the Debian package fonts-bebas-neue)" % NAME_FONT)
    source = os.path.join(out_dir, "title-name.svg")
    outlined = os.path.join(out_dir, "title-name-outlined.svg")
    write_if_changed(source, NAME_SVG.encode())
    try:
        subprocess.run(["rsvg-convert", "-f", "svg", source, "-o", outlined], check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit("make_site.py: rsvg-convert failed (install the Debian package librsvg2-bin): %s" % e)
    with open(outlined) as f:
        return f.read()


def page(web, out_dir):
    """WEB/index.html written to OUT with its pictures put in as data URIs: the icon in place of
    "@ICON@", the title's scenery and heading in place of "@TITLE_ART@" and "@TITLE_NAME@". They
    show with the page's first paint, never waiting behind the game's downloads."""
    art_dir = os.path.join(os.path.dirname(os.path.abspath(web)), "assets", "art")
    drawn = os.path.join(out_dir, "icon.svg")
    subprocess.run([sys.executable, os.path.join(art_dir, "icon.py"), drawn], check=True)
    with open(drawn, "rb") as f:
        icon = "data:image/svg+xml;base64," + base64.b64encode(f.read()).decode()
    with open(os.path.join(web, "index.html")) as f:
        text = f.read()
    for mark, uri in (("@ICON@", lambda: icon), ("@TITLE_ART@", lambda: svg_uri(title_art(art_dir))),
                      ("@TITLE_NAME@", lambda: svg_uri(title_name(out_dir)))):
        if mark not in text:
            sys.exit("make_site.py: %s has no %s to put its picture in" % (os.path.join(web, "index.html"), mark))
        text = text.replace(mark, uri())
    path = os.path.join(out_dir, "index.html")
    write_if_changed(path, text.encode())
    return path


def site(out_dir, packs, web, icons, folder):
    pairs = [(os.path.join(out_dir, n), n) for n in BUILD_FILES]
    pairs += [(os.path.join(packs, n), n) for n in sorted(os.listdir(packs))]
    pairs += [(page(web, out_dir), "index.html")]
    pairs += [(os.path.join(web, n), n) for n in PAGE_FILES if n != "index.html"]
    pairs += [(os.path.join(icons, "fletchway-%d.png" % n), "icons/fletchway-%d.png" % n) for n in ICON_SIZES]
    pairs += [(os.path.join(icons, "fletchway-maskable-%d.png" % n), "icons/fletchway-maskable-%d.png" % n)
              for n in MASKABLE_ICON_SIZES]
    for source, _name in pairs:
        if not os.path.isfile(source):
            sys.exit("make_site.py: %s is missing" % source)
    digest = hashlib.sha256()
    for source, name in sorted(pairs, key=lambda p: p[1]):
        digest.update(name.encode() + b"\0")
        with open(source, "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    with open(os.path.join(web, "sw.js")) as f:
        worker = f.read()
    digest.update(worker.encode())
    version = digest.hexdigest()[:16]
    # "./" is the page as a visitor asks for it, without a file name.
    files = ["./"] + sorted(name for _source, name in pairs)
    worker = worker.replace("@VERSION@", version).replace("@FILES@", json.dumps(files))
    worker_path = os.path.join(out_dir, "sw.js")
    with open(worker_path, "w") as f:
        f.write(worker)
    served = pairs + [(worker_path, "sw.js")]
    sync(served + precompress(served, out_dir), folder)
    print("site %s: version %s, %d files" % (folder, version, len(files) - 1))
    return 0


def main(argv):
    if len(argv) == 7 and argv[1] == "stage":
        return stage(argv[2], argv[3], argv[4], argv[5], argv[6])
    if len(argv) == 7 and argv[1] == "site":
        return site(argv[2], argv[3], argv[4], argv[5], argv[6])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
