#!/usr/bin/env python3
"""The layer check on small trees of its own: what it lets through, what it
refuses and what it says. Usage: check_layers_test.py PATH/TO/check_layers.py"""
import pathlib
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

# (what, {file under src/: headers it includes}, passes, words the refusal names)
CASES = [
    ("includes of the own layer and below pass",
     {"core/a.h": [], "platform/b.h": ["core/a.h"], "shell/c.cpp": ["platform/b.h", "core/a.h"]}, True, []),
    ("the scene layer's two folders see each other",
     {"scene/s.h": ["render/r.h"], "render/r.h": [], "render/r.cpp": ["scene/s.h"]}, True, []),
    ("a file outside the layers is left alone",
     {"other/x.cpp": ["shell/c.h"], "shell/c.h": []}, True, []),
    ("a platform file including a display header",
     {"display/d.h": [], "platform/p.cpp": ["display/d.h"]}, False,
     ["platform/p.cpp", "display/d.h", "layer display", "own layer platform"]),
    ("a header of core including one of the shell",
     {"shell/m.h": [], "core/t.h": ["shell/m.h"]}, False, ["core/t.h", "shell/m.h"]),
    ("an upward include of a header that does not exist",
     {"resources/r.cpp": ["display/gone.h"]}, False, ["resources/r.cpp", "display/gone.h"]),
    ("headers including each other in a circle",
     {"display/a.h": ["display/b.h"], "display/b.h": ["display/c.h"], "display/c.h": ["display/a.h"]}, False,
     ["circle", "display/a.h -> display/b.h -> display/c.h -> display/a.h"]),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, headers in files.items():
            path = pathlib.Path(root, "src", name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text("".join(f'#include "{h}"\n' for h in headers) + "#include <vector>\n")
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


failed = 0
for what, files, passes, words in CASES:
    result = run(files)
    problems = []
    if (result.returncode == 0) != passes:
        problems.append(f"exit code {result.returncode}")
    problems += [f"does not name {w!r}" for w in words if w not in result.stderr]
    if problems:
        failed += 1
        print(f"FAIL {what}: {', '.join(problems)}\n{result.stdout}{result.stderr}")
print(f"{len(CASES) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
