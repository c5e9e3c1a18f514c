#!/usr/bin/env bash
# Starts the stand-in service with its demo data and the client pointed at it.
# With LARKBAY_REAL_SERVICE=1 the client starts alone and uses its settings file
# (~/.config/larkbay/settings.json) or LARKBAY_* variables instead.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-client: no display (DISPLAY or WAYLAND_DISPLAY) to open the window on" >&2
  exit 1
fi
if [ "${LARKBAY_REAL_SERVICE:-0}" = 1 ]; then
  exec "$build/bin/larkbay" "${@:2}"
fi

fifo=$(mktemp -u)
mkfifo "$fifo"
"$build/bin/larkbay-standin" > "$fifo" &
standin=$!
trap 'kill $standin 2>/dev/null || true; rm -f "$fifo"' EXIT
exec 3< "$fifo"
read -r base <&3
echo "stand-in service at $base"
# The stand-in goes on printing (the verification codes it "sends"): keep its pipe read.
cat <&3 &
exec 3<&-
export LARKBAY_CHAT_API_BASE=$base
export LARKBAY_WEB_API_BASE=${base}web/
export LARKBAY_WEBSOCKET_URL=${base/http:/ws:}ws
"$build/bin/larkbay" "${@:2}"
