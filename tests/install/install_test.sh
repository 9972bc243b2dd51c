#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a user gets there.
set -euo pipefail
build=$1 prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$prefix/bin/tarlo" ] || fail "launcher not installed"
[ -f "$prefix/share/man/man6/tarlo.6" ] || fail "manual page not installed"
desktop="$prefix/share/applications/tarlo.desktop"
[ -f "$desktop" ] || fail "desktop entry not installed"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate missing (desktop-file-utils)"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop entry invalid: $out"
[ -z "$out" ] || fail "desktop entry warnings: $out"

help=$("$prefix/bin/tarlo" --help) || fail "--help failed"
grep -q "Escape" <<<"$help" || fail "--help does not name the keys"
version=$("$prefix/bin/tarlo" --version) || fail "--version failed"
[[ "$version" =~ ^tarlo\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "unexpected version line: $version"

# Exactly the documented tools and data, nothing else.
tools=$(cd "$prefix/bin" && ls -A | sort | tr '\n' ' ')
[ "$tools" = "tarlo tarlo-capture tarlo-pack tarlo-play tarlo-scene " ] || fail "installed programs: $tools"
if [ -d "$prefix/share/tarlo" ]; then
  data=$(cd "$prefix/share/tarlo" && ls -A | sort | tr '\n' ' ')
  [ "$data" = "7davora2.xm tarlo.dat " ] || fail "installed data: $data"
fi

# The launcher runs the installed show from a folder of the user's own; a
# stand-in show records the folder it ran in. Each case starts from a fresh
# scratch folder; environments are built from nothing (env -i).
[ -d "$prefix/libexec/tarlo" ] || { echo "install checks passed (no show built: launcher cases skipped)"; exit 0; }
mkdir -p "$prefix/share/tarlo"
show="$prefix/libexec/tarlo/tarlo"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '#!/bin/sh\npwd > "%s/ran-in"\n' "$scratch" > "$show"; chmod +x "$show"
data_dir=$(cd "$prefix/share/tarlo" && pwd -P)

# launch DIR VAR=VALUE...: runs the launcher from DIR; sets status, out, ran.
launch() {
  local dir=$1; shift
  rm -f "$scratch/ran-in"
  status=0
  out=$(cd "$dir" && env -i PATH=/usr/bin:/bin "$@" "$prefix/bin/tarlo" 2>&1) || status=$?
  ran=$(cat "$scratch/ran-in" 2>/dev/null || true)
}
fresh() { rm -rf "$scratch/case"; mkdir -p "$scratch/case/home" "$scratch/case/cwd" "$scratch/case/tmp"; c=$scratch/case; }
links_to_data() { [ "$(readlink -f "$1/tarlo.dat")" = "$data_dir/tarlo.dat" ] && [ "$(readlink -f "$1/7davora2.xm")" = "$data_dir/7davora2.xm" ]; }

# The usual case: a folder under XDG_DATA_HOME, linked to the data.
fresh; launch "$c/cwd" HOME="$c/home" XDG_DATA_HOME="$c/home/data"
[ $status -eq 0 ] || fail "launcher failed: $out"
[ "$ran" = "$c/home/data/tarlo" ] || fail "ran in '$ran', not under XDG_DATA_HOME"
links_to_data "$ran" || fail "data links missing in $ran"
grep -q "screenshots go to $ran" <<<"$out" || fail "launcher does not say where screenshots go: $out"
# A second run reuses its own links quietly.
launch "$c/cwd" HOME="$c/home" XDG_DATA_HOME="$c/home/data"
[ $status -eq 0 ] && links_to_data "$ran" || fail "second run: $out"
grep -q "your own" <<<"$out" && fail "second run took its own links for the user's: $out"

# A relative XDG_DATA_HOME is ignored: the default under HOME is used.
fresh; launch "$c/cwd" HOME="$c/home" XDG_DATA_HOME=relative/data
[ "$ran" = "$c/home/.local/share/tarlo" ] || fail "relative XDG_DATA_HOME: ran in '$ran'"
[ ! -e "$c/cwd/relative" ] || fail "relative XDG_DATA_HOME made a folder under the working folder"

# The user's own files are used, never replaced: a file, a link elsewhere.
fresh; mkdir -p "$c/home/data/tarlo"; echo mine > "$c/home/data/tarlo/tarlo.dat"
echo song > "$c/song.xm"; ln -s "$c/song.xm" "$c/home/data/tarlo/7davora2.xm"
launch "$c/cwd" HOME="$c/home" XDG_DATA_HOME="$c/home/data"
[ $status -eq 0 ] && [ "$ran" = "$c/home/data/tarlo" ] || fail "own files: $out"
[ ! -L "$ran/tarlo.dat" ] && [ "$(cat "$ran/tarlo.dat")" = mine ] || fail "the user's tarlo.dat was replaced"
[ "$(readlink "$ran/7davora2.xm")" = "$c/song.xm" ] || fail "the user's link 7davora2.xm was replaced"
grep -q "using your own $ran/tarlo.dat" <<<"$out" || fail "launcher does not say it uses the user's tarlo.dat: $out"
grep -q "using your own $ran/7davora2.xm" <<<"$out" || fail "launcher does not say it uses the user's module: $out"

# A link to nothing is not replaced either: the launcher refuses, saying why.
fresh; mkdir -p "$c/home/data/tarlo"; ln -s "$c/gone.dat" "$c/home/data/tarlo/tarlo.dat"
launch "$c/cwd" HOME="$c/home" XDG_DATA_HOME="$c/home/data"
[ $status -ne 0 ] && [ -z "$ran" ] || fail "a dangling link did not stop the launcher: $out"
[ "$(readlink "$c/home/data/tarlo/tarlo.dat")" = "$c/gone.dat" ] || fail "the dangling link was replaced"
grep -q "tarlo.dat is a link to a missing file" <<<"$out" || fail "no message about the dangling link: $out"

# No usable home (unset, or not a folder): a temporary folder, and the user is told.
for home_setting in "" "HOME=$scratch/case/home-file"; do
  fresh; echo x > "$c/home-file"
  launch "$c/cwd" TMPDIR="$c/tmp" $home_setting
  [ $status -eq 0 ] || fail "${home_setting:-HOME unset}: exit $status: $out"
  case "$ran" in "$c/tmp/tarlo."*) ;; *) fail "${home_setting:-HOME unset}: ran in '$ran', not a temporary folder" ;; esac
  links_to_data "$ran" || fail "${home_setting:-HOME unset}: data links missing in $ran"
  grep -q "screenshots go to $ran" <<<"$out" || fail "${home_setting:-HOME unset}: no word of the folder: $out"
done

# Not even a temporary folder: a clear refusal, the show never starts.
fresh; echo x > "$c/tmp-file"
launch "$c/cwd" TMPDIR="$c/tmp-file"
[ $status -eq 1 ] && [ -z "$ran" ] || fail "no writable folder at all: exit $status: $out"
grep -q "no folder to run in" <<<"$out" || fail "no writable folder at all: unclear message: $out"

echo "install checks passed"
