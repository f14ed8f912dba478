#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, and the glTF validator the tests
# run; does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libtinygltf-dev libstb-dev libglm-dev libfmt-dev
  libglfw3-dev libgl1-mesa-dev libegl-dev libgles-dev libimgui-dev libepoxy-dev libcpp-httplib-dev libsqlite3-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev libmeshoptimizer-dev libapriltag-dev libv4l-dev
  xvfb xauth libgl1-mesa-dri fonts-dejavu-core curl nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The glTF validator (npm package) that the tests run over the demo content and the bundles they
# write. Kept in build/node; without npm or the registry the validation test is skipped and says why.
validator_version="2.0.0-dev.3.10"
root="$(cd "$(dirname "$0")/.." && pwd)"
node_dir="$root/build/node"
installed="$(node -p "require('$node_dir/node_modules/gltf-validator/package.json').version" 2>/dev/null || true)"
if [ "$installed" != "$validator_version" ]; then
  if ! command -v npm >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get install -y -qq --no-install-recommends npm >/dev/null 2>&1 || true
  fi
  if command -v npm >/dev/null 2>&1; then
    echo "setup: installing the glTF validator ($validator_version) into build/node"
    mkdir -p "$node_dir"
    npm install --prefix "$node_dir" --no-audit --no-fund --no-save --loglevel=error \
      "gltf-validator@$validator_version" ||
      echo "setup: could not install the glTF validator; the validation test will be skipped"
  else
    echo "setup: npm is not available; the glTF validation test will be skipped"
  fi
fi
