#!/usr/bin/env bash
# Starts the show from its data folder (build/data). Build first with setup.sh.
set -euo pipefail
cd "$(dirname "$0")/../build"
if [ ! -f data/tarlo.dat ] || [ ! -f data/7davora2.xm ]; then
  echo "The show's data is missing: build/data/tarlo.dat and build/data/7davora2.xm were not generated." >&2
  exit 1
fi
cd data
exec ../tarlo "$@"
