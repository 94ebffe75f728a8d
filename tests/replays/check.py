#!/usr/bin/env python3
"""Plays one recorded replay headless and compares where it ends with what it ended at when it
was recorded:

    check.py BINARY NAME.replay

NAME.expect beside the replay is a JSON object: "screen" (the running screen at the end), "tick"
(the tick count at the end), "store" (the whole store at the end, less the leaderboards' dates,
which are the day the run was played) and "texts" (texts that the final dump must show). Any
change that alters play (a rule, a timing, a random draw) shows up as a difference here.

    check.py BINARY NAME.replay --update     rewrites NAME.expect from this run (look at the diff)
"""

import json
import subprocess
import sys

TIMEOUT_SECONDS = 120


def texts(node):
    if node.get("text"):
        yield node["text"]
    for child in node["children"]:
        yield from texts(child)


def without_dates(store):
    return {k: v for k, v in store.items() if "highScoreDate" not in k}


def main():
    binary, replay = sys.argv[1], sys.argv[2]
    update = "--update" in sys.argv[3:]
    expect_path = replay[: -len(".replay")] + ".expect"
    run = subprocess.run([binary, "--headless", "--replay", replay], capture_output=True, text=True,
                         timeout=TIMEOUT_SECONDS)
    if run.returncode != 0:
        sys.exit(f"{replay}: exit status {run.returncode}\n{run.stderr}")
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    if len(lines) != 2 or "scene" not in lines[0] or "store" not in lines[1]:
        sys.exit(f"{replay}: expected a dump and a store, got:\n{run.stdout}")
    dump, store = lines[0], lines[1]["store"]
    got = {"screen": dump["screen"], "tick": dump["tick"], "store": without_dates(store)}
    shown = set(texts(dump["scene"]))

    if update:
        with open(expect_path) as f:
            old = json.load(f)
        got["texts"] = [t for t in old.get("texts", []) if t in shown]
        with open(expect_path, "w") as f:
            json.dump(got, f, indent=1, sort_keys=True)
            f.write("\n")
        print(f"{expect_path}: updated")
        return

    with open(expect_path) as f:
        expected = json.load(f)
    failures = []
    for key in ("screen", "tick", "store"):
        if got[key] != expected[key]:
            failures.append(f"{key}: expected {json.dumps(expected[key], sort_keys=True)}\n"
                            f"       got      {json.dumps(got[key], sort_keys=True)}")
    for text in expected.get("texts", []):
        if text not in shown:
            failures.append(f"text {text!r} is not shown at the end")
    if failures:
        sys.exit(f"{replay}: the replay no longer plays as recorded\n  " + "\n  ".join(failures))
    print(f"{replay}: plays as recorded ({got['tick']} ticks, screen {got['screen']})")


if __name__ == "__main__":
    main()
