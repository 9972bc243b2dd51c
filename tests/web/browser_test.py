#!/usr/bin/env python3
"""The page in headless Chromium, driven over the DevTools protocol (a pipe,
no downloads): the live show after a click on Start, then the page's capture
mode against the desktop capture tool's frames.

Usage: browser_test.py PAGE_DIR DESKTOP_BUILD_DIR
Exit 0 when every check passed, 1 otherwise, 77 when Chromium is missing."""
import base64
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--remote-debugging-pipe", "--window-size=1024,768"]
FRAME_W, FRAME_H = 512, 256
CAPTURE_FPS, CAPTURE_SEED = 30, 1234
# Frames of the capture comparison: the first, two in the title (entry 1,
# up to 31.8 s), one in entry 2 and one in entry 3 (from 84.5 s).
CAPTURE_FRAMES = [1, 240, 900, 1800, 2700]

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


def serve(folder):
    """A local server for `folder` on a free port: (server, its address)."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


class Browser:
    """One Chromium with one page, spoken to through fds 3 and 4."""

    def __init__(self, profile):
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def fds():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        flags = CHROMIUM_FLAGS + ["--user-data-dir=" + profile]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.process = subprocess.Popen([shutil.which("chromium")] + flags + ["about:blank"],
                                        # The pipe's ends are close-on-exec; only 3 and 4 remain.
                                        preexec_fn=fds, close_fds=False,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        for domain in ("Runtime", "Log", "Page"):
            self.call(domain + ".enable")

    def send(self, method, params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        return self.next_id

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_child, 1 << 20)
            if not chunk:
                raise RuntimeError("Chromium closed the pipe")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, **params):
        wanted = self.send(method, params)
        while True:
            message = self.receive()
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError(method + ": " + json.dumps(message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(expression + ": " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.1)
        return None

    def errors(self):
        found = []
        for e in self.events:
            p = e.get("params", {})
            if e["method"] == "Runtime.exceptionThrown":
                found.append(p["exceptionDetails"].get("text", "") + " " +
                             str(p["exceptionDetails"].get("exception", {}).get("description", "")))
            elif e["method"] == "Runtime.consoleAPICalled" and p.get("type") == "error":
                found.append(" ".join(str(a.get("value", a.get("description", ""))) for a in p["args"]))
            elif e["method"] == "Log.entryAdded" and p["entry"]["level"] == "error":
                found.append(p["entry"]["text"])
        return found

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def read_png_rgb(path):
    """RGB bytes of an 8-bit RGB or RGBA PNG without interlacing."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, path
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if channels == 4:
        pixels = b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4))
    return width, height, pixels


# Pixels of the show's area (the frame centred in the mode) that are not black.
LIT_PIXELS = """(() => {
  const c = document.getElementById('screen'), g = c.getContext('2d');
  const x = (c.width - %d) / 2, y = (c.height - %d) / 2;
  const d = g.getImageData(x, y, %d, %d).data;
  let lit = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) ++lit;
  return lit;
})()""" % (FRAME_W, FRAME_H, FRAME_W, FRAME_H)

STATUS = "[Module._tarlo_web_position(), Module._tarlo_web_show_ms(), Module._tarlo_web_entry()]"


def desktop_capture(build, frames_dir, seconds):
    """The desktop capture's entry starts and frames over the first `seconds`."""
    run = subprocess.run([os.path.join(build, "tarlo-capture"), "--data", os.path.join(build, "data"),
                          "--fps", str(CAPTURE_FPS), "--seed", str(CAPTURE_SEED), "--to", str(seconds),
                          "--frames", frames_dir, "--quiet"],
                         capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        raise RuntimeError("tarlo-capture failed: " + run.stderr)
    starts = []
    for line in run.stdout.splitlines():
        words = line.split()
        if len(words) == 3 and words[0] == "start":
            starts.append((float(words[2]), int(words[1])))
    return starts


def expected_entry(starts, show_seconds):
    """1-based entry the desktop capture had started last by this show time."""
    entry = 0
    for at, number in starts:
        if at <= show_seconds:
            entry = number
    return entry


def live_show(browser, url, starts):
    browser.call("Page.navigate", url=url)
    check(browser.wait_for("window.tarloState === 'ready'", 60) is not None, "the page loads and offers Start")
    box = browser.evaluate("(() => { const r = document.getElementById('start').getBoundingClientRect();"
                           " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)
    check(browser.wait_for("window.tarloState === 'running'", 10) is not None, "a click on Start starts the show")
    # Past the preload, into the show.
    first = browser.wait_for("(%s)[1] > 3000 ? %s : null" % (STATUS, STATUS), 60)
    check(first is not None, "the show clock passes 3 s")
    if first is None:
        return
    lit = browser.evaluate(LIT_PIXELS)
    check(lit > FRAME_W * FRAME_H // 50, "the canvas shows a picture (%d lit pixels)" % lit)
    position, show_ms, entry = first
    want = expected_entry(starts, show_ms / 1000.0)
    check(entry + 1 == want, "entry %d runs at %.3f s, as in the desktop capture (%d)" % (entry + 1, show_ms / 1000, want))
    time.sleep(2)
    later = browser.evaluate(STATUS)
    check(later[0] > position, "the music position advances (%04x to %04x)" % (position, later[0]))
    check(later[1] - show_ms > 1000, "the show clock advances with the audio (%d ms in about 2 s)" % (later[1] - show_ms))
    # The information overlay through the keyboard: I turns it on and off.
    # Its text (top left of the show's area) is brighter than the picture.
    bright = """(() => {
      const c = document.getElementById('screen'), g = c.getContext('2d');
      const x = (c.width - %d) / 2, y = (c.height - %d) / 2;
      const d = g.getImageData(x + 10, y + 10, 64, 24).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 600) ++n;
      return n;
    })()""" % (FRAME_W, FRAME_H)

    def press_i():
        for kind in ("keyDown", "keyUp"):
            browser.call("Input.dispatchKeyEvent", type=kind, code="KeyI", key="i", windowsVirtualKeyCode=0x49)
        time.sleep(0.3)
        return browser.evaluate(bright)

    off = browser.evaluate(bright)
    on = press_i()
    off_again = press_i()
    check(on > max(off, off_again) + 30,
          "key I shows the overlay and hides it again (%d, %d, %d bright pixels)" % (off, on, off_again))
    # Full screen through the page's button (a real click, as browsers ask).
    box = browser.evaluate("(() => { const r = document.getElementById('fullscreen').getBoundingClientRect();"
                           " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)
    full = browser.wait_for("document.fullscreenElement ? document.fullscreenElement.id : null", 5)
    time.sleep(0.3)
    check(full == "stage" and browser.evaluate(LIT_PIXELS) > 0, "Full screen shows the running show (%s)" % full)
    browser.evaluate("document.fullscreenElement ? document.exitFullscreen() : null")
    # The right arrow seeks 5 s ahead. The first seek finds the row map on the
    # page's only thread; the clock alone moves less than 3 s in the wait.
    before = browser.evaluate(STATUS)[1]
    pressed = time.monotonic()
    for kind in ("keyDown", "keyUp"):
        browser.call("Input.dispatchKeyEvent", type=kind, code="ArrowRight", key="ArrowRight",
                     windowsVirtualKeyCode=0x27)
    jumped = browser.wait_for("(%s)[1] > %d ? %s : null" % (STATUS, before + 4500, STATUS), 3)
    check(jumped is not None, "the right arrow seeks ahead (show clock %.3f s to %s, %.1f s after the key)"
          % (before / 1000, "%.3f s" % (jumped[1] / 1000) if jumped else "no jump", time.monotonic() - pressed))
    # Escape ends the show; the page says so and keeps the last picture.
    for kind in ("keyDown", "keyUp"):
        browser.call("Input.dispatchKeyEvent", type=kind, code="Escape", key="Escape", windowsVirtualKeyCode=0x1B)
    state = browser.wait_for("window.tarloState !== 'running' ? window.tarloState : null", 10)
    check(state == "ended" and browser.evaluate(LIT_PIXELS) > 0, "Escape ends the show (%s)" % state)
    errors = browser.errors()
    check(not errors, "no error in the console" + ("" if not errors else ": " + "; ".join(errors[:3])))


def capture_mode(browser, url, frames_dir):
    query = ",".join(str(v) for v in [CAPTURE_FPS, CAPTURE_SEED] + CAPTURE_FRAMES)
    browser.call("Page.navigate", url=url + "?capture=" + query)
    done = browser.wait_for("(window.tarloFrames && Object.keys(window.tarloFrames).length === %d)"
                            " || window.tarloState === 'failed'"
                            % len(CAPTURE_FRAMES), 300)
    check(done is not None and browser.evaluate("window.tarloState") != "failed", "the page's capture mode runs")
    for number in CAPTURE_FRAMES:
        encoded = browser.evaluate("window.tarloFrames[%d] || null" % number)
        path = os.path.join(frames_dir, "frame%06d.png" % number)
        if encoded is None or not os.path.exists(path):
            check(False, "frame %d exists in both captures" % number)
            continue
        web = base64.b64decode(encoded)
        width, height, desktop = read_png_rgb(path)
        same = (width, height) == (FRAME_W, FRAME_H) and web == desktop
        differing = sum(1 for i in range(0, min(len(web), len(desktop)), 3) if web[i:i + 3] != desktop[i:i + 3])
        check(same, "frame %d equals the desktop capture's (%d pixels differ)" % (number, differing))


def fatal_in_page(browser, page, work):
    """A broken archive: the show's fatal message appears in the page."""
    broken = os.path.join(work, "broken")
    shutil.copytree(page, broken)
    with open(os.path.join(broken, "tarlo.dat"), "wb") as f:
        f.write(b"not an archive" * 100)
    server, url = serve(broken)
    try:
        browser.call("Page.navigate", url=url)
        browser.wait_for("window.tarloState === 'ready'", 60)
        browser.evaluate("document.getElementById('start').click()")
        state = browser.wait_for("window.tarloState === 'failed' ? 'failed' : null", 60)
        shown = browser.evaluate("document.getElementById('message').hidden ? null : "
                                 "[document.getElementById('message-caption').textContent, "
                                 "document.getElementById('message-text').textContent]")
        check(state == "failed" and shown is not None and shown[0] == "Error!" and shown[1] != "",
              "a fatal error ends the show with its message in the page (%s)" % (shown,))
    finally:
        server.shutdown()


def main():
    page, build = sys.argv[1], sys.argv[2]
    if not shutil.which("chromium"):
        print("chromium is not installed: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="tarlo-browser-")
    server, url = serve(page)
    try:
        frames_dir = os.path.join(work, "frames")
        starts = desktop_capture(build, frames_dir, (max(CAPTURE_FRAMES) + 1) / CAPTURE_FPS + 1)
        browser = Browser(os.path.join(work, "profile"))
        try:
            live_show(browser, url, starts)
            capture_mode(browser, url, frames_dir)
            fatal_in_page(browser, page, work)
        finally:
            browser.close()
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
