#!/usr/bin/env python3
"""The soak suite: the game attacked as a careless or hostile user would, for as long as asked.

    soak.py monkey  BINARY --minutes M --seeds 1,2,3     random input on every screen and event
    soak.py kill    STORE_WRITER --trials N [--writers 2] kill -9 while saving, then check the save
    soak.py corrupt BINARY [--sample]                     every kind of bad save file, then the title

monkey: drives the headless runner through a pipe. It reads the scene after every few actions and
taps its buttons (so it travels through every screen and event), taps and drags anywhere, presses
the back keys, waits, and sends the game to the background and back. M game minutes of random
input are split between the seeds; a run that the game ends (the title's back key) is restarted.
The results screen and the final ceremony need a medal in every event, which random input does not
win: every K-th run (--championship-every) first replays the recorded championship
(tests/e2e/championship_full.script) to one of them, in turn, and its random input starts there.
Fails on any exit other than a normal end, on any sanitizer report, and when random input reached
neither championship screen. Prints for every process its ticks, the screens it reached and its
memory (VmRSS after start, VmHWM and VmRSS at the end), then the totals.

kill: runs STORE_WRITER (saving states 1, 2, 3, ... as fast as it can) and kills it with SIGKILL at
a random moment, N times; with --writers 2 two writers share one save. After each kill the save
must be valid JSON holding one complete state that was committed or being written, and once the
store is opened again no temporary file of ours may remain.

corrupt: for each kind of bad save (truncations, garbage, byte-order marks, invalid UTF-8, wrong
types, huge numbers, deep nesting, huge files, devices, FIFOs, sockets, folders, links, unreadable
files, read-only and unreadable folders, stale temporaries, ...) runs the game to the title with
that save and checks that the file was handled as the store's rules say: loaded, moved aside with
its bytes kept, or refused (exit 1, left exactly as it was). --sample runs a small fixed subset.

--summary FILE (every command) appends the totals to FILE as well: `make soak` collects them there.

Exit status 0 when everything held, 1 otherwise.
"""

import argparse
import json
import os
import random
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

RUN_TIMEOUT = 60  # seconds for one corrupt-save run (sanitizer builds are slow to start)
SANITIZER_MARKS = ("runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "SUMMARY: UndefinedBehavior")


def payload_for(n):
    """The payload store_writer saves with counter n (see store_writer.cpp)."""
    length = 50 + (n * 7919) % 4000
    return "".join(chr(ord("a") + (n + i) % 26) for i in range(length))


# --------------------------------------------------------------------------------------- monkey

class Game:
    """One headless runner driven through a pipe."""

    def __init__(self, binary, store, stderr_path):
        self.stderr = open(stderr_path, "w+b")
        self.proc = subprocess.Popen([binary, "--headless", "--script", "-", "--store", store],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr,
                                     text=True, bufsize=1)

    def send(self, line):
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
            return True
        except (BrokenPipeError, OSError):
            return False

    def dump(self):
        if not self.send("dump"):
            return None
        ready, _, _ = select.select([self.proc.stdout], [], [], 600)
        line = self.proc.stdout.readline() if ready else ""
        return json.loads(line) if line else None

    def memory(self):
        values = {}
        try:
            with open("/proc/%d/status" % self.proc.pid) as f:
                for line in f:
                    key, _, rest = line.partition(":")
                    if key in ("VmRSS", "VmHWM"):
                        values[key] = int(rest.split()[0]) // 1024
        except OSError:
            pass
        return values

    def finish(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        status = self.proc.wait(timeout=600)
        self.stderr.seek(0)
        err = self.stderr.read().decode("utf-8", "replace")
        self.stderr.close()
        return status, err


def buttons_of(node, out):
    if not node or not node.get("visible", True):
        return
    if node.get("type") == "Button":
        out.append(node["worldBox"])
    for child in node.get("children", []):
        buttons_of(child, out)


def monkey_action(rng, game, window, buttons, screen):
    """Sends one random action; returns False when the game is gone."""
    w, h = window
    roll = rng.random()
    if roll < 0.40 and buttons:
        x, y, bw, bh = rng.choice(buttons)
        return game.send("tap %.1f %.1f" % (x + bw * rng.uniform(0.2, 0.8), y + bh * rng.uniform(0.2, 0.8)))
    if roll < 0.55:
        return game.send("tap %.1f %.1f" % (rng.uniform(-20, w + 20), rng.uniform(-20, h + 20)))
    if roll < 0.68:
        ok = game.send("down %.1f %.1f" % (rng.uniform(0, w), rng.uniform(0, h)))
        for _ in range(rng.randint(0, 4)):
            ok = ok and game.send("move %.1f %.1f" % (rng.uniform(0, w), rng.uniform(0, h)))
        return ok and game.send("up %.1f %.1f" % (rng.uniform(0, w), rng.uniform(0, h)))
    if roll < 0.90:
        return game.send("tick %d" % rng.randint(1, 240))
    if roll < 0.95:
        # The back key on the title ends the game; it is pressed there only now and then.
        if screen == "HelloWorld" and rng.random() < 0.9:
            return game.send("key 7")
        return game.send("key %d" % rng.choice((6, 7)))
    ok = game.send("background")
    ok = ok and game.send("tick %d" % rng.randint(0, 30))
    return ok and game.send("foreground")


CHAMPIONSHIP_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "championship_full.script")
OUTPUT_COMMANDS = ("dump", "store", "sounds", "screenshot")


CHAMPIONSHIP_SCREENS = ("Results", "Final")


def championship_until(screen, script=CHAMPIONSHIP_SCRIPT):
    """The input commands of the recorded championship (five medals) until it shows `screen`.

    The results screen and the final ceremony need a medal in every event, which random input
    does not win; these commands reach them. The game's random numbers are never seeded, so they
    play exactly as recorded from a fresh start with an empty save."""
    commands = []
    with open(script) as f:
        for line in f:
            line = line.strip()
            if line == "#expect screen " + screen:
                return commands
            if line and not line.startswith("#") and line.split()[0] not in OUTPUT_COMMANDS:
                commands.append(line)
    raise SystemExit("monkey: %s never shows the %s screen" % (script, screen))


class MonkeyFigures:
    """What the monkey did, over all runs: for the printed report and the summary file."""

    def __init__(self):
        self.random_ticks = self.replayed_ticks = self.runs = 0
        self.started_on = {}  # championship screen -> runs that started on it
        self.screen_runs = {}  # screen -> runs in which random input reached it
        self.start_mb, self.end_mb, self.peak_mb = [], [], []

    def add_run(self, screens, start_memory, end_memory):
        self.runs += 1
        for screen in screens:
            self.screen_runs[screen] = self.screen_runs.get(screen, 0) + 1
        for values, reading in ((self.start_mb, start_memory.get("VmRSS")), (self.end_mb, end_memory.get("VmRSS")),
                                (self.peak_mb, end_memory.get("VmHWM"))):
            if reading is not None:
                values.append(reading)

    def lines(self, seeds):
        def span(values):
            return "%d-%d MB" % (min(values), max(values)) if values else "?"
        return [
            "monkey: %d ticks of random input (%.1f game minutes) in %d runs over seeds %s; runs that first "
            "replayed the championship: %s (%d ticks replayed, not counted as random input)" %
            (self.random_ticks, self.random_ticks / 3600, self.runs, seeds,
             ", ".join("%d to %s" % (self.started_on.get(s, 0), s) for s in CHAMPIONSHIP_SCREENS),
             self.replayed_ticks),
            "monkey: screens reached by random input (runs): " +
            ", ".join("%s %d" % (s, n) for s, n in sorted(self.screen_runs.items())),
            "monkey: memory (VmRSS) at start %s, at the end %s; peak (VmHWM) %s" %
            (span(self.start_mb), span(self.end_mb), span(self.peak_mb)),
        ]


def run_monkey(args):
    seeds = [int(s) for s in args.seeds.split(",")]
    ticks_per_seed = int(args.minutes * 3600 / len(seeds))
    replays = {screen: championship_until(screen) for screen in CHAMPIONSHIP_SCREENS}
    work = tempfile.mkdtemp(prefix="fletch-monkey-")
    failures, figures = [], MonkeyFigures()
    for seed in seeds:
        rng = random.Random(seed)
        seed_ticks = 0
        while seed_ticks < ticks_per_seed:
            run = figures.runs + 1
            # Every K-th run, the first included, starts on a championship screen: on the results
            # screen and the final ceremony in turn. The others start on the title.
            start_on = None
            every = args.championship_every
            if every > 0 and (run - 1) % every == 0:
                start_on = CHAMPIONSHIP_SCREENS[((run - 1) // every) % len(CHAMPIONSHIP_SCREENS)]
            stderr_path = os.path.join(work, "seed%d-run%d.err" % (seed, run))
            store = os.path.join(work, "save-%d.json" % seed)
            if start_on:  # the recorded championship starts from an empty save
                store = os.path.join(work, "championship-%d.json" % seed)
                if os.path.exists(store):
                    os.remove(store)
            game = Game(args.binary, store, stderr_path)
            first = game.dump()
            start_memory = end_memory = game.memory()
            doc, screens, replayed, problem = first, [], 0, None
            if start_on and doc is not None:
                for command in replays[start_on]:
                    if not game.send(command):
                        break
                doc = game.dump()
                if doc is None or doc["screen"] != start_on:
                    problem = "the replayed championship did not reach %s (%s)" % (
                        start_on, doc["screen"] if doc else "the game ended")
                    doc = None
                else:
                    replayed = doc["tick"]
            ticks = replayed
            while doc is not None and seed_ticks + doc["tick"] - replayed < ticks_per_seed:
                end_memory = game.memory() or end_memory  # the last reading before the game ends
                if doc["screen"] not in screens:
                    screens.append(doc["screen"])
                buttons = []
                buttons_of(doc["scene"], buttons)
                window = (doc["window"]["w"], doc["window"]["h"])
                alive = True
                for _ in range(rng.randint(1, 6)):
                    alive = monkey_action(rng, game, window, buttons, doc["screen"])
                    if not alive:
                        break
                ticks = doc["tick"]
                doc = game.dump() if alive else None
                if doc is not None:
                    ticks = doc["tick"]
            end_memory = game.memory() or end_memory
            status, err = game.finish()
            random_ticks = ticks - replayed
            seed_ticks += max(random_ticks, 1)
            figures.random_ticks += random_ticks
            figures.replayed_ticks += replayed
            if start_on:
                figures.started_on[start_on] = figures.started_on.get(start_on, 0) + 1
            figures.add_run(screens, start_memory, end_memory)
            marks = [m for m in SANITIZER_MARKS if m in err]
            print("monkey: seed %d run %d%s: %d ticks of random input, exit %d, memory start %s MB, end %s MB, "
                  "peak %s MB; screens: %s" %
                  (seed, run, " (from %s, %d ticks replayed)" % (start_on, replayed) if start_on else "",
                   random_ticks, status, start_memory.get("VmRSS", "?"), end_memory.get("VmRSS", "?"),
                   end_memory.get("VmHWM", "?"), ", ".join(screens)), flush=True)
            if status != 0 or marks or first is None or problem:
                failures.append("seed %d run %d: exit %d %s%s, see %s" %
                                (seed, run, status, marks, " " + problem if problem else "", stderr_path))
    report = figures.lines(args.seeds) + ["monkey: FAILED " + f for f in failures]
    if args.championship_every > 0:
        missing = [s for s in CHAMPIONSHIP_SCREENS if s not in figures.screen_runs]
        if missing:
            report.append("monkey: FAILED random input never reached %s" % " nor ".join(missing))
            failures.append("screens not reached")
    print("\n".join(report))
    write_summary(args, report)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    return not failures


def write_summary(args, lines):
    """Appends the figures to the summary file that `make soak` collects, when one is asked for."""
    if args.summary:
        with open(args.summary, "a") as f:
            f.write("\n".join(lines) + "\n")


# ----------------------------------------------------------------------------------------- kill

def read_committed(proc):
    last = 0
    for line in proc.stdout.read().decode().splitlines():
        if line.startswith("committed "):
            last = int(line.split()[1])
    return last


def temporaries(folder, name):
    return [f for f in os.listdir(folder) if f.startswith(name + ".tmp")]


def run_kill(args):
    rng = random.Random(args.seed)
    folder = tempfile.mkdtemp(prefix="fletch-kill-")
    path = os.path.join(folder, "store.json")
    failures, left_temporaries, previous = [], 0, None
    firsts = [1, 1000000][:args.writers]
    for trial in range(1, args.trials + 1):
        procs = [subprocess.Popen([args.writer, path, "--first", str(first + trial * 10000)],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE) for first in firsts]
        time.sleep(rng.uniform(0.002, args.max_delay))
        for p in procs:
            p.send_signal(signal.SIGKILL)
        allowed = set()
        for p, first in zip(procs, firsts):
            p.wait()
            last = read_committed(p)
            start = first + trial * 10000
            allowed |= {last, last + 1} if last else {start}
        problem = None
        if os.path.exists(path):
            try:
                with open(path, "rb") as f:
                    saved = json.loads(f.read().decode("utf-8"))
                counter = saved.get("counter")
                # When nothing new was renamed into place, the file still holds the previous state.
                if counter not in allowed and counter != previous:
                    problem = "holds counter %r, expected one of %s" % (counter, sorted(allowed))
                elif saved.get("payload") != payload_for(counter):
                    problem = "state %r is torn (payload does not match)" % counter
            except (ValueError, UnicodeDecodeError) as e:
                problem = "is not valid JSON (%s)" % e
        if temporaries(folder, "store.json"):
            left_temporaries += 1
        reopened = subprocess.run([args.writer, path, "--open-only"], capture_output=True, text=True)
        if reopened.returncode != 0:
            problem = problem or "cannot be opened again: " + reopened.stderr.strip()
        else:
            previous = int(reopened.stdout.split()[1]) or None
        stray = temporaries(folder, "store.json")
        if stray:
            problem = problem or "temporaries remain after the store opened again: %s" % stray
        if [f for f in os.listdir(folder) if ".corrupt-" in f]:
            problem = problem or "was moved aside as unreadable"
        if problem:
            failures.append("trial %d: the save %s" % (trial, problem))
            if len(failures) > 10:
                break
    report = ["kill: %d kills of %d writer(s) while saving; %d left a temporary file, all removed when the store "
              "opened again; %d failures" % (args.trials * args.writers, args.writers, left_temporaries,
                                             len(failures))] + ["kill: FAILED " + f for f in failures]
    print("\n".join(report))
    write_summary(args, report)
    shutil.rmtree(folder, ignore_errors=True)
    return not failures


# -------------------------------------------------------------------------------------- corrupt

VALID = b'{"scale": 50, "gfg": true, "archeryhighScore1": 90, "archeryhighScoreDate1": "07-Mar-2024", "keep": "me"}'
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def dead_pid():
    p = subprocess.Popen(["true"])
    p.wait()
    return p.pid


def nested(depth):
    return b'{"x": ' + b"[" * (depth - 1) + b"]" * (depth - 1) + b"}"


def corrupt_kinds():
    """(name, expectation, setup) for every kind. setup(folder) returns the save path (and may
    create anything there). Expectations: "aside" moved aside and play starts fresh; "kept" loaded
    as it is; "refused" exit 1 with the path left alone; "unsaved" play starts but the file is left
    as it was (the folder cannot be written); "fresh" no file, play starts empty."""
    kinds = []

    def content(name, data, expect="aside"):
        def setup(folder):
            path = os.path.join(folder, "store.json")
            with open(path, "wb") as f:
                f.write(data)
            return path
        kinds.append((name, expect, setup))

    for cut in (1, 2, 5, 10, 20, 40, 60, 80, len(VALID) - 2, len(VALID) - 1):
        content("truncated at byte %d" % cut, VALID[:cut])
    content("empty file", b"")
    content("only whitespace", b"  \n\t \n")
    content("only NUL bytes", b"\0" * 64)
    for seed in range(6):
        rng = random.Random(seed)
        content("random garbage %d" % seed, bytes(rng.randrange(256) for _ in range(rng.randint(1, 4000))))
    content("valid save then NUL padding", VALID + b"\0" * 100)
    content("valid save then garbage", VALID + b"xyz")
    content("two objects", VALID + VALID)
    content("UTF-8 byte-order mark", b"\xef\xbb\xbf" + VALID, "kept")
    content("UTF-16 LE byte-order mark", b"\xff\xfe" + VALID.decode().encode("utf-16-le"))
    content("UTF-16 BE text", VALID.decode().encode("utf-16-be"))
    content("UTF-32 text", VALID.decode().encode("utf-32"))
    for label, bad in (("lone continuation byte", b"\x80"), ("overlong slash", b"\xc0\xaf"),
                       ("encoded surrogate", b"\xed\xa0\x80"), ("byte FF", b"\xff"),
                       ("truncated sequence", b"\xe2\x82"), ("beyond U+10FFFF", b"\xf4\x90\x80\x80")):
        content("invalid UTF-8 in a string: " + label, b'{"scale": 50, "name": "a' + bad + b'b"}')
    content("invalid UTF-8 in a key", b'{"sc\xffale": 50}')
    content("lone surrogate escape", b'{"name": "\\ud800"}')
    content("escaped NUL in a string", b'{"scale": 50, "keep": "a\\u0000b"}', "kept")
    content("raw control character in a string", b'{"name": "a\x01b"}')
    for label, value in (("string", b'"fifty"'), ("array", b"[50]"), ("object", b'{"v": 50}'), ("null", b"null"),
                         ("true", b"true"), ("float", b"50.5"), ("negative", b"-50"), ("huge integer",
                         b"99999999999999999999999"), ("int64 max", b"9223372036854775807"),
                         ("negative zero", b"-0.0"), ("tiny float", b"1e-320")):
        content("scale as " + label, b'{"scale": ' + value + b', "keep": "me"}', "kept")
    content("high score as a string", b'{"archeryhighScore1": "ninety", "keep": "me"}', "kept")
    content("date as a number", b'{"archeryhighScoreDate1": 7, "keep": "me"}', "kept")
    content("number too large for a double", b'{"scale": 1e400}')
    content("NaN literal", b'{"scale": NaN}')
    content("Infinity literal", b'{"scale": Infinity}')
    content("top level array", b"[1, 2, 3]")
    content("top level string", b'"store"')
    content("top level number", b"50")
    content("top level null", b"null")
    content("comment", b'{"scale": 50 /* fifty */}')
    content("trailing comma", b'{"scale": 50,}')
    content("single quotes", b"{'scale': 50}")
    content("unquoted key", b"{scale: 50}")
    content("duplicate keys", b'{"scale": 1, "scale": 2, "keep": "me"}', "kept")
    content("CRLF line ends", VALID.replace(b", ", b",\r\n"), "kept")
    content("very long key", b'{"' + b"k" * 100000 + b'": 1, "keep": "me"}', "kept")
    content("ten thousand keys", b"{" + b", ".join(b'"k%d": %d' % (i, i) for i in range(10000)) + b', "keep": "me"}',
            "kept")
    content("nesting at the limit", nested(32)[:-1] + b', "keep": "me"}', "kept")
    content("nesting one past the limit", nested(33))
    content("nesting 1,000 deep", nested(1000))
    content("nesting 70,000 deep", nested(70000))
    content("brackets inside a string", b'{"keep": "me", "s": "' + b"[" * 5000 + b'"}', "kept")
    content("file just under the size limit", b'{"keep": "me", "pad": "' + b"p" * (1024 * 1024 - 40) + b'"}', "kept")
    content("file just over the size limit", b'{"keep": "me", "pad": "' + b"p" * (1024 * 1024) + b'"}')
    content("10 MB date string", b'{"archeryhighScoreDate1": "' + b"7" * (10 * 1024 * 1024) + b'"}')
    content("100 MB of spaces", b" " * (100 * 1024 * 1024))

    def special(name, make, expect="refused"):
        kinds.append((name, expect, make))

    special("/dev/null", lambda folder: "/dev/null")
    special("/dev/full", lambda folder: "/dev/full")
    special("/dev/zero", lambda folder: "/dev/zero")

    def made_by(create):
        """A setup that makes the save path itself with `create(path)`."""
        def setup(folder):
            path = os.path.join(folder, "store.json")
            create(path)
            return path
        return setup

    def link_to(target):
        return made_by(lambda path: os.symlink(target, path))

    special("link to /dev/zero", link_to("/dev/zero"))
    special("link to /dev/urandom", link_to("/dev/urandom"))
    special("dangling link", link_to("/nonexistent/fletch/store.json"))
    special("link to a folder", link_to("/tmp"))
    special("link to itself", made_by(lambda path: os.symlink(path, path)))
    special("FIFO", made_by(os.mkfifo))
    special("socket", made_by(lambda path: socket.socket(socket.AF_UNIX).bind(path)))
    special("folder", made_by(os.mkdir))

    def link_to_valid(folder):
        os.mkdir(os.path.join(folder, "real"))
        with open(os.path.join(folder, "real", "store.json"), "wb") as f:
            f.write(VALID)
        return link_to(os.path.join(folder, "real", "store.json"))(folder)

    special("link to a valid save", link_to_valid, "kept")

    def under_a_file(folder):
        with open(os.path.join(folder, "blocker"), "wb") as f:
            f.write(b"a file where a folder should be")
        return os.path.join(folder, "blocker", "store.json")

    special("path under a file", under_a_file, "fresh")
    special("folder that does not exist yet", lambda folder: os.path.join(folder, "new", "deeper", "store.json"),
            "fresh")

    def stale_temporaries(folder):
        path = os.path.join(folder, "store.json")
        with open(path, "wb") as f:
            f.write(VALID)
        for name in ("store.json.tmp", "store.json.tmp-%d-4" % dead_pid()):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b'{"half": ')
        with open(os.path.join(folder, "store.json.tmp-1-1"), "wb") as f:  # pid 1 always runs
            f.write(b'{"other writer": ')
        return path

    special("stale temporaries beside a valid save", stale_temporaries, "kept")

    # These run as an unprivileged user: root reads and writes through any permission.
    def as_nobody(name, mode_file, mode_folder, data, expect):
        def setup(folder):
            os.chown(folder, 65534, 65534)
            path = os.path.join(folder, "store.json")
            with open(path, "wb") as f:
                f.write(data)
            os.chown(path, 65534, 65534)
            os.chmod(path, mode_file)
            os.chmod(folder, mode_folder)
            return path
        kinds.append((name, expect, setup, True))

    as_nobody("unreadable file", 0o000, 0o755, VALID, "refused")
    as_nobody("read-only file", 0o444, 0o755, VALID, "kept")
    as_nobody("valid save in a read-only folder", 0o644, 0o555, VALID, "unsaved")
    as_nobody("corrupt save in a read-only folder", 0o644, 0o555, b'{"scale": 5', "unsaved")
    as_nobody("unreadable file in a read-only folder", 0o000, 0o555, VALID, "refused")
    as_nobody("save in an unsearchable folder", 0o644, 0o000, VALID, "refused")
    return [k if len(k) == 4 else k + (False,) for k in kinds]


SAMPLE = ("truncated at byte 20", "UTF-8 byte-order mark", "nesting 70,000 deep", "10 MB date string",
          "/dev/null", "FIFO", "folder", "stale temporaries beside a valid save")


def state_of(path):
    try:
        st = os.lstat(path)
        return (st.st_mode, st.st_ino, st.st_size)
    except OSError:
        return None


def check_corrupt(binary, name, expect, setup, nobody):
    folder = tempfile.mkdtemp(prefix="fletch-corrupt-")
    try:
        path = setup(folder)
        before = state_of(path)
        original = None
        try:
            if before and stat.S_ISREG(os.stat(path).st_mode):
                with open(path, "rb") as f:
                    original = f.read()
        except OSError:
            pass
        listing = sorted(os.listdir(os.path.dirname(path))) if os.path.isdir(os.path.dirname(path)) else None
        command = (NOBODY if nobody else []) + [binary, "--headless", "--script", "-", "--store", path]
        try:
            run = subprocess.run(command, input=b"dump\n", capture_output=True, timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            return "hung (no exit within %d s)" % RUN_TIMEOUT
        finally:
            os.chmod(folder, 0o755)
        err = run.stderr.decode("utf-8", "replace")
        if any(m in err for m in SANITIZER_MARKS):
            return "sanitizer report: " + err[-400:]
        reached_title = False
        for line in run.stdout.decode("utf-8", "replace").splitlines():
            try:
                reached_title = reached_title or json.loads(line).get("screen") == "HelloWorld"
            except ValueError:
                pass
        base = os.path.basename(os.path.realpath(path)) if before else os.path.basename(path)
        real_folder = os.path.dirname(os.path.realpath(path))
        copies = [f for f in os.listdir(real_folder) if f.startswith(base + ".corrupt-")] \
            if os.path.isdir(real_folder) else []
        if expect == "refused":
            if run.returncode != 1:
                return "exit %d, expected 1 (refused)" % run.returncode
            if path not in err:
                return "the message does not name the path: " + err.strip()
            if state_of(path) != before:
                return "the path was changed"
            if listing is not None and sorted(os.listdir(os.path.dirname(path))) != listing:
                return "files appeared beside it: %s" % sorted(os.listdir(os.path.dirname(path)))
            return None
        if run.returncode != 0 or not reached_title:
            return "exit %d, title %s: %s" % (run.returncode, "reached" if reached_title else "not reached",
                                              err.strip()[-300:])
        if expect == "unsaved":
            with open(path, "rb") as f:
                if f.read() != original:
                    return "the file changed though its folder is read-only"
            return None if not copies else "moved aside in a read-only folder?"
        if expect == "fresh":
            return None
        with open(os.path.realpath(path), "rb") as f:
            saved = json.loads(f.read().decode("utf-8"))
        if saved.get("scale") != 50:
            return "the save after launch holds scale %r" % saved.get("scale")
        if expect == "aside":
            if len(copies) != 1:
                return "expected one moved-aside copy, found %s" % copies
            with open(os.path.join(real_folder, copies[0]), "rb") as f:
                if f.read() != original:
                    return "the moved-aside copy lost bytes"
            if "keep" in saved:
                return "a value of the unreadable file was kept"
        else:  # kept
            if copies:
                return "moved aside though acceptable: %s" % err.strip()
            if b'"keep"' in (original or VALID) and saved.get("keep") is None:
                return "a value of the save was lost"
            leftovers = sorted(f for f in os.listdir(real_folder) if ".tmp" in f)
            if name.startswith("stale") and leftovers != ["store.json.tmp-1-1"]:
                return "temporaries after start: %s" % leftovers
        return None
    finally:
        subprocess.run(["chmod", "-R", "u+rwx", folder], capture_output=True)
        shutil.rmtree(folder, ignore_errors=True)


def run_corrupt(args):
    kinds = corrupt_kinds()
    if args.sample:
        kinds = [k for k in kinds if k[0] in SAMPLE]
    nobody_ok = os.geteuid() == 0 and shutil.which("setpriv") is not None
    failures, ran, skipped = [], 0, []
    for name, expect, setup, nobody in kinds:
        if nobody and not nobody_ok:
            skipped.append(name)
            continue
        ran += 1
        problem = check_corrupt(args.binary, name, expect, setup, nobody)
        if problem:
            failures.append("%s (%s): %s" % (name, expect, problem))
    report = ["corrupt: %d kinds of save checked through to the title%s; %d failures" %
              (ran, " (%d need root to drop to an unprivileged user: %s)" % (len(skipped), ", ".join(skipped))
               if skipped else "", len(failures))] + ["corrupt: FAILED " + f for f in failures]
    print("\n".join(report))
    write_summary(args, report)
    return not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("monkey")
    m.add_argument("binary")
    m.add_argument("--minutes", type=float, default=1.0, help="game minutes in all (60 s of 60 ticks)")
    m.add_argument("--seeds", default="1,2,3")
    m.add_argument("--championship-every", type=int, default=3, metavar="K",
                   help="every K-th run first replays the championship to the results screen or the final "
                   "ceremony (in turn) and starts its random input there; 0 never")
    m.add_argument("--summary", help="append the figures to this file")
    k = sub.add_parser("kill")
    k.add_argument("writer")
    k.add_argument("--trials", type=int, default=100)
    k.add_argument("--writers", type=int, choices=(1, 2), default=1)
    k.add_argument("--max-delay", type=float, default=0.05, help="longest wait before a kill, in seconds")
    k.add_argument("--seed", type=int, default=1)
    c = sub.add_parser("corrupt")
    c.add_argument("binary")
    c.add_argument("--sample", action="store_true")
    for command in (k, c):
        command.add_argument("--summary", help="append the figures to this file")
    args = parser.parse_args()
    ok = {"monkey": run_monkey, "kill": run_kill, "corrupt": run_corrupt}[args.command](args)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
