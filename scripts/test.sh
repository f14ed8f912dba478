#!/usr/bin/env bash
# Installs what the build needs, builds everything (the debug preset) and runs the tests.
# ARDENTIX_PRESET=asan runs them under AddressSanitizer and UndefinedBehaviorSanitizer instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export MESA_SHADER_CACHE_DISABLE=true
preset="${ARDENTIX_PRESET:-debug}"
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
