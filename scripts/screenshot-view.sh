#!/usr/bin/env bash
# Screenshots of MorlanView's page for the README, taken in headless Chromium (1400 x 1000) through
# Selenium: docs/morlan-view.png (the bundled example's first screen) unless a file is named,
# docs/morlan-view-3000.png (the first screen of a generated tree of 3,000 tips, two runs) and
# docs/morlan-view-diagnostics.png (the example's table and diagnostics, below the tree).
# Builds in release mode; MORLAN_BIN=BUILD_DIR takes the programs from another build instead.
# Usage: scripts/screenshot-view.sh [PNG_FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
shot="$(realpath -m "${1:-docs/morlan-view.png}")"
docs="$(dirname "$shot")"
if [[ -z "${MORLAN_BIN:-}" ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target MorlanPostProcessor MorlanView GenerateRun >/dev/null
fi
bin="$(realpath "${MORLAN_BIN:-build/release}")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
view() {  # folder: post-processes run1 and run2 there and views them
  for run in run1 run2; do "$bin/report/MorlanPostProcessor" -q "$1/tree.nex" "$1/$run.txt" "$1/$run.log"; done
  (cd "$1" && "$bin/view/MorlanView" -q --log run1.log --log run2.log tree.nex run1.txt.csv run2.txt.csv)
}
mkdir "$work/example"
cp examples/tree.nex examples/run1.txt examples/run1.log examples/run2.txt examples/run2.log "$work/example"
view "$work/example"
"$bin/bench/GenerateRun" --out "$work/generated" --tips 3000 --samples 500 --entries 20 --runs 2 --seed 13
view "$work/generated"
/usr/bin/python3 - "$work" "$shot" "$docs" <<'PY'
import sys
sys.path.insert(0, "tests/view")
from selenium.webdriver.common.by import By
from chromium import browser, open_page
work, shot, docs = sys.argv[1:]
with browser() as driver:
    for folder, png in (("example", shot), ("generated", f"{docs}/morlan-view-3000.png")):
        open_page(driver, f"{work}/{folder}/morlan-view.html")
        driver.save_screenshot(png)
        print("screenshot:", png)
    driver.set_window_size(1400, 3000)  # tall enough for all of the sections below the tree
    open_page(driver, f"{work}/example/morlan-view.html")
    driver.find_element(By.ID, "sections").screenshot(f"{docs}/morlan-view-diagnostics.png")
    print("screenshot:", f"{docs}/morlan-view-diagnostics.png")
PY
