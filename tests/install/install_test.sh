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

# The launcher makes the per-user folder with links to the installed data and
# runs the installed show from there; a stand-in show records its folder.
if [ -d "$prefix/libexec/tarlo" ]; then
  home=$(mktemp -d)
  mkdir -p "$prefix/share/tarlo"
  show="$prefix/libexec/tarlo/tarlo"
  printf '#!/bin/sh\npwd > "%s/ran-in"\n' "$home" > "$show"; chmod +x "$show"
  out=$(HOME=$home XDG_DATA_HOME=$home/data PATH=/usr/bin:/bin "$prefix/bin/tarlo") || fail "launcher failed"
  folder=$(cat "$home/ran-in")
  [ -L "$folder/tarlo.dat" ] && [ -L "$folder/7davora2.xm" ] || fail "data links missing in $folder"
  grep -q "$folder" <<<"$out" || fail "launcher does not say where screenshots go"
  rm -rf "$home"
fi
echo "install checks passed"
