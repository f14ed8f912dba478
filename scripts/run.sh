#!/usr/bin/env bash
# Installs, builds the release preset and starts the viewer against its embedded demo portal:
# in a window when a display is there; otherwise the headless demo tour (scripts/demo.script),
# whose screenshots go to ./demo-screenshots (or $ARDENTIX_SCREENSHOTS). Arguments go to the app.
set -euo pipefail
caller="$PWD"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target ardentix-app
app="$root/build/release/apps/ardentix-app/ardentix-app"

# Asking for the arguments runs nothing else.
for arg in "$@"; do
  if [[ "$arg" == "--help" || "$arg" == "-h" ]]; then
    exec "$app" --help
  fi
done

if [[ -n "${DISPLAY:-}" && -z "${ARDENTIX_HEADLESS:-}" ]]; then
  exec "$app" "$@"
fi

cd "$caller"
out="${ARDENTIX_SCREENSHOTS:-demo-screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
# A fresh data folder, so the tour starts at the sign-in screen.
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
# Compiled shaders are kept between runs in the user's cache folder (the tests turn the cache off).
export MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/ardentix/mesa-shader-cache}"
mkdir -p "$MESA_SHADER_CACHE_DIR" 2>/dev/null || true
echo "No display: running the demo tour headless"
(cd "$out" && "$app" --headless --data-dir "$data" --script "$root/scripts/demo.script" "$@")
echo "Screenshots of the demo tour (and its state.json) are in $out"
