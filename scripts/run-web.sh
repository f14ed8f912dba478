#!/usr/bin/env bash
# The viewer in the browser: installs what the build needs, builds the web preset (WebAssembly and
# WebGL2) and the stand-in (release preset), generates the demo content, and serves both from one
# origin. Open the printed address in a browser (a phone on the same network: --host 0.0.0.0).
#   scripts/run-web.sh [--port N] [--host ADDRESS]
set -euo pipefail
cd "$(dirname "$0")/.."
port=8080 host=127.0.0.1
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="$2"; shift 2 ;;
    --host) host="$2"; shift 2 ;;
    -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
    *) echo "run-web.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
ARDENTIX_WEB=1 bash scripts/setup.sh
cmake --preset web >/dev/null
cmake --build --preset web
cmake --preset release >/dev/null
cmake --build --preset release --target ardentix-portal ardentix-content
data="build/web-demo"
if [ ! -f "$data/content/.complete" ]; then
  rm -rf "$data/content"
  mkdir -p "$data"
  build/release/apps/ardentix-content/ardentix-content --seed 1 --out "$data/content"
  touch "$data/content/.complete"
fi
echo "run-web.sh: open http://$host:$port/ (sign in with the demo account filled in)"
exec build/release/apps/ardentix-portal/ardentix-portal --content "$data/content" --state "$data/portal.sqlite" \
  --host "$host" --port "$port" --web-root build/web/site
