#!/usr/bin/env bash
# Starts the client from a build folder.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-client: no display (DISPLAY or WAYLAND_DISPLAY) to open the window on" >&2
  exit 1
fi
exec "$build/bin/larkbay" "${@:2}"
