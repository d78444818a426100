#!/usr/bin/env bash
# The README's start commands as a newcomer runs them: on a fresh clone of
# this checkout's commit, called from another folder, on a machine with only
# what the project's own files install.
#   1. bash build.sh web, then the serve command it printed, run in the
#      background on a free port, serving index.html and morlevan.wasm
#      (fetched with python3), then stopped by its PID;
#   2. bash build.sh run --headless --frames 70, which prints the values line;
#   3. the Examples command, build/vga-tricks --headless --frames 200
#      --dump-frames shots, which writes shots/000200.png.
# Each command must still be in the commit's README.md. Installs git first
# if the machine lacks it. Works in a temporary folder, removed at the end;
# says which step failed and ends with 1.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "start_commands: $*"; }
fail() {
  echo "start_commands: FAILED: $*" >&2
  exit 1
}

if ! command -v git >/dev/null; then
  say "installing git, which clones the commit"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends git
fi

work=$(mktemp -d /tmp/morlevan-start.XXXXXX)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The commit itself, whatever branch or detached HEAD the checkout is on;
# what is not committed is not in it.
commit=$(git -C "$repo" rev-parse HEAD)
clone=$work/clone
git clone -q --no-checkout "$repo" "$clone"
git -C "$clone" fetch -q "$repo" "$commit"
git -C "$clone" checkout -q --detach "$commit"
# The commands are the README's: each must still be there, so that the two
# change together.
for command in 'bash build.sh web' 'bash build.sh run' \
  'build/vga-tricks --headless --frames 200 --dump-frames shots'; do
  grep -qF "$command" "$clone/README.md" || fail "README.md no longer shows '$command': change this script with it"
done

elsewhere=$work/elsewhere
mkdir "$elsewhere"
cd "$elsewhere"
say "commit $commit cloned into $clone; running its commands from $elsewhere"

# 1. The page, and the serve command build.sh printed.
bash "$clone/build.sh" web 2>&1 | tee "$work/web.log" || fail "bash build.sh web ended with ${PIPESTATUS[0]}"
prefix='build.sh: serve the page with: '
serve=$(sed -n "s/^$prefix//p" "$work/web.log" | tail -n 1)
[ -n "$serve" ] || fail "bash build.sh web printed no line '$prefix...'"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
say "serving with: $serve $port"
# exec, so that the PID is the server's own.
bash -c "exec $serve $port" >"$work/serve.log" 2>&1 &
server=$!
if ! python3 - "$port" <<'PY'; then
import sys
import time
import urllib.request

port = sys.argv[1]
# The file and the first bytes it must start with.
wanted = {"index.html": b"<!doctype html>", "morlevan.wasm": b"\0asm"}
deadline = time.monotonic() + 30
for name, start in wanted.items():
    url = "http://127.0.0.1:%s/%s" % (port, name)
    while True:
        try:
            with urllib.request.urlopen(url, timeout=5) as reply:
                body = reply.read()
            break
        except urllib.error.HTTPError as error:
            sys.exit("%s: HTTP %d" % (url, error.code))
        except OSError as error:
            # Not listening yet.
            if time.monotonic() > deadline:
                sys.exit("%s: %s" % (url, error))
            time.sleep(0.2)
    if not body.startswith(start):
        sys.exit("%s: %d bytes that do not start with %r" % (url, len(body), start))
    print("start_commands: %s: %d bytes" % (url, len(body)))
PY
  cat "$work/serve.log" >&2
  fail "the serve command '$serve $port' did not serve the page"
fi
kill "$server"
wait "$server" 2>/dev/null || true
server=
say "the serve command served index.html and morlevan.wasm and was stopped"

# 2. The editor, headless.
bash "$clone/build.sh" run --headless --frames 70 >"$work/run.out" ||
  fail "bash build.sh run --headless --frames 70 ended with $?: $(tail -n 3 "$work/run.out")"
grep -Eq '^values: [0-9]+(,[0-9]+){12}$' "$work/run.out" ||
  fail "bash build.sh run --headless --frames 70 printed no values line: $(tail -n 3 "$work/run.out")"
say "bash build.sh run --headless --frames 70: $(tail -n 1 "$work/run.out")"

# 3. The Examples command, with the clone's build/.
rm -rf shots
"$clone/build/vga-tricks" --headless --frames 200 --dump-frames shots ||
  fail "build/vga-tricks --headless --frames 200 --dump-frames shots ended with $?"
[ "$(head -c 8 shots/000200.png | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "build/vga-tricks wrote no PNG shots/000200.png"
say "build/vga-tricks --headless --frames 200 --dump-frames shots wrote shots/000200.png"
say "every start command worked on a fresh clone"
