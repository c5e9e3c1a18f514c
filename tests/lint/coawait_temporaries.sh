#!/usr/bin/env bash
# g++ 12 copies a lambda built inside a co_await expression bitwise and destroys it twice.
# Lambdas given to co_await must be named first; this finds the ones that are not.
set -euo pipefail
root=${1:?source folder}
hits=$(grep -rnE --include='*.cc' --include='*.h' \
  'co_await[^;]*\[[^]]*\][[:space:]]*(\(|\{|mutable)' "$root/lib" "$root/tests" "$root/bench" 2>/dev/null \
  | grep -v 'tests/lint/' | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)
if [ -n "$hits" ]; then
  echo "Name these lambdas before awaiting (g++ 12 destroys such temporaries twice):"
  echo "$hits"
  exit 1
fi
echo "no lambda temporaries inside co_await"
