#!/usr/bin/env python3
"""Writes the asset manifest with the content hash of every file it lists.

    hash_manifest.py LISTING FOLDER OUT

LISTING holds the manifest's lines without hashes ("KIND NAME [FRAME...]"); each listed line is
written to OUT as "KIND NAME sha256=HASH [FRAME...]", HASH being the SHA-256 of FOLDER/NAME as it
stands now (after the PNG size pass, which rewrites the images). Comments and blank lines are kept.
"""

import hashlib
import os
import sys


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    listing, folder, out = argv[1:]
    lines = []
    with open(listing) as f:
        for line in f.read().splitlines():
            words = line.split()
            if len(words) < 2 or line.startswith("#"):
                lines.append(line)
                continue
            path = os.path.join(folder, words[1])
            try:
                with open(path, "rb") as data:
                    digest = hashlib.sha256(data.read()).hexdigest()
            except OSError as e:
                sys.exit("hash_manifest.py: %s: %s" % (words[1], e.strerror))
            lines.append(" ".join([words[0], words[1], "sha256=" + digest] + words[2:]))
    temporary = out + ".tmp"
    with open(temporary, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(temporary, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
