#!/usr/bin/env python3
"""Runs one headless script end to end and checks the expectations written in it.

    check.py BINARY SCRIPT

The script is an ordinary runner script. Comment lines of these forms are read by this checker
(the runner itself ignores them, like every line starting with #):

    #args --size 1136x640          extra command-line options for the run
    #given store {"gfg": true}     the save file's contents before the run (JSON object)
    #expect screen HelloWorld      the last `dump` above shows this screen
    #expect text "Final Score 90"  some node of the last dump has exactly this text
    #expect image butcont.png      some node of the last dump shows this image or frame
    #expect sound clicked.wav      the last `sounds` above lists this effect
    #expect store gfg true         the last `store` above holds this key with this JSON value
    #expect store gfg              ... holds this key (any value)
    #expect saved gfg true         the save file on disk after the run holds this key and value
    #expect exit 0                 the run's exit status (0 when no `#expect exit` is given)
    #expect stderr "script line 3" the runner's error output contains this text

`#expect not ...` inverts screen, text, image, sound, store and saved. Expectations refer to
the output of the closest output command above them, so a script can check several moments.
Arguments are split like a shell line, so quote texts that hold spaces.
"""

import json
import os
import shlex
import subprocess
import sys
import tempfile

OUTPUT_COMMANDS = ("dump", "store", "sounds")
TIMEOUT_SECONDS = 120


class Expectation:
    def __init__(self, line_number, words, negated, sources):
        self.line_number = line_number
        self.kind = words[0]
        self.args = words[1:]
        self.negated = negated
        # Index (into the run's output lines) of the last dump / store / sounds above this line.
        self.sources = dict(sources)


def parse_script(path):
    extra_args, given_store, expectations = [], None, []
    sources = {}  # command -> index of its latest output line
    output_index = 0
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, start=1):
            line = raw.strip()
            if line.startswith("#"):
                body = line[1:].strip()
                head, _, rest = body.partition(" ")
                if head == "args":
                    extra_args += shlex.split(rest)
                elif head == "given" and rest.startswith("store"):
                    given_store = json.loads(rest[len("store"):].strip())
                elif head == "expect":
                    words = shlex.split(rest)
                    negated = bool(words) and words[0] == "not"
                    if negated:
                        words = words[1:]
                    if not words:
                        raise SystemExit(f"{path}:{number}: empty #expect")
                    expectations.append(Expectation(number, words, negated, sources))
                continue
            words = line.split()
            if words and words[0] in OUTPUT_COMMANDS:
                sources[words[0]] = output_index
                output_index += 1
    return extra_args, given_store, expectations


def walk(node):
    if not node:
        return
    yield node
    for child in node.get("children", []):
        yield from walk(child)


def same_json(a, b):
    # JSON true is not 1 and 1 is not "1"; 1 and 1.0 are the same number.
    if isinstance(a, bool) or isinstance(b, bool):
        return type(a) is type(b) and a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b
    return type(a) is type(b) and a == b


def parse_value(text):
    try:
        return json.loads(text)
    except json.JSONDecodeError:
        return text  # a bare word is a string


def check_store(store, args):
    """Returns (holds, description) for a store expectation on a dict."""
    if len(args) not in (1, 2):
        raise ValueError("store expectation wants KEY [VALUE]")
    key = args[0]
    if len(args) == 1:
        return key in store, f"key {key!r} present (store: {json.dumps(store)})"
    want = parse_value(args[1])
    return key in store and same_json(store[key], want), (
        f"{key} = {json.dumps(want)} (store: {json.dumps(store)})")


def evaluate(exp, docs, status, stderr, saved):
    def doc(command):
        index = exp.sources.get(command)
        if index is None:
            raise ValueError(f"needs a `{command}` command above it")
        if index >= len(docs):
            raise ValueError(f"the `{command}` above it printed nothing (did the run end early? "
                             f"exit {status})")
        return docs[index]

    kind, args = exp.kind, exp.args
    if kind == "exit":
        return status == int(args[0]), f"exit status {args[0]} (got {status})"
    if kind == "stderr":
        return args[0] in stderr, f"stderr contains {args[0]!r} (stderr: {stderr.strip()!r})"
    if kind == "screen":
        got = doc("dump")["screen"]
        return got == args[0], f"screen {args[0]!r} (got {got!r})"
    if kind == "text":
        texts = [n["text"] for n in walk(doc("dump")["scene"]) if "text" in n]
        return args[0] in texts, f"a node with text {args[0]!r} (texts: {texts})"
    if kind == "image":
        images = sorted({n["image"] for n in walk(doc("dump")["scene"]) if "image" in n})
        return args[0] in images, f"a node showing {args[0]!r} (images: {images})"
    if kind == "sound":
        sounds = doc("sounds")["sounds"]
        return args[0] in sounds, f"sound {args[0]!r} (played: {sounds})"
    if kind == "store":
        return check_store(doc("store")["store"], args)
    if kind == "saved":
        if saved is None:
            return False, "a save file on disk (none was written)"
        return check_store(saved, args)
    raise ValueError(f"unknown expectation {kind!r}")


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: check.py BINARY SCRIPT")
    binary, script = sys.argv[1], sys.argv[2]
    extra_args, given_store, expectations = parse_script(script)
    if not any(e.kind == "exit" for e in expectations):
        expectations.append(Expectation(0, ["exit", "0"], False, {}))

    with tempfile.TemporaryDirectory(prefix="fletch-e2e-") as tmp:
        store_path = os.path.join(tmp, "store.json")
        if given_store is not None:
            with open(store_path, "w", encoding="utf-8") as f:
                json.dump(given_store, f)
        command = [binary, "--headless", "--script", script, "--store", store_path] + extra_args
        env = dict(os.environ, XDG_RUNTIME_DIR=tmp)
        env.setdefault("SDL_VIDEODRIVER", "offscreen")
        run = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT_SECONDS, env=env)
        saved = None
        if os.path.exists(store_path):
            with open(store_path, encoding="utf-8") as f:
                saved = json.load(f)

    docs = []
    for number, line in enumerate(run.stdout.splitlines(), start=1):
        try:
            docs.append(json.loads(line))
        except json.JSONDecodeError:
            print(f"output line {number} is not JSON: {line!r}")
            return 1

    failures = 0
    for exp in expectations:
        try:
            holds, what = evaluate(exp, docs, run.returncode, run.stderr, saved)
        except (ValueError, IndexError) as e:
            holds, what = False, str(e)
            exp.negated = False  # a malformed expectation fails either way
        if holds == exp.negated:
            failures += 1
            where = f"{script}:{exp.line_number}" if exp.line_number else script
            print(f"{where}: expected {'not ' if exp.negated else ''}{what}")
    if failures:
        print("command: " + shlex.join(command))
        if run.stderr:
            print("runner stderr:\n" + run.stderr)
        return 1
    print(f"{os.path.basename(script)}: {len(expectations)} expectations hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
