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
# The browser build and its tests (scripts/web-enabled.sh says when).
web=0
if bash "$(dirname "$0")/web-enabled.sh" >/dev/null; then
  web=1
  packages+=(emscripten chromium)
fi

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
# write, and playwright-core, with which the browser tests drive Debian's Chromium (it brings no
# browser of its own). Kept in build/node; without npm or the registry the tests that need them are
# skipped and say why. One install for both: npm removes what an install does not name.
validator_version="2.0.0-dev.3.10"
playwright_version="1.65.1"
root="$(cd "$(dirname "$0")/.." && pwd)"
node_dir="$root/build/node"
node_version() { node -p "require('$node_dir/node_modules/$1/package.json').version" 2>/dev/null || true; }
if [ "$(node_version gltf-validator)" != "$validator_version" ] || [ "$(node_version playwright-core)" != "$playwright_version" ]; then
  if ! command -v npm >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get install -y -qq --no-install-recommends npm >/dev/null 2>&1 || true
  fi
  if command -v npm >/dev/null 2>&1; then
    echo "setup: installing the glTF validator ($validator_version) and playwright-core ($playwright_version) into build/node"
    mkdir -p "$node_dir"
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$node_dir" --no-audit --no-fund --no-save --loglevel=error \
      "gltf-validator@$validator_version" "playwright-core@$playwright_version" ||
      echo "setup: could not install the glTF validator and playwright-core; the tests that need them will be skipped"
  else
    echo "setup: npm is not available; the glTF validation and browser tests will be skipped"
  fi
fi

# The browser build compiles Dear ImGui and meshoptimizer from Debian's source packages (the -dev
# packages hold x86 libraries only). They are fetched with apt through a private source list made
# from the system's own entries, and unpacked into build/web-deps.
web_deps="$root/build/web-deps"
if [ "$web" = 1 ] && command -v emcc >/dev/null 2>&1 && [ ! -f "$web_deps/.unpacked" ]; then
  apt_dir="$web_deps/apt"
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$web_deps/src"
  found=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*$/Types: deb-src/' "$f" >"$apt_dir/parts/$(basename "$f")"
    found=1
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/parts/main.list"
    [ -s "$apt_dir/parts/main.list" ] && found=1
  fi
  apt_opts=(-o "Dir::Etc::SourceParts=$apt_dir/parts" -o "Dir::Etc::SourceList=/dev/null"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
  if [ "$found" = 1 ] && apt-get "${apt_opts[@]}" update -qq &&
     (cd "$web_deps/src" && apt-get "${apt_opts[@]}" source -qq --download-only imgui meshoptimizer); then
    (cd "$web_deps/src" &&
      for dsc in *.dsc; do
        name="${dsc%%_*}"
        rm -rf "$name"
        dpkg-source --no-check -x "$dsc" "$name" >/dev/null
      done)
    touch "$web_deps/.unpacked"
    echo "setup: Dear ImGui and meshoptimizer sources for the browser build are in build/web-deps/src"
  else
    echo "setup: could not fetch the ImGui and meshoptimizer sources; the browser build is unavailable"
  fi
fi

