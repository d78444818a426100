#!/usr/bin/env bash
# Checks one installed file with its standard validator; a test of ctest.
#   validate.sh desktop FILE    desktop-file-validate: no error, warning or hint
#   validate.sh metainfo FILE   appstreamcli validate --strict, without the network
#   validate.sh man FILE        man --warnings and groff -ww: no warning
# Exit code 77 (ctest's skip) when the validator is not installed; 1 when the
# file is refused, with what the validator said.
set -u
kind=${1:-}
file=${2:-}
[ -f "$file" ] || { echo "validate.sh: no file '$file'" >&2; exit 1; }
need() {
  command -v "$1" >/dev/null || { echo "validate.sh: $1 is not installed: skipped"; exit 77; }
}
# quiet COMMAND...: the command must succeed and print nothing at all.
quiet() {
  local said
  said=$("$@" 2>&1 >/dev/null) || { echo "$*: failed"; echo "$said"; exit 1; }
  [ -z "$said" ] || { echo "$*:"; echo "$said"; exit 1; }
}
case "$kind" in
  desktop)
    need desktop-file-validate
    said=$(desktop-file-validate "$file" 2>&1) || { echo "$said"; exit 1; }
    [ -z "$said" ] || { echo "$said"; exit 1; }
    ;;
  metainfo)
    need appstreamcli
    appstreamcli validate --strict --no-net "$file" || exit 1
    ;;
  man)
    need man
    need groff
    quiet man --warnings -l "$file"
    quiet groff -ww -z -man "$file"
    ;;
  *)
    echo "validate.sh: usage: validate.sh desktop|metainfo|man FILE" >&2
    exit 2
    ;;
esac
echo "validate.sh: $file is valid"
