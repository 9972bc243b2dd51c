#!/usr/bin/env python3
"""Runs the effect benchmark page in headless Chromium, once per routine
variant (one process each, as faces keep the routines they were bound with),
and prints a table of frames per second; the raw results go to OUT.json.

Usage: run_bench.py BENCH_PAGE_DIR OUT.json"""
import json
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from browser_test import Browser, serve  # noqa: E402

GOAL_FPS = 300


def main():
    page, out = sys.argv[1], sys.argv[2]
    if not shutil.which("chromium"):
        print("chromium is not installed")
        return 1
    work = tempfile.mkdtemp(prefix="tarlo-bench-")
    server, url = serve(page)
    results = {}
    try:
        for variant in ("simd", "plain"):
            browser = Browser(os.path.join(work, variant))
            try:
                browser.call("Page.navigate", url=url + "?variant=" + variant)
                state = browser.wait_for("window.benchState === 'done' || window.benchState === 'failed' ? "
                                         "window.benchState : null", 900)
                if state is None and browser.errors():
                    state = "error"
                if state != "done":
                    print("the %s run did not finish (%s): %s" % (variant, state, browser.errors()))
                    return 1
                results[variant] = browser.evaluate("window.benchResults")
            finally:
                browser.close()
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    with open(out, "w") as f:
        json.dump(results, f, indent=1)
    by_entry = {}
    for variant, rows in results.items():
        for row in rows:
            by_entry.setdefault(row["entry"], {})[variant] = row
    below = 0
    print("| entry | fps SIMD128 | fps plain | plain ≥ %d |" % GOAL_FPS)
    print("|---|---|---|---|")
    for entry in sorted(by_entry):
        row = by_entry[entry]
        if row.get("plain", {}).get("missing"):
            print("| %02d | missing | missing | |" % entry)
            continue
        plain = row["plain"]["fps"]
        below += plain < GOAL_FPS
        print("| %02d | %.0f | %.0f | %s |" % (entry, row["simd"]["fps"], plain, "yes" if plain >= GOAL_FPS else "NO"))
    print("%d effect(s) below %d fps with the plain routines" % (below, GOAL_FPS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
