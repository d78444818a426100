#!/usr/bin/env bash
# Checks one installed file with its standard validator; a test of ctest.
#   validate.sh desktop FILE            desktop-file-validate: no error, warning or hint
#   validate.sh metainfo FILE VERSION   appstreamcli validate --pedantic, without the
#                                       network: no issue at all, not even a pedantic
#                                       one; its newest release is VERSION
#   validate.sh man FILE                man --warnings and groff -ww: no warning
#   validate.sh copyright FILE LICENSE  Debian's machine-readable copyright format
#                                       (python3-debian, strict): every licence named
#                                       has its text, every text is used, and the
#                                       project's own files have LICENSE's licence
#                                       and holders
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
    version=${3:?validate.sh: metainfo needs the version of the project}
    said=$(appstreamcli validate --pedantic --no-net "$file" 2>&1)
    code=$?
    echo "$said"
    # Any issue is a tagged line and counted in the last line ("...successful: pedantic: 1").
    if [ $code != 0 ] || grep -Eq '^[EWIP]: ' <<<"$said" ||
      ! grep -Eq 'Validation was successful\.$' <<<"$said"; then
      echo "validate.sh: appstreamcli validate --pedantic found issues in $file"
      exit 1
    fi
    newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$file" | head -n 1)
    [ "$newest" = "$version" ] || {
      echo "validate.sh: the newest release of $file is '$newest', not the project's $version"
      exit 1
    }
    ;;
  man)
    need man
    need groff
    quiet man --warnings -l "$file"
    quiet groff -ww -z -man "$file"
    ;;
  copyright)
    licence=${3:?validate.sh: copyright needs the LICENSE of the project}
    /usr/bin/python3 -c 'import debian.copyright' 2>/dev/null ||
      { echo "validate.sh: python3-debian is not installed: skipped"; exit 77; }
    /usr/bin/python3 - "$file" "$licence" <<'PY' || exit 1
import re
import sys

import debian.copyright

path, licence_path = sys.argv[1], sys.argv[2]
failed = []
with open(path, encoding="utf-8") as f:
    try:
        parsed = debian.copyright.Copyright(f, strict=True)
    except (debian.copyright.Error, ValueError) as error:
        sys.exit("%s: not in the machine-readable format: %s" % (path, error))
if not parsed.header.known_format():
    failed.append("the header's Format %r is not the machine-readable format's" % parsed.header.format)
texts = {p.license.synopsis: p.license.text for p in parsed.all_license_paragraphs()}
used = set()
for paragraph in parsed.all_files_paragraphs():
    where = "Files: %s" % " ".join(paragraph.files)
    if not paragraph.copyright:
        failed.append("%s has no Copyright" % where)
    synopsis = paragraph.license.synopsis
    # "A or B, and C with D exception": the names are what the operators join.
    for name in filter(None, re.split(r",? and |,? or ", synopsis)):
        name = name.strip()
        used.add(name)
        if not (paragraph.license.text or texts.get(name)):
            failed.append("%s: no text of the licence %r" % (where, name))
for name in texts:
    if name not in used:
        failed.append("the text of %r is given but no file has that licence" % name)
# The project's own files: the licence and holders of LICENSE.
own = parsed.find_files_paragraph("MORLEVAN/MORLEVAN.cpp")
with open(licence_path, encoding="utf-8") as f:
    notice = f.read()
holders = re.search(r"^Copyright \(c\) (.+)$", notice, re.M)
if own is None or own.license.synopsis != "Expat" or "MIT License" not in notice:
    failed.append("the project's files are not under %s's MIT licence (Expat)" % licence_path)
elif not holders or holders.group(1).strip() not in own.copyright:
    failed.append("the project's files are not held by %s's holders (%r)" % (
        licence_path, holders.group(1) if holders else None))
for fault in failed:
    print("%s: %s" % (path, fault))
sys.exit(1 if failed else 0)
PY
    ;;
  *)
    echo "validate.sh: usage: validate.sh desktop|metainfo|man|copyright FILE [VERSION|LICENSE]" >&2
    exit 2
    ;;
esac
echo "validate.sh: $file is valid"
