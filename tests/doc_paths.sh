#!/usr/bin/env bash
# Every file or folder of the tree that a comment, a doc or a script names
# exists, so that a file moved or renamed leaves no stale name behind.
# A name is a path from the tree's top (host/run/run.h, tests/support/), or
# one within host/, platform/ or tests/ (core/atomic_file.h, vga/ports.cpp);
# a file pair may be named without its extension (control/run_control), and
# a name followed by * is the start of the names a glob takes.
#   bash tests/doc_paths.sh SOURCE_DIR
set -u
root=${1:?usage: doc_paths.sh SOURCE_DIR}
cd "$root" || exit 2

tops='host|platform|tests|lib|MORLEVAN|bench|fuzz|tools|cmake|docs|examples|assets'
# The folders of host/, platform/ and tests/, named within them.
inner=$(find host platform tests -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort -u | paste -sd'|')
name="[A-Za-z0-9_./-]*[A-Za-z0-9_]"

# The tree's own files: git's list in a clone, else every file outside the builds.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files)
else
  files=$(find . -type f -not -path './.git/*' -not -path './build*' -printf '%P\n')
fi

# exists NAME FILE: NAME is a file or folder from the top, within host/,
# platform/ or tests/, or beside FILE; with or without a file pair's extension.
exists() {
  local base ext
  for base in . host platform tests "$(dirname "$2")"; do
    for ext in "" .h .cpp .sh .py .cmake .js .html; do
      [ -e "$base/$1$ext" ] && return 0
    done
  done
  return 1
}

# globbed NAME: some file of the tree starts with NAME.
globbed() {
  grep -q "^$(sed 's/[.[\*^$]/\\&/g' <<<"$1")" <<<"$files" || grep -q "/$(sed 's/[.[\*^$]/\\&/g' <<<"$1")" <<<"$files"
}

failed=0
while IFS= read -r found; do
  file=${found%%:*}
  rest=${found#*:}
  line=${rest%%:*}
  match=${rest#*:}
  path=$(sed -E 's/^[^A-Za-z0-9_]//' <<<"$match")
  glob=0
  case "$path" in *'*') glob=1 path=${path%\*} ;; esac
  path=${path%.}
  if [ $glob = 1 ]; then
    globbed "$path" && continue
  else
    exists "$path" "$file" && continue
  fi
  echo "doc_paths: $file:$line names $path, which is not in the tree"
  failed=1
done < <(grep -I -n -o -E "(^|[^A-Za-z0-9_./\$}-])(($tops)|($inner))/$name\*?" $files 2>/dev/null)

[ $failed = 0 ] && echo "doc_paths: every file and folder named is in the tree"
exit $failed
