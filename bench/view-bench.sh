#!/usr/bin/env bash
# MorlanView's page on generated trees of 1,000, 10,000 and 50,000 tips (two runs each, with their
# logs) and on the last rewritten as a ladder: the page's size, the time from navigation to its
# ready mark and its main-thread CPU time, and the time of one zoom step, one pan and one search,
# in headless Chromium driven by Selenium (bench/page_bench.py).
# Usage: bench/view-bench.sh [SCRATCH_DIR] [BUILD_DIR] [LOADS]
#   SCRATCH_DIR: the workloads (a temporary folder by default; workloads already there are reused:
#     the 50,000-tip one holds two node reports of 5 GB each);
#   BUILD_DIR: the build whose programs make the workloads and the pages, benchmarks included
#     (build/release, built first, by default; another commit's build gives "before" figures);
#   LOADS: page loads per tree (3), the ready time being their median.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch="$(realpath -m "${1:-$(mktemp -d)}")"
loads="${3:-3}"
if [[ -z "${2:-}" ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target GenerateRun MorlanPostProcessor MorlanView >/dev/null
fi
bin="$(realpath "${2:-build/release}")"
source bench/bench-common.sh
pages=()
for tips in 1000 10000 50000; do
  generate "tips$tips" --tips "$tips" --samples 500 --entries 20 --runs 2 --seed 12
  folder="$scratch/tips$tips"
  for run in run1 run2; do
    [[ -f "$folder/$run.txt.csv" ]] || "$bin/report/MorlanPostProcessor" -q "$folder/tree.nex" "$folder/$run.txt" "$folder/$run.log"
  done
  (cd "$folder" && /usr/bin/time -f "$tips tips: MorlanView %e s, peak %M KB" "$bin/view/MorlanView" -q \
    --log run1.log --log run2.log tree.nex run1.txt.csv run2.txt.csv)
  pages+=("$folder/morlan-view.html")
done
# The 50,000-tip page rewritten as a left ladder of its tips: the drawing's worst case.
/usr/bin/python3 bench/ladder_page.py "${pages[-1]}" "$scratch/ladder50000.html"
pages+=("$scratch/ladder50000.html")
/usr/bin/python3 bench/page_bench.py --loads "$loads" "${pages[@]}"
uptime
