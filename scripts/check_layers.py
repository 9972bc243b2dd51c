#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a higher layer.

Layers, bottom to top; a file may include its own layer and those below.
A file belongs to the first layer with a matching pattern. Includes that
run upward today and are still to be mended are listed in KNOWN; the check
also fails when one of them is gone, so the list only shrinks.

The build reads both lists (--layers, --known-files): each layer compiles
against its own and lower folders only, so an upward include not listed
here fails to compile as well.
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

KNOWN = set(" ".join(line.split()[:2]) for line in """
platform/display_headless.cpp display/video_manager.h    the back-ends implement a contract above them
platform/display_headless.h display/screen_manager.h
platform/display_sdl.h display/screen_manager.h
resources/screenshot.cpp display/image_converter.h       screenshots convert through the display's converters
core/timeline.cpp shell/music.h                          the timeline reads the music position
core/timeline.cpp platform/sound_library.h               a seek finds its row in the music's row map
platform/web/display_web.cpp display/video_manager.h     the browser back-end implements the contract above it
platform/web/display_web.cpp resources/image.h
""".strip().splitlines() if line.strip())


def layer_of(path):
    for rank, (_, patterns) in enumerate(LAYERS):
        if any(fnmatch.fnmatch(path, p) for p in patterns):
            return rank
    return None


def main(root):
    src = pathlib.Path(root) / "src"
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    found = set()
    for f in sorted(src.rglob("*")):
        if f.suffix not in (".h", ".cpp"):
            continue
        name = f.relative_to(src).as_posix()
        own = layer_of(name)
        for header in include.findall(f.read_text(errors="replace")):
            target = layer_of(header)
            if own is None or target is None:
                continue
            if target > own:
                found.add(f"{name} {header}")
    bad = 0
    for v in sorted(found - KNOWN):
        own, header = v.split()
        print(f"{own}: includes {header} of layer {LAYERS[layer_of(header)][0]}, "
              f"above its own layer {LAYERS[layer_of(own)][0]}", file=sys.stderr)
        bad = 1
    for v in sorted(KNOWN - found):
        print(f"{v}: no longer included upward; take it off the list in {__file__}", file=sys.stderr)
        bad = 1
    if not bad:
        print(f"layers: no new upward include ({len(found)} known ones left)")
    return bad


if __name__ == "__main__":
    if sys.argv[1:] == ["--layers"]:
        # For the build: one line per layer, "name folder...", bottom first.
        for name, patterns in LAYERS:
            print(name, " ".join(p.split("/")[0] for p in patterns))
        sys.exit(0)
    if sys.argv[1:] == ["--known-files"]:
        # For the build: the sources that still include upward, themselves or
        # through a header of their layer on the list, see every folder.
        src = pathlib.Path(__file__).resolve().parent.parent / "src"
        upward = {v.split()[0] for v in KNOWN}
        include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
        for f in sorted(src.rglob("*.cpp")):
            name = f.relative_to(src).as_posix()
            if name in upward or any(h in upward and layer_of(h) == layer_of(name)
                                     for h in include.findall(f.read_text(errors="replace"))):
                print(name)
        sys.exit(0)
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent))
