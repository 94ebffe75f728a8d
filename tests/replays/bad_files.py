#!/usr/bin/env python3
"""A replay that cannot be played (another format version, a file cut short, garbage, a file
that is not there) stops the headless player with exit status 2 and an error naming the file and
the line, and prints nothing on standard output. One that no longer plays as recorded (the game
ends before the recording did) prints where it ended and exits 1. A file holding the replay as a
link plays as the replay file does; one holding a damaged link is refused like a bad file.

    bad_files.py BINARY GOOD.replay
"""

import base64
import os
import subprocess
import sys
import tempfile
import zlib


def main():
    binary, good = sys.argv[1], sys.argv[2]
    with open(good, "rb") as f:
        text = f.read()
    lines = text.split(b"\n")
    cases = [
        ("version", text.replace(b"fletchway-replay 1", b"fletchway-replay 7", 1), 1, "version 7"),
        ("cut", b"\n".join(lines[: len(lines) // 2]) + b"\n", len(lines) // 2 + 1, "cut short"),
        ("cut mid-line", text[: text.rindex(b" end")], len(lines) - 1, "middle of a line"),
        ("garbage", bytes(range(256)) * 4, 1, "control character"),
        ("text garbage", b"hello\nworld\n", 1, "not a replay"),
        ("bad input", text.replace(b" down ", b" dowm ", 1), None, "unknown input \"dowm\""),
    ]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, data, line, what in cases:
            path = os.path.join(tmp, name.replace(" ", "-") + ".replay")
            with open(path, "wb") as f:
                f.write(data)
            run = subprocess.run([binary, "--headless", "--replay", path], capture_output=True, text=True,
                                 timeout=60)
            where = f'replay "{path}" line {line}: ' if line else f'replay "{path}" line '
            if run.returncode != 2 or where not in run.stderr or what not in run.stderr or run.stdout:
                failures.append(f"{name}: exit {run.returncode}, stderr {run.stderr.strip()!r}")
        missing = os.path.join(tmp, "missing.replay")
        run = subprocess.run([binary, "--headless", "--replay", missing], capture_output=True, text=True)
        if run.returncode != 2 or missing not in run.stderr:
            failures.append(f"missing file: exit {run.returncode}, stderr {run.stderr.strip()!r}")
        # The back key on the title menu ends the game at tick 1; the recording says it went on.
        path = os.path.join(tmp, "diverged.replay")
        with open(path, "w") as f:
            f.write("fletchway-replay 1\ngame 0.1.0\nframe 960 640\noptions\nstore {}\n0 release 6\n100 end\n")
        run = subprocess.run([binary, "--headless", "--replay", path], capture_output=True, text=True)
        if (run.returncode != 1 or "the game ended at tick 1, before the recording's end at tick 100" not in run.stderr
                or len(run.stdout.splitlines()) != 2):
            failures.append(f"diverged: exit {run.returncode}, stderr {run.stderr.strip()!r}")
        failures += check_links(binary, good, text, tmp)
    if failures:
        sys.exit("\n".join(failures))
    print(f"{len(cases) + 1} bad replays refused with the file and line; a diverging one reported; "
          "links play as their replay, damaged ones are refused")


def check_links(binary, good, text, tmp):
    """The replay as a link (made by Python's zlib: any deflate compressor will do) plays to the
    same end as the file; a link cut short or of another version is refused."""
    failures = []

    def link_of(data):
        return "http://127.0.0.1:8080/#replay=" + base64.urlsafe_b64encode(zlib.compress(data, 9)).decode().rstrip("=")

    def play(name, content):
        path = os.path.join(tmp, name)
        with open(path, "w") as f:
            f.write(content)
        return path, subprocess.run([binary, "--headless", "--replay", path], capture_output=True, text=True,
                                    timeout=120)

    expected = subprocess.run([binary, "--headless", "--replay", good], capture_output=True, text=True, timeout=120)
    link = link_of(text)
    _, run = play("good.link", link + "\n")
    if run.returncode != 0 or run.stdout != expected.stdout:
        failures.append(f"good link: exit {run.returncode}, stderr {run.stderr.strip()!r}")
    for name, content, what in [
        ("cut.link", link[: len(link) * 2 // 3], "the replay link is damaged"),
        ("version.link", link_of(text.replace(b"fletchway-replay 1", b"fletchway-replay 3", 1)),
         "replay format version 3; this game reads version 1"),
    ]:
        path, run = play(name, content)
        if run.returncode != 2 or f'replay "{path}"' not in run.stderr or what not in run.stderr or run.stdout:
            failures.append(f"{name}: exit {run.returncode}, stderr {run.stderr.strip()!r}")
    return failures


if __name__ == "__main__":
    main()
