#!/usr/bin/env bash
# A private X display with the openbox window manager, shared by the tests that need one.
#   wm_display.sh start STATE_DIR   start Xvfb + openbox, remember the display in STATE_DIR
#   wm_display.sh stop STATE_DIR    stop them
#   wm_display.sh run STATE_DIR CMD...  run CMD on that display
set -euo pipefail
action=$1
state=$2
shift 2

case "$action" in
  start)
    # Up to 30 s for each of the two to come up: the fixture starts beside busy tests.
    "$0" stop "$state" || true
    mkdir -p "$state"
    exec 3> "$state/displayfd"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp > "$state/xvfb.log" 2>&1 &
    echo $! > "$state/xvfb.pid"
    for _ in $(seq 1 300); do
      [ -s "$state/displayfd" ] && break
      sleep 0.1
    done
    exec 3>&-
    num=$(head -n1 "$state/displayfd" | tr -d '[:space:]')
    [ -n "$num" ] || { echo "Xvfb did not start"; cat "$state/xvfb.log"; exit 1; }
    echo ":$num" > "$state/display"
    DISPLAY=":$num" openbox --sm-disable > "$state/openbox.log" 2>&1 &
    echo $! > "$state/openbox.pid"
    # Wait until openbox owns the screen (it sets _NET_SUPPORTING_WM_CHECK).
    for _ in $(seq 1 300); do
      if DISPLAY=":$num" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        echo "window manager ready on :$num"
        exit 0
      fi
      sleep 0.1
    done
    echo "openbox did not start"; cat "$state/openbox.log"; exit 1
    ;;
  stop)
    for p in openbox xvfb; do
      if [ -f "$state/$p.pid" ]; then
        kill "$(cat "$state/$p.pid")" 2>/dev/null || true
        rm -f "$state/$p.pid"
      fi
    done
    exit 0
    ;;
  run)
    DISPLAY=$(cat "$state/display")
    export DISPLAY
    exec "$@"
    ;;
esac
