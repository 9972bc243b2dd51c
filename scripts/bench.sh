#!/usr/bin/env bash
# Runs every benchmark program with JSON output and prints one summary:
# each effect's frames per second (SIMD and plain) and allocations per frame
# and per sync event,
# the presentation per display layout, the start-up preload time, the whole
# show captured at 30 frames per second (time and peak resident memory, from
# /usr/bin/time -v), the capture rows (the whole show at 60 fps as 1920x1080
# and 512x256 PNG frames, on all cores and on one, and as a 1920x1080 video),
# and every ratio against peers (pixman, SDL, memcpy, memset) and between
# SIMD and plain twins found in the other programs.
#
# Usage: scripts/bench.sh [--quick] [--capture-only] [BUILD_DIR]   (default BUILD_DIR: build)
#   --quick          short runs (min time 0.02 s per benchmark, 20 s of show per capture row)
#   --capture-only   only the capture rows
# The JSON files and logs stay in BUILD_DIR/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0 capture_only=0
build=build
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    --capture-only) capture_only=1 ;;
    -h|--help) sed -n 2,15p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) build="$arg" ;;
  esac
done
[ -d "$build" ] || { echo "bench.sh: no build folder $build (run scripts/setup.sh first)" >&2; exit 1; }
out="$build/bench-results"
mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.log

extra=()
# The whole-show figures are medians of three runs: the machine is shared.
repeat=(--benchmark_repetitions=3)
if [ "$quick" = 1 ]; then extra=(--benchmark_min_time=0.02); repeat=(); fi

run() {  # run NAME JSON ARGS...: one benchmark program, JSON to a file
  local name="$1" json="$2"; shift 2
  echo "running $name $*" >&2
  if ! "$build/$name" --benchmark_format=json "${extra[@]}" "$@" >"$out/$json" 2>"$out/${json%.json}.log"; then
    echo "bench.sh: $name failed (see $out/${json%.json}.log)" >&2
  fi
}

for program in "$build"/*_bench; do
  [ -x "$program" ] && [ "$capture_only" = 0 ] || continue
  name=$(basename "$program")
  case "$name" in
    show_bench)
      run show_bench show_bench_simd.json --variant=simd "${repeat[@]}"
      run show_bench show_bench_plain.json --variant=plain --benchmark_filter='^part/' "${repeat[@]}" ;;
    *) run "$name" "$name.json" ;;
  esac
done

# Capture rows: label|wall seconds|peak resident KB|show seconds covered.
: > "$out/capture_rows.txt"
measure_capture() {  # measure_capture LABEL SHOW_SECONDS ARGS... (FRAMES in ARGS: a scratch folder)
  local label="$1" span="$2"; shift 2
  local dir="$out/capture-scratch" args=() a
  rm -rf "$dir"; mkdir -p "$dir"
  for a in "$@"; do args+=("${a//FRAMES/$dir}"); done
  # A whole show of 1080p frames would fill the disk: frames are swept away as
  # they come (a file being written is only unlinked; its writing goes on).
  ( while sleep 1; do find "$dir" -name 'frame*.png' -delete 2>/dev/null; done ) &
  local sweeper=$!
  echo "running tarlo-capture ${args[*]}" >&2
  if /usr/bin/time -v -o "$out/capture_row_time.log" "$build/tarlo-capture" --data "$build/data" --seed 1 \
       --quiet "${args[@]}" >"$out/capture_row.log" 2>&1; then
    local secs rss
    secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {
        n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$out/capture_row_time.log")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out/capture_row_time.log")
    echo "$label|$secs|$rss|$span" >> "$out/capture_rows.txt"
  else
    echo "bench.sh: capture row '$label' failed (see $out/capture_row.log)" >&2
  fi
  kill "$sweeper" 2>/dev/null; wait "$sweeper" 2>/dev/null || true
  rm -rf "$dir"
}

capture_seconds="" capture_rss_kb=""
if [ -x "$build/tarlo-capture" ] && [ -x /usr/bin/time ] && [ -f "$build/data/tarlo.dat" ]; then
  show=422.4 to=() single_to=(--to 60) single_span=60
  if [ "$quick" = 1 ]; then show=20 to=(--to 20) single_to=(--to 20) single_span=20; fi
  measure_capture "1920x1080 PNG frames, all cores (goal: whole show under 60 s)" "$show" \
    --fps 60 --size 1920x1080 --frames FRAMES "${to[@]}"
  # One job takes minutes a show-minute: its row covers the first minute.
  measure_capture "1920x1080 PNG frames, --jobs 1" "$single_span" \
    --fps 60 --size 1920x1080 --jobs 1 --frames FRAMES "${single_to[@]}"
  measure_capture "512x256 PNG frames, all cores (goal: whole show under 10 s)" "$show" \
    --fps 60 --frames FRAMES "${to[@]}"
  if command -v ffmpeg >/dev/null; then
    measure_capture "--video --size 1920x1080 (x264 medium, crf 18)" "$show" \
      --fps 60 --size 1920x1080 --video FRAMES/show.mp4 "${to[@]}"
  fi
fi
print_capture_rows() {
  [ -s "$out/capture_rows.txt" ] || { echo "Capture at 60 fps: not measured"; return; }
  python3 - "$out/capture_rows.txt" <<'PY'
import sys
print("Capture at 60 fps: wall time, x real time, frames/s, peak resident memory (ffmpeg's included)")
for line in open(sys.argv[1]):
    label, secs, rss, span = line.rstrip("\n").split("|")
    secs, span = float(secs), float(span)
    whole = f"  (whole show {422.4 / span * secs:.0f} s at this rate)" if span < 422 else ""
    print(f"  {label:<62} {secs:7.1f} s  {span / secs:5.2f}x  {span * 60 / secs:6.0f} frames/s  "
          f"{float(rss) / 1024:6.1f} MB{whole}")
PY
}
if [ "$capture_only" = 1 ]; then
  print_capture_rows
  exit 0
fi
if [ -x "$build/tarlo-capture" ] && [ -x /usr/bin/time ] && [ -f "$build/data/tarlo.dat" ]; then
  echo "running tarlo-capture --fps 30 (the whole show)" >&2
  if /usr/bin/time -v -o "$out/capture_time.log" "$build/tarlo-capture" --data "$build/data" --fps 30 \
       --seed 1 --quiet >"$out/capture.log" 2>&1; then
    capture_seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {
        n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$out/capture_time.log")
    capture_rss_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out/capture_time.log")
  else
    echo "bench.sh: the capture failed (see $out/capture.log)" >&2
  fi
else
  echo "bench.sh: capture skipped (needs $build/tarlo-capture, /usr/bin/time and the generated data)" >&2
fi

python3 - "$out" "$capture_seconds" "$capture_rss_kb" <<'PY'
import json, os, re, sys

out, capture_seconds, capture_rss_kb = sys.argv[1], sys.argv[2], sys.argv[3]

def load(name):
    path = os.path.join(out, name)
    try:
        with open(path) as f:
            return json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        return []

def by_name(rows):
    # With repetitions the median aggregate stands for the benchmark.
    named = {r["name"]: r for r in rows if r.get("run_type", "iteration") == "iteration"}
    for r in rows:
        if r.get("run_type") == "aggregate" and r.get("aggregate_name") == "median":
            named[r["run_name"]] = r
    return named

def fmt(v, digits=0):
    return "-" if v is None else f"{v:,.{digits}f}"

effects = {
    1: "opening title over light bands", 2: "wire tube with scrolling strips",
    3: "hive flight", 4: "ring scene over a picture", 5: "pulsing pipe",
    6: "light knot and ring grid", 7: "wire-frame tubes with credits",
    8: "pulsing spheres with figures", 9: "morphing sphere", 10: "light-beam scene",
    11: "flared wire-frame scene", 12: "finned sphere with greetings",
    13: "flare sphere with rays and snow", 14: "spiked objects and final fade",
    15: "greetings scroller (unscheduled)",
}
simd = by_name(load("show_bench_simd.json"))
plain = by_name(load("show_bench_plain.json"))

def counter(rows, name, key):
    r = rows.get(name)
    if r is None or r.get("error_occurred"):
        return None
    return r.get(key)

def status(rows, name):
    r = rows.get(name)
    if r is None:
        return "not run"
    if r.get("error_occurred"):
        msg = r.get("error_message", "error")
        return "missing" if msg.startswith("missing") else msg
    return ""

print()
print("Effects (fps: median over five show times in the entry; goal 1,000 with SIMD)")
print(f"{'#':>2}  {'effect':<34} {'fps simd':>10} {'fps plain':>10} {'simd/plain':>10} {'min simd':>9} {'allocs/frame':>12} {'allocs/sync':>11}  note")
short = []
for n in range(1, 16):
    s_name, p_name = f"part/{n:02d}/simd", f"part/{n:02d}/plain"
    fs, fp = counter(simd, s_name, "fps"), counter(plain, p_name, "fps")
    note = status(simd, s_name)
    if fs is not None and fs < 1000:
        note = "below goal"
        short.append(n)
    ratio = fs / fp if fs and fp else None
    allocs = counter(simd, s_name, "allocs_per_frame")
    sync_allocs = counter(simd, s_name, "allocs_per_sync")
    print(f"{n:02d}  {effects[n]:<34} {fmt(fs):>10} {fmt(fp):>10} {fmt(ratio, 2):>10} "
          f"{fmt(counter(simd, s_name, 'fps_min')):>9} {fmt(allocs, 2):>12} {fmt(sync_allocs, 2):>11}  {note}")
if short:
    print("  below 1,000 fps with SIMD: " + ", ".join(f"{n:02d}" for n in short))

print()
print("Presentation of one frame (border clear, conversion, flip into a 512x384 mode)")
print(f"{'layout':<10} {'fps simd':>10} {'fps plain':>10} {'simd/plain':>10}")
for name in simd:
    m = re.fullmatch(r"present/(\w+)/simd", name)
    if not m:
        continue
    fs = counter(simd, name, "fps")
    fp = counter(simd, f"present/{m.group(1)}/plain", "fps")
    print(f"{m.group(1):<10} {fmt(fs):>10} {fmt(fp):>10} {fmt(fs / fp if fs and fp else None, 2):>10}")

print()
start = by_name(load("startup_bench.json"))
st = next((r for n, r in start.items() if n.startswith("startup_preload") and not r.get("error_occurred")), None)
print("Start-up preload (main to music start, no display; goal 0.5 s): "
      + (f"{st['seconds']:.3f} s median, peak {st['peak_rss_mb']:.1f} MB" if st else "not measured"))
if capture_seconds:
    rss = float(capture_rss_kb) / 1024
    print(f"Whole show captured at 30 fps (goal 30 s): {float(capture_seconds):.1f} s, "
          f"peak resident memory {rss:.1f} MB (goal 100 MB)")
else:
    print("Whole show captured at 30 fps: not measured")

print()
print("Ratios against peers and between SIMD and plain twins (above 1: ours / SIMD faster)")
for fname in sorted(os.listdir(out)):
    if not fname.endswith(".json") or fname.startswith("show_bench") or fname == "startup_bench.json":
        continue
    rows = by_name(load(fname))
    lines = []
    for name, r in rows.items():
        found = {k: v for k, v in r.items() if re.search(r"(^|_)vs_", k) and isinstance(v, (int, float))}
        # Plain and SIMD twins named side by side: simd::x against plain::x,
        # simd:1 or set:N against simd:0 or set:0.
        rate_key = next((k for k in ("pixels_per_second", "items_per_second", "bytes_per_second") if k in r), None)
        twin = None
        if "simd::" in name:
            twin = name.replace("simd::", "plain::")
        elif re.search(r"(simd|set):[1-9]", name):
            twin = re.sub(r"(simd|set):[1-9]", r"\1:0", name)
        if twin and twin in rows and rate_key and rows[twin].get(rate_key):
            found["simd/plain"] = r[rate_key] / rows[twin][rate_key]
        if r.get("plain_Gpx_s") and "ours_Gpx_s" in r:
            found["simd/plain"] = r["ours_Gpx_s"] / r["plain_Gpx_s"]
        # Span routines against memset/memcpy of the same number of bytes.
        m = re.fullmatch(r"BM_(flat|texture)_span<.*>/(\d+)", name)
        if m and "pixels_per_second" in r:
            which = "memset" if m.group(1) == "flat" else "memcpy"
            peer = rows.get(f"BM_{which}/{m.group(2)}")
            if peer and peer.get("pixels_per_second"):
                found["vs_" + which] = r["pixels_per_second"] / peer["pixels_per_second"]
        if found:
            shown = re.sub(r"/iterations:\d+$", "", name)
            lines.append(f"  {shown:<52} " + "  ".join(f"{k}={v:.2f}" for k, v in sorted(found.items())))
    if lines:
        print(fname[:-5])
        print("\n".join(lines))
PY
print_capture_rows
