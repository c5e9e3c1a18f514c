#!/usr/bin/env bash
# Runs CMD on a private Xvfb display of its own. Tests running beside each other on one display
# take each other's clipboard, and a menu's pointer and keyboard grab fails while another
# test's menu holds them.
#   own_display.sh CMD...
set -uo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/larkbay-display.XXXXXX")
xvfb=
child=
cleanup() {
  [ -n "$child" ] && kill "$child" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

exec 3> "$dir/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp > "$dir/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
# Up to 30 s: the display may start beside a busy build or test run.
for _ in $(seq 1 300); do
  [ -s "$dir/displayfd" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
num=$(head -n1 "$dir/displayfd" 2>/dev/null | tr -d '[:space:]')
if [ -z "$num" ]; then
  echo "Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$num"
"$@" &
child=$!
wait "$child"
status=$?
child=
exit "$status"
