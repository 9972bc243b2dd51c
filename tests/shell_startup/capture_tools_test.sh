#!/usr/bin/env bash
# tarlo-capture as a user meets it: --help, --version and a wrong argument;
# only the fatal message when the data is missing; frames at screen sizes
# placed and scaled as the full-screen display does; the same files whatever
# --jobs; a 10 s 1920x1080 video with its sound; a contact sheet; and an
# interrupted capture saying so, exiting 130/143, its files named partial.
set -uo pipefail
capture=$1 data=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$data/tarlo.dat" ] && [ -f "$data/7davora2.xm" ] || fail "generated data missing in $data"
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "ffmpeg or ffprobe missing"; exit 77; }
rm -rf "$work"; mkdir -p "$work"

# --help, --version, wrong arguments.
"$capture" --help > "$work/help.out" 2> "$work/help.err"; code=$?
[ $code = 0 ] && grep -q "^Usage: tarlo-capture" "$work/help.out" && [ ! -s "$work/help.err" ] \
  || fail "--help: exit $code, $(head -2 "$work/help.out")"
grep -q "level 1" "$work/help.out" || fail "--help does not say the PNG compression level"
"$capture" --version > "$work/version.out"; code=$?
[ $code = 0 ] && grep -qE "^tarlo-capture [0-9]+\.[0-9]+" "$work/version.out" || fail "--version: exit $code"
for bad in "--bogus" "--fps" "--fps 0" "--size 1920" "--size 0x0" "--filter blurry" "--jobs 0" \
           "--crf 60" "--preset warp" "--from soon" "--from -5" "--per-entry 0"; do
  # shellcheck disable=SC2086
  "$capture" $bad > "$work/bad.out" 2> "$work/bad.err"; code=$?
  [ $code = 2 ] || fail "'$bad': exit $code, not 2"
  grep -q "^Usage: tarlo-capture" "$work/bad.err" && [ ! -s "$work/bad.out" ] || fail "'$bad': no usage on stderr"
done

# Missing data: the fatal message alone, no summary first.
mkdir -p "$work/empty"
"$capture" --data "$work/empty" --quiet > "$work/empty.out" 2> "$work/empty.err"; code=$?
[ $code != 0 ] || fail "missing data accepted"
[ ! -s "$work/empty.out" ] || fail "missing data: summary printed: $(cat "$work/empty.out")"
grep -q "tarlo.dat" "$work/empty.err" || fail "missing data: $(cat "$work/empty.err")"

# Raw RGB of a PNG, and checks on it, by a few lines of Python.
rgb() { ffmpeg -loglevel error -i "$1" -f rawvideo -pix_fmt rgb24 - ; }

span="--data $data --fps 4 --seed 7 --from 100 --to 101 --quiet"
# shellcheck disable=SC2086
"$capture" $span --frames "$work/small" > /dev/null || fail "512x256 capture failed"
# shellcheck disable=SC2086
"$capture" $span --frames "$work/double" --size 1024x768 > /dev/null || fail "1024x768 capture failed"
# shellcheck disable=SC2086
"$capture" $span --frames "$work/hd1" --size 1920x1080 --jobs 1 > /dev/null || fail "1920x1080 --jobs 1 failed"
# shellcheck disable=SC2086
"$capture" $span --frames "$work/hd8" --size 1920x1080 --jobs 8 > /dev/null || fail "1920x1080 --jobs 8 failed"
[ "$(ls "$work/hd1" | wc -l)" = 4 ] || fail "not 4 frames at 1920x1080"
(cd "$work/hd1" && sha256sum frame*.png) > "$work/hd1.sums"
(cd "$work/hd8" && sha256sum frame*.png) > "$work/hd8.sums"
cmp -s "$work/hd1.sums" "$work/hd8.sums" || fail "--jobs 1 and --jobs 8 gave different files"

rgb "$work/small/frame000001.png" > "$work/small.rgb"
rgb "$work/double/frame000001.png" > "$work/double.rgb"
rgb "$work/hd1/frame000001.png" > "$work/hd.rgb"
python3 - "$work" <<'PY' || fail "scaled frames are not placed and scaled as on the screen"
import sys
w = sys.argv[1]
small = open(w + "/small.rgb", "rb").read()
double = open(w + "/double.rgb", "rb").read()
hd = open(w + "/hd.rgb", "rb").read()
assert len(small) == 512 * 256 * 3 and len(double) == 1024 * 768 * 3 and len(hd) == 1920 * 1080 * 3
# 1024x768 is the 512x384 mode at exactly twice: every pixel of the picture a
# 2x2 block at (0, 128), black above and below.
for y in range(768):
    for x in range(1024):
        got = double[(y * 1024 + x) * 3:(y * 1024 + x) * 3 + 3]
        sy = y // 2 - 64
        want = small[(sy * 512 + x // 2) * 3:(sy * 512 + x // 2) * 3 + 3] if 0 <= sy < 256 else b"\0\0\0"
        if got != want:
            sys.exit(f"1024x768: pixel ({x}, {y}) is {got.hex()}, not {want.hex()}")
# 1920x1080: the picture at 1440x720 placed at (240, 180), black around it.
def px(x, y): return hd[(y * 1920 + x) * 3:(y * 1920 + x) * 3 + 3]
lit = [(x, y) for y in range(0, 1080, 2) for x in range(0, 1920, 2) if px(x, y) != b"\0\0\0"]
xs = [p[0] for p in lit]; ys = [p[1] for p in lit]
if min(xs) < 240 or max(xs) >= 1680 or min(ys) < 180 or max(ys) >= 900:
    sys.exit(f"1920x1080: picture drawn outside (240,180)-(1680,900): {min(xs)},{min(ys)}-{max(xs)},{max(ys)}")
if min(xs) > 250 or max(xs) < 1670 or min(ys) > 190 or max(ys) < 890:
    sys.exit(f"1920x1080: picture does not fill 1440x720: {min(xs)},{min(ys)}-{max(xs)},{max(ys)}")
PY

# A 10 s clip at 1920x1080 with its sound, both from the first frame on.
"$capture" --data "$data" --fps 25 --seed 7 --from 200 --to 210 --size 1920x1080 --preset veryfast \
  --video "$work/clip.mp4" --audio "$work/clip.wav" --quiet > /dev/null || fail "video capture failed"
probe=$(ffprobe -v error -show_entries stream=codec_type,width,height,start_time,duration,nb_frames \
        -of compact=p=0:nk=0 "$work/clip.mp4")
echo "$probe" | grep -q "codec_type=video|width=1920|height=1080|start_time=0.000000|duration=10.000000|nb_frames=250" \
  || fail "video stream: $probe"
echo "$probe" | grep -qE "codec_type=audio\|start_time=0.000000\|duration=(9\.9[89]|10\.0)" \
  || fail "audio stream: $probe"
[ "$(stat -c %s "$work/clip.wav")" = $((44 + 10 * 44100 * 4)) ] || fail "the span's sound is not 10 s"

# A contact sheet of two frames per entry: 14 rows of cells.
"$capture" --data "$data" --fps 2 --seed 7 --sheet "$work/sheet.png" --per-entry 2 --quiet > /dev/null \
  || fail "contact sheet failed"
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/sheet.png")
[ "$size" = "536,2416" ] || fail "contact sheet is $size"

# Interrupted: says so, 143 or 130, the files under partial names only.
for sig in TERM INT; do
  out="$work/stop$sig"
  # Job control gives the background capture its own SIGINT disposition.
  set -m
  "$capture" --data "$data" --fps 60 --seed 7 --frames "$out/frames" --audio "$out/sound.wav" \
    --video "$out/clip.mp4" --quiet > "$out.log" 2> "$out.err" &
  pid=$!
  set +m
  for _ in $(seq 100); do [ -s "$out/frames/frame000030.png" ] && break; sleep 0.1; done
  kill -$sig $pid; wait $pid; code=$?
  want=$([ $sig = TERM ] && echo 143 || echo 130)
  [ $code = "$want" ] || fail "SIG$sig: exit $code, not $want: $(cat "$out.err")"
  grep -q "interrupted by SIG$sig at show time .* after [0-9]* frames" "$out.err" || fail "SIG$sig: $(cat "$out.err")"
  [ -e "$out/clip.mp4" ] || [ -e "$out/sound.wav" ] && fail "SIG$sig: files kept under the asked names"
  ls "$out/frames" | grep -qv '\.partial\.png$' && fail "SIG$sig: a frame not named partial"
  [ -s "$out/sound.partial.wav" ] && [ -s "$out/clip.partial.mp4" ] || fail "SIG$sig: partial files missing"
  grep -q "^frames " "$out.log" && fail "SIG$sig: a summary as if it had finished"
done
echo "capture tool checks passed"
