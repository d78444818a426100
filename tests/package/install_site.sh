#!/usr/bin/env bash
# cmake/install_site.cmake, as `cmake --install` runs it, on sites in a
# temporary folder: a site that is not built is left out, and the install
# goes on; a built one is installed whole, under DESTDIR when it is set (as
# CPack installs); one that lacks a file of its list, or whose list is
# missing, is refused naming what is missing, and nothing of it is installed.
#   install_site.sh CMAKE SCRIPT
set -u
cmake=${1:?install_site.sh: CMAKE SCRIPT}
script=${2:?install_site.sh: CMAKE SCRIPT}
work=$(mktemp -d /tmp/morlevan-install-site.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# make_site NAME FILE...: a site folder holding the files, each with its own
# bytes, and the list of all that a built site holds beside it.
make_site() {
  local site=$work/$1/site name
  shift
  mkdir -p "$site"
  for name in "$@"; do echo "the bytes of $name" >"$site/$name"; done
  printf '%s\n' index.html morlevan.wasm preview.png >"$site-files.txt"
}

# install SITE LIST: runs the script into $work/prefix (with DESTDIR=$work/dest
# when DESTDIR is set); its output in $work/said.
install() {
  rm -rf "$work/prefix" "$work/dest"
  "$cmake" -DMORLEVAN_SITE="$1" -DMORLEVAN_SITE_FILES="$2" -DMORLEVAN_SITE_DESTINATION=share/morlevan/web \
    -DCMAKE_INSTALL_PREFIX="$work/prefix" -P "$script" >"$work/said" 2>&1
}

# said TEXT: the script's output holds TEXT (CMake wraps its messages).
said() {
  tr -s ' \n' '  ' <"$work/said" | grep -qF "$1"
}

# Not built: left out, with a line that says so.
install "$work/none/site" "$work/none/site-files.txt"
code=$?
[ $code = 0 ] || fail "a site that is not built stopped the install (exit $code): $(cat "$work/said")"
said "No web site to install: $work/none/site is not built" ||
  fail "a site that is not built is left out without a word: $(cat "$work/said")"
[ ! -e "$work/prefix/share/morlevan/web" ] || fail "a site that is not built left a folder"

# Built: every file, byte for byte.
make_site full index.html morlevan.wasm preview.png
install "$work/full/site" "$work/full/site-files.txt" || fail "a built site was refused: $(cat "$work/said")"
diff -r "$work/full/site" "$work/prefix/share/morlevan/web" >/dev/null ||
  fail "the installed site differs from the built one"
# Under DESTDIR.
export DESTDIR=$work/dest
install "$work/full/site" "$work/full/site-files.txt" || fail "a built site was refused under DESTDIR"
diff -r "$work/full/site" "$work/dest$work/prefix/share/morlevan/web" >/dev/null ||
  fail "the site is not installed under DESTDIR"
[ ! -e "$work/prefix" ] || fail "with DESTDIR set, the site went to the prefix itself"
unset DESTDIR

# Half built: refused, naming the missing file; nothing installed.
make_site half index.html morlevan.wasm
install "$work/half/site" "$work/half/site-files.txt"
code=$?
[ $code != 0 ] || fail "a site without preview.png was installed (exit 0)"
said "$work/half/site is not completely built: it lacks preview.png" ||
  fail "the refusal of a half-built site does not name preview.png: $(cat "$work/said")"
[ ! -e "$work/prefix/share/morlevan/web" ] || fail "a half-built site was partly installed"

# A list that is missing (a site an earlier version built): left out, naming
# the list; nothing installed.
make_site unlisted index.html morlevan.wasm preview.png
rm "$work/unlisted/site-files.txt"
install "$work/unlisted/site" "$work/unlisted/site-files.txt" ||
  fail "a site without its list ended the install with $?: $(cat "$work/said")"
said "has no list of its files ($work/unlisted/site-files.txt)" ||
  fail "leaving out a site without its list does not name the list: $(cat "$work/said")"
[ ! -e "$work/prefix/share/morlevan/web" ] || fail "a site without its list was installed"

# A site given by hand has no list: installed as it is.
install "$work/unlisted/site" "" || fail "a site given by hand was refused: $(cat "$work/said")"
diff -r "$work/unlisted/site" "$work/prefix/share/morlevan/web" >/dev/null ||
  fail "a site given by hand is not installed whole"

[ $failed = 0 ] && echo "install_site.sh: every case passed"
exit $failed
