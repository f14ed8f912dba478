#!/usr/bin/env bash
# AR without a webcam: records a camera looking at the demo marker sheet from a moving viewpoint
# (ardentix-content --camera-frames), then runs the viewer headless on those frames through
# scripts/ar-demo.script. Screenshots and state dumps go to ./ar-screenshots (or
# $ARDENTIX_SCREENSHOTS). With a display and ARDENTIX_WINDOW=1 the viewer opens in a window on the
# same frames instead. Arguments go to the app.
set -euo pipefail
caller="$PWD"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
preset="${ARDENTIX_PRESET:-release}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target ardentix-app ardentix-content
bin="$root/build/$preset/apps"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bin/ardentix-content/ardentix-content" --camera-frames "$work/frames"
export MESA_SHADER_CACHE_DISABLE=true
if [[ -n "${DISPLAY:-}" && -n "${ARDENTIX_WINDOW:-}" ]]; then
  exec "$bin/ardentix-app/ardentix-app" --camera "$work/frames" "$@"
fi
cd "$caller"
out="${ARDENTIX_SCREENSHOTS:-ar-screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
(cd "$out" && "$bin/ardentix-app/ardentix-app" --headless --data-dir "$work/data" --camera "$work/frames" \
   --script "$root/scripts/ar-demo.script" "$@")
echo "Screenshots and state dumps of the AR run are in $out"
