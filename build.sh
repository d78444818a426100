#!/usr/bin/env bash
# Morlevan's one entry point: installs what is missing, builds, and then
# either starts the editor (`bash build.sh run [options]`) or runs every test
# (`bash build.sh test`), the sanitizer build and the web page included.
# `bash build.sh web` builds the web page into build-web/.
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake ninja-build pkg-config git
          libsdl2-dev libpng-dev libgif-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev clang-format
          xvfb xdotool xauth)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

# The web page's toolchain and its browser test, only for `web` and `test`.
web_packages=(emscripten node-acorn chromium chromium-driver python3-selenium)

# The page in build-web/: index.html, morlevan.js, morlevan.wasm, morlevan.fnt.
# Its font is built by the native font tool; its test compares its pictures
# with the native program's.
build_web() {
  local packages=("${web_packages[@]}")
  install_missing
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs" --target morlevan-font morlevan
  # Debian's emscripten runs its JavaScript tools on node, which needs Debian's acorn.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORLEVAN_WERROR=ON \
    -DMORLEVAN_NATIVE_BUILD="$PWD/build" >/dev/null
  cmake --build build-web -j "$jobs"
}

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

mode=${1:-run}
[ $# -gt 0 ] && shift
install_missing
case "$mode" in
  run)
    build build
    # The editor reads morlevan.fnt from its current directory, where the build puts it.
    cd build && exec ./morlevan "$@"
    ;;
  test)
    build build -DMORLEVAN_WERROR=ON
    (cd build && ctest --output-on-failure -j "$jobs" --timeout 600)
    build build-sanitize -DMORLEVAN_WERROR=ON -DMORLEVAN_SANITIZE=ON
    (cd build-sanitize && ctest --output-on-failure -j "$jobs" --timeout 900)
    if command -v clang++ >/dev/null; then
      build build-fuzz -DMORLEVAN_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
      (cd build-fuzz && ctest --output-on-failure -L fuzz --timeout 300)
    fi
    build_web
    (cd build-web && ctest --output-on-failure --timeout 300)
    ;;
  web)
    build_web
    echo "The page is in build-web/; serve it with: python3 -m http.server -d build-web"
    ;;
  *)
    echo "usage: bash build.sh [run [editor options] | test | web]" >&2
    exit 2
    ;;
esac
