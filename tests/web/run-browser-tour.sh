#!/usr/bin/env bash
# Builds the web preset (nothing to do when up to date) and runs the demo tour in headless Chromium
# against the stand-in. Exit 77 (skipped) when a tool is missing; the reason is printed.
#   tests/web/run-browser-tour.sh PORTAL_BIN CONTENT_BIN OUT_DIR [DESKTOP_APP_BIN]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
portal="$1" content="$2" out="$3" desktop="${4:-}"
if ! reason=$(bash "$root/scripts/web-enabled.sh"); then
  echo "SKIP: $reason"
  exit 77
fi
for tool in emcc node; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs emscripten and nodejs)"
    exit 77
  fi
done
if ! command -v chromium >/dev/null 2>&1; then
  echo "SKIP: chromium is not installed (scripts/setup.sh installs Debian's chromium)"
  exit 77
fi
if [ ! -d "$root/build/web-deps/src/imgui" ]; then
  echo "SKIP: the Dear ImGui and meshoptimizer sources are not unpacked (scripts/setup.sh fetches them)"
  exit 77
fi
cd "$root"
cmake --preset web >"$out.configure.log" 2>&1 || { cat "$out.configure.log"; exit 1; }
cmake --build --preset web || exit 1
exec node "$root/tests/web/browser-tour.mjs" --portal "$portal" --content-tool "$content" \
  --web-root "$root/build/web/site" --script "$root/scripts/demo.script" --out "$out" \
  ${desktop:+--desktop-app "$desktop"}
