#!/usr/bin/env bash
# Morlevan's one entry point: installs what is missing, builds, and then
# either starts the editor (`bash build.sh run [options]`) or runs every test
# (`bash build.sh test`), the sanitizer build included.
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
    ;;
  *)
    echo "usage: bash build.sh [run [editor options] | test]" >&2
    exit 2
    ;;
esac
