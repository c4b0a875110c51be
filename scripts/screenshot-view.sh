#!/usr/bin/env bash
# Runs the bundled example (scripts/run-example.sh) and takes a screenshot of its MorlanView page
# with headless Chromium, for the README: docs/morlan-view.png unless a file is named.
# Usage: scripts/screenshot-view.sh [PNG_FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
shot="$(realpath -m "${1:-docs/morlan-view.png}")"
scripts/run-example.sh >/dev/null
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$profile" --hide-scrollbars --window-size=1200,1300 \
  --virtual-time-budget=5000 --screenshot="$shot" "file://$PWD/build/example/morlan-view.html" 2>/dev/null
echo "screenshot: $shot"
