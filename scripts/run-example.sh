#!/usr/bin/env bash
# Builds the programs in release mode and runs them on the bundled example: the post-processor
# on each of the two runs, then the merger and the viewer on the two node reports. Results go to
# build/example/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target MorlanPostProcessor MergeMorlan MorlanView
bin="$PWD/build/release"
work=build/example
rm -rf "$work"
mkdir -p "$work"
cp examples/tree.nex examples/run1.txt examples/run1.log examples/run2.txt examples/run2.log "$work"
cd "$work"
for run in run1 run2; do
  "$bin/report/MorlanPostProcessor" tree.nex "$run.txt" "$run.log"
  echo "node report: $work/$run.txt.csv ($(($(wc -l <"$run.txt.csv") - 1)) nodes)"
done
"$bin/merge/MergeMorlan" run1.txt.csv run2.txt.csv
echo "merged table: $work/out.csv"
echo "clades significant in both runs (beta / scalar):"
awk -F, 'NR > 1 && ($2 == 2 || $5 == 2) {print "  " $1 "  beta " $2 "/2  scalar " $5 "/2"}' out.csv
"$bin/view/MorlanView" --log run1.log --log run2.log tree.nex run1.txt.csv run2.txt.csv
echo "the runs on the tree: open $work/morlan-view.html in a browser" \
  "(annotated tree: $work/morlan-view.nex, one row per clade and run: $work/morlan-view.csv," \
  "convergence of the runs: $work/morlan-view-diagnostics.csv," \
  "the number of shifts per sample: $work/morlan-view-shifts.csv)"
