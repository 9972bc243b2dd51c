#!/usr/bin/env bash
# Serves the browser build (build-web/page, made by web.sh) on
# http://localhost:8023/ (another port as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8023}"
page=build-web/page
if [ ! -f "$page/tarlo.wasm" ]; then
  echo "The page is missing: run ./scripts/web.sh first." >&2
  exit 1
fi
echo "Open http://localhost:$port/ (Ctrl-C stops the server)"
exec python3 "$(pwd)/web/serve.py" "$page" "$port"
