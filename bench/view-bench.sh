#!/usr/bin/env bash
# MorlanView's page on the wide workload (10,000 tips, two runs, with their logs): the page's size,
# and the time headless Chromium takes to open it until the page's script has drawn it (its ready
# mark).
# Usage: bench/view-bench.sh [SCRATCH_DIR] [RUNS]   (a temporary folder and 3 runs by default)
set -euo pipefail
cd "$(dirname "$0")/.."
scratch="${1:-$(mktemp -d)}"
runs="${2:-3}"
cmake --preset release >/dev/null
cmake --build --preset release --target GenerateRun MorlanPostProcessor MorlanView >/dev/null
bin="$PWD/build/release"
mkdir -p "$scratch"
cd "$scratch"
"$bin/bench/GenerateRun" --out . --tips 10000 --samples 5000 --entries 60 --runs 2 --seed 12
for run in run1 run2; do "$bin/report/MorlanPostProcessor" -q tree.nex $run.txt $run.log; done
/usr/bin/time -f "MorlanView: %e s, peak %M KB" "$bin/view/MorlanView" --log run1.log --log run2.log tree.nex run1.txt.csv run2.txt.csv
echo "page: $(stat -c %s morlan-view.html) bytes; annotated tree: $(stat -c %s morlan-view.nex) bytes;" \
  "tidy table: $(stat -c %s morlan-view.csv) bytes; diagnostics: $(stat -c %s morlan-view-diagnostics.csv) bytes"
flags=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --window-size=1400,1000)
echo '<!DOCTYPE html><html><body>an empty page</body></html>' >empty.html
# Seconds from starting headless Chromium to its screenshot of the page, drawn and painted.
seconds_to_screenshot() {
  local profile start
  profile=$(mktemp -d)
  start=$(date +%s.%N)
  chromium "${flags[@]}" --user-data-dir="$profile" --screenshot="$PWD/shot.png" "file://$PWD/$1" 2>/dev/null >/dev/null
  echo "$(date +%s.%N) - $start" | bc
  rm -rf "$profile"
}
for run in $(seq "$runs"); do
  profile=$(mktemp -d)
  chromium "${flags[@]}" --user-data-dir="$profile" --dump-dom "file://$PWD/morlan-view.html" 2>/dev/null >dom.html
  rm -rf "$profile"
  grep -q 'data-ready="true"' dom.html || { echo "run $run: the page did not get ready" >&2; exit 1; }
  ready=$(grep -o 'data-ready-ms="[0-9]*"' dom.html | grep -o '[0-9]*')
  echo "run $run: page ready ${ready} ms after loading began;" \
    "Chromium start to screenshot: page $(seconds_to_screenshot morlan-view.html) s," \
    "empty page $(seconds_to_screenshot empty.html) s"
done
uptime
