#!/usr/bin/env bash
# Runs every CTest test of a build folder under a private Xvfb display and session bus.
set -euo pipefail
build=${1:-build-asan}
cd "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LC_ALL=C.UTF-8
export NO_AT_BRIDGE=1
runner=()
command -v dbus-run-session >/dev/null && runner=(dbus-run-session --)
exec "${runner[@]}" xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --output-on-failure --no-tests=error -j "$(nproc)" "${@:2}"
