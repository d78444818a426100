#!/usr/bin/env bash
# Morlevan's one entry point on Debian 12: installs the packages that are
# missing, builds, and then either starts the editor or runs every test.
#
#   bash build.sh run [editor options]   the editor's packages; builds it and the examples
#                                        and starts it in the folder build.sh was called from
#   bash build.sh test                   the test tools too; builds and runs every test
#   bash build.sh web                    the web page into build-web/ (Emscripten)
#   bash build.sh package                the Debian package morlevan_<version>_<arch>.deb,
#                                        with the web page
#
# Both share the build folder build/ with the same compile flags, so `test`
# after `run` only adds the tests to what `run` built. Warnings are errors in
# the sanitizer builds, which compile every source with GCC and with clang; the
# shared build leaves them warnings, so that a change of flags never rebuilds
# it and a warning never stops the editor from starting.
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, if set, limit the jobs.
set -euo pipefail
# The editor runs in the caller's folder, where its relative outputs go; the
# build runs in the repository.
caller=$PWD
repo=$(cd "$(dirname "$0")" && pwd)
cd "$repo"

usage() {
  echo "usage: bash build.sh run [editor options]   build and start the editor"
  echo "       bash build.sh test                   build and run every test"
  echo "       bash build.sh web                    build the web page into build-web/"
  echo "       bash build.sh package                build the Debian package in build-package/"
}

mode=${1:-run}
[ $# -gt 0 ] && shift
case "$mode" in
  run) ;;
  test | web | package)
    if [ $# -gt 0 ]; then
      echo "build.sh: $mode takes no options (got: $*)" >&2
      usage >&2
      exit 2
    fi
    ;;
  -h | --help)
    usage
    exit 0
    ;;
  *)
    echo "build.sh: unknown mode '$mode'" >&2
    usage >&2
    exit 2
    ;;
esac

run_packages=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libgif-dev)
test_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev
               clang libclang-rt-14-dev llvm clang-format xvfb xdotool xauth
               openbox x11-utils
               desktop-file-utils appstream man-db groff-base python3-debian)
editor_needs="the compiler, CMake, Ninja and the SDL2, libpng and giflib headers the editor is built with"
web_packages=(emscripten node-acorn)
web_needs="Emscripten (with node's acorn) for the web page"
browser_packages=(chromium chromium-driver python3-selenium firefox-esr python3-websocket python3-pil ffmpeg)
browser_needs="Chromium, ChromeDriver, Selenium, Firefox ESR, a WebSocket client, PIL (to decode GIFs) and FFmpeg (to decode WebM) for the web page's test"
package_packages=(dpkg-dev file)
package_needs="dpkg-shlibdeps and file, with which CPack finds the package's dependencies"
tests_need="GoogleTest, Google Benchmark, clang for the sanitizer and fuzz builds (llvm for its reports' symbols), clang-format, Xvfb, xdotool, openbox and xprop for the window test, the validators of the desktop entry, the AppStream file, the man pages and the copyright file"

# missing PACKAGE...: those of them that are not installed.
missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# announce WHY PACKAGE...: the one line that says what is installed and why.
announce() {
  local why=$1
  shift
  [ $# -eq 0 ] || echo "build.sh: installing $*: $why"
}

# install_needed WHY ARRAY [WHY ARRAY]...: the packages of each named array
# that are missing, each group announced with why it is needed, installed in
# one go.
install_needed() {
  local all=() lacking=()
  while [ $# -ge 2 ]; do
    local -n group=$2
    mapfile -t lacking < <(missing "${group[@]}")
    announce "$1" "${lacking[@]}"
    all+=("${lacking[@]}")
    unset -n group
    shift 2
  done
  apt_install "${all[@]}"
}

# apt_install PACKAGE...: apt-get as root, through sudo when not root.
apt_install() {
  [ $# -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "build.sh: cannot install $*: not root and no sudo" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"
}

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$jobs}

# configure DIR [cmake options...]: every option of the project is given, so a
# folder's flags never depend on what an earlier run left in its cache.
configure() {
  local dir=$1
  shift
  echo "build.sh: configuring $dir/"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# check DIR TIMEOUT: runs the folder's tests.
check() {
  (cd "$1" && ctest --output-on-failure -j "$test_jobs" --timeout "$2")
}

# stage DIR TIMEOUT [cmake options...]: configures, builds and tests one folder;
# says how it ended and how long it took.
stage() {
  local dir=$1 timeout=$2 start=$SECONDS
  shift 2
  if configure "$dir" "$@" && cmake --build "$dir" -j "$jobs" && check "$dir" "$timeout"; then
    echo "build.sh: $dir/ passed in $((SECONDS - start)) s"
  else
    echo "build.sh: $dir/ FAILED after $((SECONDS - start)) s" >&2
    return 1
  fi
}

# The shared build's options; `run` and `test` differ only in the tests.
shared_options=(-DMORLEVAN_WERROR=OFF -DMORLEVAN_SANITIZE=OFF -DMORLEVAN_FUZZ=OFF)
sanitize_options=(-DMORLEVAN_WERROR=ON -DMORLEVAN_SANITIZE=ON -DMORLEVAN_FUZZ=OFF -DMORLEVAN_TESTS=ON)
fuzz_options=(-DMORLEVAN_WERROR=OFF -DMORLEVAN_SANITIZE=OFF -DMORLEVAN_FUZZ=ON -DMORLEVAN_TESTS=OFF)
clang=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)

# The native targets the page is built with: the font tool makes its font, and
# the program, with its own font beside it, its preview image.
page_native_targets=(morlevan-font morlevan morlevan_font_file)

# web_stage [check]: the page in build-web/, the site a host serves in
# build-web/site/ (index.html, web_page.js, morlevan.js, morlevan.wasm,
# morlevan.fnt, preview.png, LICENSES.txt), built with the native build's font
# tool and program, and with `check` its browser test, which compares its
# pictures with the native program's. build/ must hold page_native_targets.
web_stage() {
  local start=$SECONDS
  # Debian's emscripten runs its JavaScript tools on node, which needs Debian's acorn.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  echo "build.sh: configuring build-web/"
  if emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORLEVAN_WERROR=ON \
      -DMORLEVAN_NATIVE_BUILD="$PWD/build" >/dev/null &&
    cmake --build build-web -j "$jobs" &&
    { [ "${1:-}" != check ] || (cd build-web && ctest --output-on-failure --timeout 300); }; then
    echo "build.sh: build-web/ passed in $((SECONDS - start)) s"
  else
    echo "build.sh: build-web/ FAILED after $((SECONDS - start)) s" >&2
    return 1
  fi
}

# build_page: the native targets of the page in build/ (a build/ that `test`
# made keeps its tests), then the page in build-web/.
build_page() {
  [ -f build/CMakeCache.txt ] || configure build "${shared_options[@]}" -DMORLEVAN_TESTS=OFF
  cmake --build build -j "$jobs" --target "${page_native_targets[@]}"
  web_stage
}

case "$mode" in
  run)
    install_needed "$editor_needs" run_packages
    configure build "${shared_options[@]}" -DMORLEVAN_TESTS=OFF
    cmake --build build -j "$jobs" --target morlevan morlevan_window morlevan_font_file morlevan_examples
    # The editor finds its font beside itself in build/; its files go to the caller's folder.
    cd "$caller" && exec "$repo/build/morlevan" "$@"
    ;;
  test)
    install_needed "$editor_needs" run_packages "$tests_need" test_packages "$web_needs" web_packages \
      "$browser_needs" browser_packages
    # Every folder is tried, so one run shows every failure.
    failed=()
    stage build 600 "${shared_options[@]}" -DMORLEVAN_TESTS=ON || failed+=(build/)
    stage build-sanitize 900 "${sanitize_options[@]}" || failed+=(build-sanitize/)
    stage build-sanitize-clang 900 "${sanitize_options[@]}" "${clang[@]}" || failed+=(build-sanitize-clang/)
    stage build-fuzz 300 "${fuzz_options[@]}" "${clang[@]}" || failed+=(build-fuzz/)
    web_stage check || failed+=(build-web/)
    if [ ${#failed[@]} -gt 0 ]; then
      echo "build.sh: failed in ${failed[*]}" >&2
      exit 1
    fi
    echo "build.sh: every test passed in build/, build-sanitize/, build-sanitize-clang/, build-fuzz/ and build-web/"
    ;;
  web)
    install_needed "$editor_needs" run_packages "$web_needs" web_packages
    build_page
    # The site's absolute path, so that the command serves it from any folder.
    echo "build.sh: serve the page with: python3 -m http.server --bind 127.0.0.1 -d $(printf %q "$repo/build-web/site")"
    ;;
  package)
    install_needed "$editor_needs" run_packages "$package_needs" package_packages \
      "$web_needs" web_packages
    # The page first: the package's install takes build-web/site/ when it is built.
    build_page
    # A Release build of its own, without the tests; an old package goes
    # first, so the one named below is this run's.
    configure build-package "${shared_options[@]}" -DMORLEVAN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    cmake --build build-package -j "$jobs"
    rm -f build-package/morlevan_*.deb
    (cd build-package && cpack -G DEB)
    debs=(build-package/morlevan_*.deb)
    if [ ! -f "${debs[0]}" ]; then
      echo "build.sh: CPack made no morlevan_*.deb in $PWD/build-package/" >&2
      exit 1
    fi
    entries=$(dpkg-deb -c "${debs[0]}")
    if ! grep -q '/share/morlevan/web/morlevan\.wasm$' <<<"$entries"; then
      echo "build.sh: $PWD/${debs[0]} holds no web page (share/morlevan/web/morlevan.wasm)" >&2
      exit 1
    fi
    echo "build.sh: the package is $PWD/${debs[0]}"
    echo "build.sh: install it with: sudo apt install $PWD/${debs[0]}"
    ;;
esac
