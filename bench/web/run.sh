#!/usr/bin/env bash
# Builds the web preset and the release preset's programs, then compares the browser build with the
# desktop build (bench.mjs). Prints "ratio: ..." lines.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh >/dev/null
cmake --preset web >/dev/null && cmake --build --preset web
cmake --preset release >/dev/null && cmake --build --preset release --target ardentix-app ardentix-portal ardentix-content
exec node bench/web/bench.mjs --desktop-app build/release/apps/ardentix-app/ardentix-app \
  --portal build/release/apps/ardentix-portal/ardentix-portal --content-tool build/release/apps/ardentix-content/ardentix-content \
  --web-root build/web/site "$@"
