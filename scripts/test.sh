#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs the tests, under AddressSanitizer and
# UndefinedBehaviorSanitizer (the asan preset: one build for both). ARDENTIX_PRESET=debug runs them
# in the plain debug build instead. UBSan leaves out its null and alignment checks: AddressSanitizer
# already stops at a null dereference, x86 and WebAssembly load unaligned data, and the two checks
# nearly doubled the build's compile time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export MESA_SHADER_CACHE_DISABLE=true
preset="${ARDENTIX_PRESET:-asan}"
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
