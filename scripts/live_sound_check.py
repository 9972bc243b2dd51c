#!/usr/bin/env python3
"""Records a PulseAudio source with arrival times, and checks a live recording
of the show against its offline render (see scripts/live-sound.sh).

  live_sound_check.py record RAW TIMES SOURCE
  live_sound_check.py check WORK_FOLDER

The recording's time line: each chunk parec hands over is stamped with
time.monotonic() (the clock the show's steady clock uses) when it arrives.
A chunk cannot arrive before its first sample was played, so the earliest
of (arrival - first sample's offset) places sample 0 on the monotonic
clock, late only by the monitor's smallest delivery delay; parec asks for
2 ms fragments, which keeps the sink's blocks that short.
"""
import os
import re
import signal
import subprocess
import sys
import time
import wave

RATE = 44100
FRAGMENT_MS = int(os.environ.get('TARLO_LIVE_FRAGMENT_MS', '15'))


def record(raw_path, times_path, source):
    # Started in the background by a script, which ignores SIGINT there:
    # SIGTERM ends the recording.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    parec = subprocess.Popen(
        ["parec", "-d", source, "--format=s16le", "--rate=%d" % RATE, "--channels=2", "--raw",
         "--latency-msec=%d" % FRAGMENT_MS, "--process-time-msec=%d" % FRAGMENT_MS],
        stdout=subprocess.PIPE, bufsize=0)
    offset = 0
    with open(raw_path, "wb") as raw, open(times_path, "w") as times:
        times.write("start\n")
        times.flush()
        try:
            while True:
                chunk = parec.stdout.read(4096)
                now = time.monotonic()
                if not chunk:
                    break
                raw.write(chunk)
                times.write("%d %d %.6f\n" % (offset, len(chunk) // 4, now))
                offset += len(chunk) // 4
        finally:
            parec.terminate()


def mono(samples):
    import numpy as np
    stereo = samples.reshape(-1, 2).astype(np.float64)
    return (stereo[:, 0] + stereo[:, 1]) / 65536.0


def correlate_lag(a, b, max_lag):
    """Lag d (|d| <= max_lag) that best matches a[n + d] to b[n], by FFT."""
    import numpy as np
    n = 1
    while n < len(a) + len(b):
        n *= 2
    fa = np.fft.rfft(a, n)
    fb = np.fft.rfft(b, n)
    c = np.fft.irfft(fa * np.conj(fb), n)
    lags = np.concatenate([np.arange(0, max_lag + 1), np.arange(-max_lag, 0)])
    values = np.concatenate([c[:max_lag + 1], c[n - max_lag:]])
    best = int(lags[int(np.argmax(values))])
    # The correlation of b with the stretch of a it matches.
    if best >= 0:
        matched = a[best: best + len(b)]
        part = b[: len(matched)]
    else:
        part = b[-best:]
        matched = a[: len(part)]
        part = part[: len(matched)]
    norm = np.sqrt(np.dot(matched, matched) * np.dot(part, part)) or 1.0
    return best, float(np.dot(matched, part) / norm)


def check(work):
    import numpy as np
    failures = []
    with wave.open(os.path.join(work, "offline.wav")) as w:
        offline = mono(np.frombuffer(w.readframes(w.getnframes()), dtype="<i2"))
    live = mono(np.fromfile(os.path.join(work, "live.raw"), dtype="<i2"))
    arrivals = []
    with open(os.path.join(work, "live.times")) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                arrivals.append((int(parts[0]), int(parts[1]), float(parts[2])))
    origin = min(t - first / RATE for first, _, t in arrivals)
    log = open(os.path.join(work, "show.log")).read()
    clock_origin = float(re.search(r"clock origin ([0-9.]+) s", log).group(1))
    escape = float(open(os.path.join(work, "escape.time")).read())

    # Where the music begins in the recording: one lag for its first 10 s,
    # searched around the first sound of each.
    half = RATE // 2
    off_first = int(np.argmax(np.abs(offline) > 1e-3))
    live_first = int(np.argmax(np.abs(live) > 1e-3))
    if live_first < half:
        failures.append("the recording starts with sound: it began too late")
    d, corr = correlate_lag(live[live_first - half: live_first + 10 * RATE + half],
                            offline[off_first: off_first + 10 * RATE], half)
    lag = live_first - half + d - off_first
    print("alignment: offline sample 0 is recording sample %d (correlation %.4f)" % (lag, corr))

    # The music heard until Escape (less the fade and a margin).
    end_live = int((escape - origin) * RATE) - RATE // 10
    span = min(len(offline), end_live - lag)
    if span < 10 * RATE:
        failures.append("only %.1f s of music recorded" % (span / RATE))

    # One alignment throughout: a lag per second, none may move.
    lags = []
    window = RATE
    for start in range(0, span - window, window):
        off = offline[start: start + window]
        if np.dot(off, off) < 1e-3:
            continue
        rec = live[lag + start - 2205: lag + start + window + 2205]
        d, c = correlate_lag(rec, off, 2205)
        lags.append((start / RATE, d - 2205, c))
    moved = [(t, d, c) for t, d, c in lags if abs(d) > 1 or c < 0.9]
    print("per-second alignment: %d windows, lag range %d..%d samples, lowest correlation %.4f" % (
        len(lags), min(d for _, d, _ in lags), max(d for _, d, _ in lags), min(c for _, _, c in lags)))
    if moved:
        failures.append("alignment moved: " + ", ".join("%.0f s: %+d (%.3f)" % m for m in moved[:10]))
    if len(lags) >= 2:
        times = np.array([t for t, _, _ in lags])
        values = np.array([d for _, d, _ in lags], dtype=np.float64)
        slope = np.polyfit(times, values, 1)[0]
        print("drift: %.3f samples per second (speed ratio %.8f)" % (slope, 1 + slope / RATE))
        if abs(slope) > 0.05:
            failures.append("drift of %.3f samples per second" % slope)

    # No gap: every 20 ms window keeps 1 % of the offline energy where the
    # offline render is not itself near silence.
    step = RATE // 50
    gaps = []
    for start in range(0, span - step, step):
        e_off = float(np.dot(offline[start: start + step], offline[start: start + step]))
        if e_off < step * 1e-6:  # below about -60 dBFS
            continue
        rec = live[lag + start: lag + start + step]
        e_live = float(np.dot(rec, rec))
        if e_live < 0.01 * e_off:
            gaps.append((start / RATE, e_live / e_off))
    print("20 ms windows below 1 %% of the offline energy: %d" % len(gaps))
    if gaps:
        failures.append("gaps at " + ", ".join("%.2f s (%.4f)" % g for g in gaps[:10]))

    # Picture and sound: the time the show took each row event for (the
    # clock read when its sync ran, which the timeline hands to the parts)
    # against the time that row is heard in the recording. The row's place
    # in the sound comes from the offline render's own row events.
    offline_log = open(os.path.join(work, "offline.log")).read()
    offline_starts = {int(n): float(t) for n, t in re.findall(r"^start (\d+) ([0-9.]+)$", offline_log, re.M)}
    offline_orders = {}
    for line in open(os.path.join(work, "offline.rows")):
        ms, order, row = (int(v) for v in line.split())
        if row == 0 and order not in offline_orders:
            offline_orders[order] = ms / 1000.0
    probes = []
    for n, event, acted in re.findall(r"entry (\d+) starts: event ([0-9.]+) s, acted ([0-9.]+) s", log):
        if int(n) in offline_starts:
            probes.append(("entry %s start" % n, offline_starts[int(n)], float(event), float(acted)))
    for order, heard_at in re.findall(r"sound: order (\d+) heard at ([0-9.]+) s", log):
        if int(order) in offline_orders:
            probes.append(("order %s row 0" % order, offline_orders[int(order)], float(heard_at), None))
    worst = 0.0
    for what, offline_time, event, acted in probes:
        if offline_time * RATE >= span:
            continue
        heard = origin + (offline_time * RATE + lag) / RATE
        difference = clock_origin + event - heard
        turn = "" if acted is None else ", loop turn %+.1f ms" % ((clock_origin + acted - heard) * 1000)
        print("%-16s heard at %7.3f s, the show's time for it %+6.1f ms%s" % (
            what, heard - origin, difference * 1000, turn))
        worst = max(worst, abs(difference))
    print("worst picture/sound difference: %.1f ms" % (worst * 1000))
    if worst > 0.017:
        failures.append("picture and sound %.1f ms apart" % (worst * 1000))

    # Escape to silence: the first 20 ms window after the key that stays
    # below -60 dBFS for good.
    esc = int((escape - origin) * RATE)
    quiet_from = None
    for start in range(esc, len(live) - step, step):
        rms = np.sqrt(np.mean(live[start: start + step] ** 2))
        if rms < 1e-3:
            if quiet_from is None:
                quiet_from = start
        else:
            quiet_from = None
    level = [np.sqrt(np.mean(live[s: s + step] ** 2)) for s in range(esc - 10 * step, esc, step)]
    before = float(np.median(level)) if level else 0.0
    fade_from = next((s for s in range(esc, len(live) - step, step)
                      if np.sqrt(np.mean(live[s: s + step] ** 2)) < 0.5 * before), None)
    if quiet_from is not None:
        print("Escape to silence: %.0f ms%s" % (
            (quiet_from - esc) * 1000 / RATE,
            "" if fade_from is None else ", to half the level: %.0f ms" % ((fade_from - esc) * 1000 / RATE)))
    else:
        failures.append("no silence after Escape")

    for f in failures:
        print("FAIL:", f)
    print("live sound checks %s" % ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "record":
        record(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    else:
        sys.exit(__doc__)
