#!/usr/bin/env bash
# split.sh TARLO_PACK DATA_DIR OUT: the generated archive's members as fuzz
# seeds, one folder per target.
set -euo pipefail
pack=$1 data=$2 out=$3
rm -rf "$out"; mkdir -p "$out"/{all,library,png,jpeg,load_3ds,font,module,texture}
"$pack" extract "$data/tarlo.dat" "$out/all"
cp "$data/tarlo.dat" "$out/library/"
cp "$data/7davora2.xm" "$out/module/"
for f in "$out"/all/*; do
  case "${f,,}" in
    *.png) cp "$f" "$out/png/"; cp "$f" "$out/font/"
           { printf '\0'; cat "$f"; } > "$out/texture/$(basename "$f")" ;;
    *.jpg|*.jpeg) cp "$f" "$out/jpeg/"
           { printf '\1'; cat "$f"; } > "$out/texture/$(basename "$f")" ;;
    *.3ds) cp "$f" "$out/load_3ds/" ;;
  esac
done
# A small archive of a few real members gives the archive reader more to walk.
small=$(cd "$out/all" && ls -S -r | head -4)
(cd "$out/all" && "$pack" create "$out/library/small.dat" --text "seed" $small >/dev/null)
rm -rf "$out/all"
touch "$out/stamp"
