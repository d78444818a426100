#!/usr/bin/env bash
# The Debian package on fresh Debian 12 roots (debootstrap --variant=minbase,
# as ../shared/tools/fresh-debian-ci makes them): in one, `bash build.sh
# package` from a clone of HEAD; in a second, what `apt install` of that .deb
# pulls (what SDL2, libpng and giflib pull, nothing more), the installed
# program run from /, its man pages, desktop entry and icons, and `apt
# remove`, after which no path the package listed is left and the tree is as
# it was before the package was installed. The package holds the web page
# and the licences. The program runs as root and as a normal user (nobody).
#   sudo bash tests/package/fresh_install.sh       # from the project's checkout
# Needs root (chroot, mounts). The base root is cached in /tmp/fresh-debian-base
# and copied afresh for each root. JOBS (default 2) limits the build's jobs.
# The details go to /tmp/morlevan-fresh-install.log. Takes several minutes.
set -u
# One collation for sort and comm, inside the roots and out.
export LC_ALL=C
log=/tmp/morlevan-fresh-install.log
say() { echo "fresh_install: $*"; }
[ "$(id -u)" = 0 ] || { say "needs root (chroot, mounts)"; exit 2; }
src=$(git -C "$(dirname "$0")" rev-parse --show-toplevel 2>/dev/null) ||
  { say "run it inside the project's checkout"; exit 2; }
base=/tmp/fresh-debian-base
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
[ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
: >"$log"
if [ ! -x "$base/bin/bash" ]; then
  command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >>"$log" 2>&1
  say "making the base root (once)"
  rm -rf "$base"
  debootstrap --variant=minbase bookworm "$base" "$mirror" >>"$log" 2>&1 ||
    { say "debootstrap failed (log $log)"; exit 2; }
fi

roots=()
out=$(mktemp -d /tmp/fresh-install-out.XXXX)
cleanup() {
  local root m
  for root in "${roots[@]}"; do
    for m in dev/pts dev proc sys; do umount -l "$root/$m" 2>/dev/null; done
    rm -rf "$root"
  done
  rm -rf "$out"
}
trap cleanup EXIT

# new_root: a fresh copy of the base root with its mounts; prints its path.
new_root() {
  local root
  root=$(mktemp -d /tmp/fresh-root.XXXX)
  roots+=("$root")
  cp -a "$base/." "$root/"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
  mount -t proc proc "$root/proc"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t sysfs sys "$root/sys"
  echo "$root"
}

# in ROOT COMMAND: runs the shell command in the root with a clean environment.
in_root() {
  chroot "$1" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 LC_ALL=C \
    DEBIAN_FRONTEND=noninteractive CMAKE_BUILD_PARALLEL_LEVEL="${JOBS:-2}" bash -c "$2" </dev/null
}

# check MESSAGE STATUS: counts and says one check. A message that runs a
# command resets $?, so such a check's status is taken before it.
passed=0
failed=0
check() {
  if [ "$2" = 0 ]; then
    passed=$((passed + 1))
    say "ok: $1"
  else
    failed=$((failed + 1))
    say "FAILED: $1 (log $log)"
  fi
}

SECONDS=0
say "building the package in a fresh root (commit $(git -C "$src" rev-parse --short HEAD))"
builder=$(new_root)
# The second root is made now, so that its mounts are in `roots` for the cleanup.
target=$(new_root)
mkdir -p "$builder/root/src"
git clone -q "$src" "$builder/root/src/p" || { say "clone failed"; exit 2; }
in_root "$builder" 'cd /root/src/p && bash build.sh package' >>"$log" 2>&1
check "bash build.sh package in a fresh root" $?
debs=("$builder"/root/src/p/build-package/morlevan_*_*.deb)
[ -f "${debs[0]}" ] || { say "no morlevan_*.deb made (log $log)"; echo "$passed passed, $((failed + 1)) failed"; exit 1; }
deb=$(basename "${debs[0]}")
cp "${debs[0]}" "$out/$deb"
say "$deb: $(stat -c %s "$out/$deb") bytes"
dpkg-deb -c "$out/$deb"
dpkg-deb -I "$out/$deb" | grep '^ Depends:'

cp "$out/$deb" "$target/tmp/$deb"
chmod 644 "$target/tmp/$deb"
# man-db first, since minbase lacks it.
in_root "$target" 'apt-get update -q && apt-get install -y -q man-db' >>"$log" 2>&1
check "man-db installed in the second root" $?
# What apt would install for the package on this fresh root is what it
# installs for the three libraries alone, and the package.
inst='sed -n "s/^Inst \([^ ]*\).*/\1/p" | sort'
in_root "$target" "apt-get install -s libsdl2-2.0-0 libpng16-16 libgif7 | $inst" >"$out/libraries"
in_root "$target" "cd /tmp && apt-get install -s ./$deb | $inst" | grep -vx morlevan >"$out/pulled"
say "apt would pull $(wc -l <"$out/pulled") packages besides morlevan; the libraries alone $(wc -l <"$out/libraries")"
diff "$out/libraries" "$out/pulled" >>"$log" && [ -s "$out/libraries" ]
check "apt install ./$deb pulls what SDL2, libpng and giflib pull, and nothing more" $?
# The libraries are installed first, so that what the package's own
# installation adds and its removal leaves shows against the whole tree:
# every path but the package tools' state, logs and caches, and scratch folders.
in_root "$target" 'apt-get install -y -q libsdl2-2.0-0 libpng16-16 libgif7' >>"$log" 2>&1
check "the three libraries installed" $?
paths='find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /root -o -path /var/lib -o -path /var/cache -o -path /var/log \) -prune -o -print 2>/dev/null | sort'
in_root "$target" "$paths" >"$out/paths-before"
packages="dpkg-query -W -f='\${Package}\n' | sort"
in_root "$target" "$packages" >"$out/before"
in_root "$target" "cd /tmp && apt install -y ./$deb" >>"$log" 2>&1
check "apt install ./$deb" $?
in_root "$target" "$packages" >"$out/after"
[ "$(comm -13 "$out/before" "$out/after")" = morlevan ]
check "apt install installed morlevan alone beside the libraries" $?

# run_editor WHAT COMMAND: runs COMMAND in the second root, which runs the
# installed program; it prints the start values and ends with 0.
run_editor() {
  in_root "$target" "$2" >"$out/run" 2>"$out/run-err"
  local code=$? result
  cat "$out/run" "$out/run-err" >>"$log"
  grep -q '^values: 0,0,0,0,10,10,10,10,1,2,3,4,15$' "$out/run" && [ $code = 0 ]
  result=$?
  check "$1 prints the values line (exit $code: $(tail -n 1 "$out/run") $(tail -n 1 "$out/run-err"))" $result
}
run_editor "morlevan --headless --frames 70 from /" 'cd / && morlevan --headless --frames 70'
# A normal user, for whom the installed font is root's file, in a folder of
# their own.
run_editor "as nobody, morlevan --headless --frames 70 from a folder of nobody's" \
  'mkdir -p /tmp/nobody && chown nobody:nogroup /tmp/nobody && cd /tmp/nobody &&
   setpriv --reuid=nobody --regid=nogroup --clear-groups morlevan --headless --frames 70'
page=$(in_root "$target" 'man -w morlevan' 2>>"$log")
[ "$page" = /usr/share/man/man1/morlevan.1.gz ]
check "man -w morlevan finds $page" $?
in_root "$target" 'man -w morlevan-font' >>"$log" 2>&1
check "man -w morlevan-font finds its page" $?
in_root "$target" 'test -f /usr/share/applications/morlevan.desktop && for n in 48 64 128 256; do test -s /usr/share/icons/hicolor/${n}x${n}/apps/morlevan.png || exit 1; done'
check "the desktop entry and the icons are installed" $?
in_root "$target" 'head -n 1 /usr/share/doc/morlevan/copyright' | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$'
check "/usr/share/doc/morlevan/copyright is in Debian's machine-readable format" $?
in_root "$target" 'for f in index.html web_page.js loop_gif_worker.js gifenc.js morlevan.js morlevan.wasm morlevan.fnt preview.png LICENSES.txt; do test -s /usr/share/morlevan/web/$f || exit 1; done'
check "the web page is installed in /usr/share/morlevan/web/" $?

in_root "$target" 'dpkg -L morlevan' >"$out/listed"
in_root "$target" 'apt remove -y morlevan' >>"$log" 2>&1
check "apt remove morlevan" $?
# Every path the package listed is gone unless it was there before (/usr),
# and the whole tree is as it was before the package was installed.
left=$(while read -r path; do
  if grep -qxF "$path" "$out/paths-before"; then continue; fi
  [ -e "$target$path" ] || [ -L "$target$path" ] && echo "$path"
done <"$out/listed")
[ -z "$left" ] || { echo "left after apt remove:"; echo "$left"; } | tee -a "$log"
[ -z "$left" ] && [ -s "$out/listed" ]
result=$?
check "apt remove leaves none of the $(wc -l <"$out/listed") paths dpkg -L listed" $result
in_root "$target" "$paths" >"$out/paths-after"
comm -3 "$out/paths-before" "$out/paths-after" >"$out/made"
[ -s "$out/made" ] && { echo "paths that differ from before the installation after apt remove:"; cat "$out/made"; } | tee -a "$log"
[ ! -s "$out/made" ]
check "after apt remove the tree is as it was before apt install" $?

say "done in ${SECONDS}s"
echo "$passed passed, $failed failed"
[ $failed = 0 ]
