#!/usr/bin/env bash
# Screenshots of MorlanStudy's page for the README, taken in headless Chromium (1400 x 1000) through
# Selenium, on four generated analyses of two runs each on one tree of 40 tips (two of them the
# same trait's shifts in other chains, so that they share clades): docs/morlan-study.png (the tree
# with every analysis's squares), docs/morlan-study-tables.png (the analyses and the matrix) and
# docs/morlan-study-pair.png and docs/morlan-study-compare.png (two analyses compared, on the tree
# and as a table).
# Builds in release mode; MORLAN_BIN=BUILD_DIR takes the programs from another build instead.
# Usage: scripts/screenshot-study.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${MORLAN_BIN:-}" ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target MorlanPostProcessor MorlanView MorlanStudy GenerateRun >/dev/null
fi
bin="$(realpath "${MORLAN_BIN:-build/release}")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for trait in 1 2 3; do
  "$bin/bench/GenerateRun" --out "$work/generated/trait$trait" --tips 40 --samples 1000 --runs 4 --seed 8 --trait "$trait"
done
analysis() {  # name, generated trait, runs: the reports and the page, as the workflow lays them out
  local name="$1" from="$work/generated/$2" reports=()
  shift 2
  mkdir -p "$work/results/$name"
  for run in "$@"; do
    "$bin/report/MorlanPostProcessor" -q -o "$work/results/$name/$run.txt.csv" "$from/tree.nex" "$from/$run.txt" "$from/$run.log"
    reports+=("$work/results/$name/$run.txt.csv")
  done
  "$bin/view/MorlanView" -q -o "$work/results/$name/morlan-view" "$from/tree.nex" "${reports[@]}"
}
analysis body_size trait1 run1 run2
analysis body_size_wide_prior trait1 run3 run4
analysis diet trait2 run1 run2
analysis habitat trait3 run1 run2
"$bin/study/MorlanStudy" -q -o "$work/results/study" "$work"/results/{body_size,body_size_wide_prior,diet,habitat}
/usr/bin/python3 - "$work/results/study.html" docs <<'PY'
import sys
sys.path.insert(0, "tests/view")
from selenium.webdriver.common.by import By
from selenium.webdriver.support.select import Select
from chromium import browser, open_page
page, docs = sys.argv[1:]
with browser() as driver:
    open_page(driver, page)
    driver.save_screenshot(f"{docs}/morlan-study.png")
    driver.execute_script("document.getElementById('analyses-section').scrollIntoView()")
    driver.save_screenshot(f"{docs}/morlan-study-tables.png")
    Select(driver.find_element(By.ID, "compare-second")).select_by_visible_text("body_size_wide_prior")
    driver.find_element(By.ID, "compare").click()
    driver.execute_script("window.scrollTo(0, 0)")
    driver.save_screenshot(f"{docs}/morlan-study-pair.png")
    driver.execute_script("document.getElementById('compare-section').scrollIntoView()")
    driver.save_screenshot(f"{docs}/morlan-study-compare.png")
    print("screenshots: docs/morlan-study.png, -tables.png, -pair.png, -compare.png")
PY
