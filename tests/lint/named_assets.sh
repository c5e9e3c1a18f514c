#!/usr/bin/env bash
# Every picture or sound a source file names by its asset path ("images/...", "voice/...")
# must be in assets/: a missing one draws blank. Comment lines are left out (examples).
set -euo pipefail
root=${1:?source folder}
missing=$(grep -rhE --include='*.cc' --include='*.h' -v '^[[:space:]]*//' "$root/lib" \
  | grep -oE '"(images|voice)/[A-Za-z0-9_./-]+\.(png|svg|gif|mp3|json|webp)"' | tr -d '"' \
  | sort -u | while read -r path; do [ -e "$root/assets/$path" ] || echo "$path"; done)
if [ -n "$missing" ]; then
  echo "Named in the sources but not in assets/ (scripts/make_assets.py draws the app's own):"
  echo "$missing"
  exit 1
fi
echo "every named asset is in assets/"
