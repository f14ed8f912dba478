#!/usr/bin/env bash
# Runs the glTF validator over the demo content and over every bundle the packing tests write.
#   validate-bundles.sh CONTENT_TOOL TEST_BINARY VALIDATE_SCRIPT NODE_MODULES SEED
# Exits 77 (skipped) when the validator is not installed, saying so.
set -uo pipefail
content_tool="$1" test_binary="$2" validate="$3" modules="$4" seed="$5"

if [ ! -f "$modules/gltf-validator/package.json" ]; then
  echo "SKIPPED: the glTF validator is not installed in $modules (scripts/setup.sh installs it with npm)"
  exit 77
fi
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not available to run the glTF validator"
  exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/ardentix-validate-XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$content_tool" --seed "$seed" --out "$work/demo-content" >/dev/null || { echo "content generation failed"; exit 1; }
ARDENTIX_KEEP_BUNDLES="$work/test-bundles" MESA_SHADER_CACHE_DISABLE=true \
  "$test_binary" --gtest_brief=1 >"$work/tests.log" 2>&1 || { cat "$work/tests.log"; echo "the packing tests failed"; exit 1; }
kept=$(find "$work/test-bundles" -type f 2>/dev/null | wc -l)
if [ "$kept" -eq 0 ]; then
  echo "the packing tests wrote no bundle to validate"
  exit 1
fi
node "$validate" --modules "$modules" "$work/demo-content" "$work/test-bundles"
