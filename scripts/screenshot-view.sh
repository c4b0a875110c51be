#!/usr/bin/env bash
# Runs the bundled example (scripts/run-example.sh) and takes a screenshot of its MorlanView page
# with headless Chromium, for the README: docs/morlan-view.png (the top of the page) unless a file
# is named, and docs/morlan-view-diagnostics.png (the whole page, with the diagnostics below).
# Usage: scripts/screenshot-view.sh [PNG_FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
shot="$(realpath -m "${1:-docs/morlan-view.png}")"
scripts/run-example.sh >/dev/null
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# A window of the given size, the page's top at its top.
screenshot() {
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --hide-scrollbars --window-size="$2" \
    --virtual-time-budget=5000 --screenshot="$1" "file://$PWD/build/example/morlan-view.html" 2>/dev/null
  echo "screenshot: $1"
}
screenshot "$shot" 1200,1300
screenshot "$(dirname "$shot")/morlan-view-diagnostics.png" 1200,2450
