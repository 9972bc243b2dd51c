#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a higher layer, or when
headers include each other in a circle.

Layers, bottom to top; a file may include its own layer and those below.
A file belongs to the first layer with a matching pattern.

The build reads the list (--layers): each layer compiles against its own and
lower folders only, so an upward include fails to compile as well.
"""
import fnmatch
import pathlib
import re
import sys

LAYERS = [
    ("core", ["core/*"]),
    ("platform", ["platform/*"]),
    ("resources", ["resources/*"]),
    ("display", ["display/*"]),
    ("scene", ["scene/*", "render/*"]),  # the scene binds faces through the render registry
    ("parts", ["parts/*"]),
    ("shell", ["shell/*"]),
]


def layer_of(path):
    for rank, (_, patterns) in enumerate(LAYERS):
        if any(fnmatch.fnmatch(path, p) for p in patterns):
            return rank
    return None


def cycle_in(includes):
    """One circle of headers including each other (its path, first = last), or None."""
    state = {}  # 1 while on the walk, 2 when done

    def walk(name, path):
        state[name] = 1
        path.append(name)
        for header in includes.get(name, ()):
            if state.get(header) == 1:
                return path[path.index(header):] + [header]
            if header not in state:
                found = walk(header, path)
                if found:
                    return found
        path.pop()
        state[name] = 2
        return None

    for name in sorted(includes):
        if name not in state:
            found = walk(name, [])
            if found:
                return found
    return None


def main(root):
    src = pathlib.Path(root) / "src"
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    upward = []
    includes = {}
    for f in sorted(src.rglob("*")):
        if f.suffix not in (".h", ".cpp"):
            continue
        name = f.relative_to(src).as_posix()
        own = layer_of(name)
        headers = include.findall(f.read_text(errors="replace"))
        includes[name] = [h for h in headers if (src / h).is_file()]
        for header in headers:
            target = layer_of(header)
            if own is not None and target is not None and target > own:
                upward.append((name, header))
    for own, header in upward:
        print(f"{own}: includes {header} of layer {LAYERS[layer_of(header)][0]}, "
              f"above its own layer {LAYERS[layer_of(own)][0]}", file=sys.stderr)
    cycle = cycle_in(includes)
    if cycle:
        print("headers include each other in a circle: " + " -> ".join(cycle), file=sys.stderr)
    if upward or cycle:
        return 1
    print("layers: no upward include, no circle")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--layers"]:
        # For the build: one line per layer, "name folder...", bottom first.
        for name, patterns in LAYERS:
            print(name, " ".join(p.split("/")[0] for p in patterns))
        sys.exit(0)
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent))
