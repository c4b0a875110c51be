#!/usr/bin/env bash
# Builds in release mode, generates the scale workloads, times both programs against the reading
# floor on the same files, and prints one table row per workload. Run by hand, not by CI.
#
#   bench/run-bench.sh [SCRATCH_DIR] [RUNS]     (default: bench/scratch, 5 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
scratch="${1:-bench/scratch}"
runs="${2:-5}"
scripts/install-deps.sh --bench
cmake --preset release -DMORLAN_BUILD_BENCH=ON >/dev/null
cmake --build --preset release --target MorlanPostProcessor MergeMorlan GenerateRun floor >/dev/null
bin="$PWD/build/release"
mkdir -p "$scratch"
scratch="$(cd "$scratch" && pwd)"

source bench/bench-common.sh
generate large --tips 5000 --samples 20000 --entries 60 --runs 1 --seed 11
generate long --tips 5000 --samples 80000 --entries 60 --runs 1 --seed 11
generate wide --tips 10000 --samples 5000 --entries 60 --runs 1 --seed 12
generate ladder --tips 5000 --shape ladder --samples 1000 --entries 60 --runs 1 --seed 13
generate merge --tips 5000 --samples 20000 --entries 60 --runs 8 --seed 14

# Runs a command $runs times; prints "median-seconds peak-KB".
measure() {
  local times=() rss=0 log
  log="$(mktemp)"
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -v -o "$log" "$@" >/dev/null
    times+=("$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s}' "$log")")
    local kb
    kb="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")"
    ((kb > rss)) && rss=$kb
  done
  rm -f "$log"
  echo "$(printf '%s\n' "${times[@]}" | median) $rss"
}

mb() { du -cb "$@" | tail -1 | awk '{printf "%.1f", $1 / 1048576}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
megabytes() { awk -v kb="$1" 'BEGIN {printf "%.1f", kb / 1024}'; }

printf '%-8s %9s %10s %9s %9s %7s %9s\n' workload "input MB" "output MB" "median s" "floor s" ratio "peak MB"
for name in large long wide ladder; do
  dir="$scratch/$name"
  read -r seconds rss < <(cd "$dir" && measure "$bin/report/MorlanPostProcessor" tree.nex run1.txt run1.log)
  read -r floor _ < <(measure "$bin/bench/floor" "$dir/run1.txt")
  printf '%-8s %9s %10s %9.3f %9.3f %7s %9s\n' "$name" "$(mb "$dir/tree.nex" "$dir/run1.txt" "$dir/run1.log")" \
    "$(mb "$dir/run1.txt.csv")" "$seconds" "$floor" "$(ratio "$seconds" "$floor")" "$(megabytes "$rss")"
done

dir="$scratch/merge"
for r in 1 2 3 4 5 6 7 8; do
  [[ -f "$dir/run$r.txt.csv" ]] || (cd "$dir" && "$bin/report/MorlanPostProcessor" tree.nex "run$r.txt" "run$r.log")
done
reports=("$dir"/run?.txt.csv)
read -r seconds rss < <(cd "$dir" && measure "$bin/merge/MergeMorlan" run1.txt.csv run2.txt.csv run3.txt.csv run4.txt.csv \
  run5.txt.csv run6.txt.csv run7.txt.csv run8.txt.csv)
read -r floor _ < <(measure "$bin/bench/floor" --sep , "${reports[@]}")
printf '%-8s %9s %10s %9.3f %9.3f %7s %9s\n' merge "$(mb "${reports[@]}")" "$(mb "$dir/out.csv")" "$seconds" "$floor" \
  "$(ratio "$seconds" "$floor")" "$(megabytes "$rss")"
