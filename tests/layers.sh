#!/usr/bin/env bash
# The host's layers, as the includes show them:
#   host/core/ < keys/ < aids/ < export/ < control/ < window/ < web/ < run/.
# A file of host/ includes only its own folder and the folders below it; lib/
# and MORLEVAN/ include no host/ file; host/run/ is included only by a program's
# own entry (a *_main.cpp, an example program of examples/) and the tests; the
# PC's drive reaches the host only for the one helper that shows outside
# text in its messages.
#   bash tests/layers.sh SOURCE_DIR
set -u
root=${1:?usage: layers.sh SOURCE_DIR}
cd "$root" || exit 2
failed=0
order=(core keys aids export control window web run)

# rank FOLDER: its place in the order of host/'s folders.
rank() {
  local i
  for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && echo "$i" && return; done
  echo 99
}

fail() {
  echo "layers: $*"
  failed=1
}

while IFS= read -r line; do
  file=${line%%:*}
  included=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
  case "$included" in host/*) ;; *) continue ;; esac
  to=$(cut -d/ -f2 <<<"$included")
  case "$file" in
    lib/* | MORLEVAN/*) fail "$file includes $included: the library and the editor know no host" ;;
    platform/*) [ "$included" = host/core/shown_text.h ] ||
      fail "$file includes $included: the PC knows no host but the helper that shows outside text" ;;
    host/*)
      from=$(cut -d/ -f2 <<<"$file")
      if [ "$(rank "$to")" -gt "$(rank "$from")" ]; then
        case "$file" in *_main.cpp) ;; *) fail "$file includes $included, a layer above host/$from/" ;; esac
      fi
      ;;
    *)
      [ "$to" != run ] || case "$file" in *_main.cpp | examples/*.cpp | tests/*) ;; *)
        fail "$file includes $included: only a program's own entry includes host/run/" ;;
      esac
      ;;
  esac
done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' platform lib MORLEVAN host tools examples bench fuzz |
  sed -E 's/^([^:]+):[0-9]+:/\1:/')

[ $failed = 0 ] && echo "layers: every include keeps to its layer"
exit $failed
