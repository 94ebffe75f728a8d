#!/usr/bin/env python3
"""The source tree's shape, checked from its #include lines and platform calls:

- the engine's folders include each other without a cycle (each folder of engine/, and each
  folder of engine/platform/, is one module; a file directly in engine/platform/ belongs to
  "platform");
- engine/platform/desktop and engine/platform/headless never include each other (what they share
  lives in engine/platform/sdl);
- SDL appears only under engine/platform/{sdl,desktop,headless}, emscripten only under
  engine/platform/web;
- the engine includes nothing of the game, and the game nothing of engine/platform but the entry
  point's run.h.

  check_structure.py ROOT        checks the tree at ROOT (exit 1 with every fault listed)
  check_structure.py --self-test checks that each rule catches a small tree that breaks it
"""

import os
import re
import sys
import tempfile

GAME_FOLDERS = ("app", "ui", "events", "scores", "screens")
SDL_MODULES = {"platform/sdl", "platform/desktop", "platform/headless"}
WEB_MODULES = {"platform/web"}
# The game's entry point hands the command line to the shells.
GAME_MAY_INCLUDE = {"engine/platform/run.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SDL_USE = re.compile(r"\bSDL_[A-Za-z]\w*|\bMix_[A-Z]\w*")
WEB_USE = re.compile(r"\bemscripten_\w+|\bEM_JS\b|\bEM_ASM\w*|\bEMSCRIPTEN_\w+")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def module_of(path):
    """engine/core/x.h -> core; engine/platform/web/x.cpp -> platform/web; None outside the engine."""
    parts = path.split("/")
    if len(parts) < 3 or parts[0] != "engine":
        return None
    if parts[1] == "platform" and len(parts) > 3:
        return "platform/" + parts[2]
    return parts[1]


def sources(root):
    for top in ("engine",) + GAME_FOLDERS:
        base = os.path.join(root, top)
        for folder, _, files in os.walk(base):
            for name in sorted(files):
                if name.endswith((".h", ".hpp", ".cpp", ".cc")):
                    full = os.path.join(folder, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def cycles(edges):
    """Strongly connected components with more than one module (Tarjan)."""
    index, low, on_stack, stack, out = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                out.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return out


def check(root):
    faults = []
    edges = {}  # module -> {module: first include that makes the edge}
    for rel, full in sources(root):
        with open(full, encoding="utf-8", errors="replace") as f:
            text = f.read()
        here = module_of(rel)
        is_game = rel.split("/")[0] in GAME_FOLDERS
        for bracket, target in INCLUDE.findall(text):
            if bracket == '"' and target.startswith("engine/"):
                there = module_of(target)
                if here and there and there != here:
                    edges.setdefault(here, {}).setdefault(there, rel + " includes " + target)
                if is_game and target.startswith("engine/platform/") and target not in GAME_MAY_INCLUDE:
                    faults.append(rel + ": the game includes the platform layer (" + target + ")")
            if here and bracket == '"' and target.split("/")[0] in GAME_FOLDERS:
                faults.append(rel + ": the engine includes the game (" + target + ")")
            name = target.split("/")[-1]
            if (name.startswith("SDL") or target.startswith("SDL2/")) and here not in SDL_MODULES:
                faults.append(rel + ": includes SDL (" + target + ") outside engine/platform/{sdl,desktop,headless}")
            if target.startswith("emscripten") and here not in WEB_MODULES:
                faults.append(rel + ": includes emscripten (" + target + ") outside engine/platform/web")
        code = strip_comments(text)
        if here not in SDL_MODULES and SDL_USE.search(code):
            faults.append(rel + ": calls SDL (" + SDL_USE.search(code).group(0) + ") outside "
                          "engine/platform/{sdl,desktop,headless}")
        if here not in WEB_MODULES and WEB_USE.search(code):
            faults.append(rel + ": uses emscripten (" + WEB_USE.search(code).group(0) + ") outside engine/platform/web")
    for a, b in (("platform/desktop", "platform/headless"), ("platform/headless", "platform/desktop")):
        if b in edges.get(a, {}):
            faults.append(edges[a][b] + ": desktop and headless share code only through engine/platform/sdl")
    for component in cycles({m: set(t) for m, t in edges.items()}):
        members = set(component)
        why = [edges[a][b] for a in component for b in sorted(edges.get(a, {})) if b in members]
        faults.append("include cycle between engine folders " + " <-> ".join(component) + ":\n    " +
                      "\n    ".join(why))
    return faults


def self_test():
    """Each rule, broken by a tree of a few lines, must be reported; a clean tree must pass."""
    clean = {
        "engine/core/a.h": '#include "engine/base/g.h"\n',
        "engine/base/g.h": "// SDL_Init in a comment is not a call\n",
        "engine/platform/sdl/s.cpp": "#include <SDL.h>\nvoid f() { SDL_Init(0); }\n",
        "engine/platform/desktop/d.cpp": '#include "engine/platform/sdl/s.h"\n#include <SDL.h>\n',
        "engine/platform/headless/h.cpp": '#include "engine/platform/sdl/s.h"\n',
        "engine/platform/web/w.cpp": "#include <emscripten/html5.h>\n",
        "engine/platform/run.cpp": '#include "engine/platform/desktop/d.h"\n',
        "app/main.cpp": '#include "engine/platform/run.h"\n#include "engine/core/a.h"\n',
    }
    broken = {
        "cycle": {"engine/base/g.h": '#include "engine/core/a.h"\n'},
        "desktop and headless": {"engine/platform/headless/h.cpp": '#include "engine/platform/desktop/d.h"\n'},
        "SDL": {"engine/core/b.cpp": "void f() { SDL_Quit(); }\n"},
        "SDL include": {"engine/render/r.cpp": "#include <SDL_opengl.h>\n"},
        "emscripten": {"engine/platform/host/h.cpp": "void f() { emscripten_get_now(); }\n"},
        "the game": {"engine/core/c.cpp": '#include "screens/Menu.h"\n'},
        "platform layer": {"ui/u.cpp": '#include "engine/platform/host/host.h"\n'},
    }
    failures = []
    for label, change in [("clean", {})] + list(broken.items()):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in {**clean, **change}.items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w") as f:
                    f.write(text)
            faults = check(root)
        if label == "clean" and faults:
            failures.append("a clean tree was refused: " + "; ".join(faults))
        elif label != "clean" and not any(label.split()[0].lower() in f.lower() for f in faults):
            failures.append("a tree breaking the rule on " + label + " passed: " + "; ".join(faults))
    for f in failures:
        print("structure self-test: " + f)
    if not failures:
        print("structure self-test: every rule catches its fault")
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    faults = check(sys.argv[1])
    for f in faults:
        print("structure: " + f)
    if not faults:
        print("structure: no include cycle between engine folders; SDL and emscripten only in their shells")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
