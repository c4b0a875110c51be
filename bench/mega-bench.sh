#!/usr/bin/env bash
# The whole pipeline on 50,000-tip trees: four runs of 20,000 samples (about 60 entries a sample)
# post-processed, merged and viewed, each step timed (wall, CPU = user + system, peak resident set)
# and the steps' total, with --taxa none and with the default columns layout. Then the
# post-processor against the reading floor on one run, the none report's size per tip against a
# 5,000-tip run's, and dendropy's reading of MorlanView's annotated tree. Run by hand, not by CI.
#
#   bench/mega-bench.sh [SCRATCH_DIR] [BUILD_DIR] [LAYOUTS] [WORKLOADS] [RUNS]
#
# SCRATCH_DIR: the workloads (bench/scratch by default), kept for the next time; each layout's
#   outputs are removed once measured. BUILD_DIR: the build whose programs run (build/release,
#   built first, by default; another commit's build gives "before" figures). LAYOUTS: "none
#   columns" by default; a columns report of 50,000 tips is 5 GB, so that layout is skipped, with
#   a message, when SCRATCH_DIR lacks 21 GB for four of them. WORKLOADS: "yule ladders" by
#   default (ladders: a Yule tree of 50 tips each grown into a ladder of 1,000 tips). RUNS: the
#   rounds of the floor comparison (3), whose medians are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch="$(realpath -m "${1:-bench/scratch}")"
layouts="${3:-none columns}"
workloads="${4:-yule ladders}"
runs="${5:-3}"
if [[ -z "${2:-}" ]]; then
  scripts/install-deps.sh --bench >/dev/null
  cmake --preset release >/dev/null
  cmake --build --preset release --target GenerateRun MorlanPostProcessor MergeMorlan MorlanView floor >/dev/null
fi
bin="$(realpath "${2:-build/release}")"
source bench/bench-common.sh
generate yule --tips 50000 --samples 20000 --entries 60 --runs 4 --seed 21
generate ladders --tips 50000 --shape ladders --samples 20000 --entries 60 --runs 4 --seed 22
generate small --tips 5000 --samples 20000 --entries 60 --runs 1 --seed 21

timing="$(mktemp)"
trap 'rm -f "$timing"' EXIT
sum() { awk -v a="$1" -v b="$2" 'BEGIN {print a + b}'; }

# Runs a command; sets wall (s), cpu (s) and peak (MB).
timed() {
  /usr/bin/time -f "%e %U %S %M" -o "$timing" "$@" >/dev/null
  read -r wall user system kb < <(tail -1 "$timing")
  cpu="$(sum "$user" "$system")"
  peak="$(awk -v kb="$kb" 'BEGIN {printf "%.1f", kb / 1024}')"
}

row() { printf '%-8s %-8s %-9s %8.2f %8.2f %9s\n' "$@"; }

# One layout of one workload: the four reports, the merger and the view, each step timed.
pipeline() {
  local name="$1" layout="$2" dir="$scratch/$1" out="$scratch/$1/$2" total=0
  mkdir -p "$out"
  for r in 1 2 3 4; do
    timed "$bin/report/MorlanPostProcessor" -q --taxa "$layout" -o "$out/run$r.txt.csv" "$dir/tree.nex" \
      "$dir/run$r.txt" "$dir/run$r.log"
    row "$name" "$layout" "post $r" "$wall" "$cpu" "$peak"
    total="$(sum "$total" "$wall")"
  done
  pushd "$out" >/dev/null
  timed "$bin/merge/MergeMorlan" run1.txt.csv run2.txt.csv run3.txt.csv run4.txt.csv
  popd >/dev/null
  row "$name" "$layout" merge "$wall" "$cpu" "$peak"
  total="$(sum "$total" "$wall")"
  timed "$bin/view/MorlanView" -q -o "$out/morlan-view" --log "$dir/run1.log" --log "$dir/run2.log" \
    --log "$dir/run3.log" --log "$dir/run4.log" "$dir/tree.nex" "$out"/run?.txt.csv
  row "$name" "$layout" view "$wall" "$cpu" "$peak"
  total="$(sum "$total" "$wall")"
  printf '%-8s %-8s %-9s %8.2f   (report %s bytes)\n' "$name" "$layout" total "$total" "$(stat -c %s "$out/run1.txt.csv")"
  if [[ "$layout" == none ]]; then
    # dendropy's reader recurses once per level of the tree: a ladder needs a deeper limit.
    timed /usr/bin/python3 -c 'import sys, dendropy; sys.setrecursionlimit(200000)
dendropy.TreeList.get(path=sys.argv[1], schema="nexus")' "$out/morlan-view.nex"
    row "$name" "$layout" dendropy "$wall" "$cpu" "$peak"
  fi
  rm -rf "$out"
}

printf '%-8s %-8s %-9s %8s %8s %9s\n' workload layout step "wall s" "CPU s" "peak MB"
for name in $workloads; do
  for layout in $layouts; do
    free="$(df --output=avail -B1 "$scratch" | tail -1)"
    if [[ "$layout" == columns ]] && ((free < 21000000000)); then
      echo "$name columns: skipped, four 5 GB reports need 21 GB and $scratch has $((free / 1000000000)) GB free"
      continue
    fi
    pipeline "$name" "$layout"
  done
done

# The post-processor on one run with --taxa none against the reading floor of its VarRates file,
# in turn, so that both meet the same load.
for name in $workloads small; do
  posts=() floors=()
  for ((i = 0; i < runs; i++)); do
    timed "$bin/bench/floor" "$scratch/$name/run1.txt"
    floors+=("$wall")
    timed "$bin/report/MorlanPostProcessor" -q --taxa none -o "$scratch/$name/none.csv" "$scratch/$name/tree.nex" \
      "$scratch/$name/run1.txt" "$scratch/$name/run1.log"
    posts+=("$wall")
  done
  post="$(printf '%s\n' "${posts[@]}" | median)"
  floor="$(printf '%s\n' "${floors[@]}" | median)"
  tips="$(head -1 "$scratch/$name/run1.txt" | tr -d '\r')"
  printf '%-8s post %.2f s, floor %.2f s, ratio %.2f; none report %s bytes, %.1f a tip\n' "$name" "$post" "$floor" \
    "$(awk -v a="$post" -v b="$floor" 'BEGIN {print a / b}')" "$(stat -c %s "$scratch/$name/none.csv")" \
    "$(awk -v a="$(stat -c %s "$scratch/$name/none.csv")" -v t="$tips" 'BEGIN {print a / t}')"
  rm -f "$scratch/$name/none.csv"
done
uptime
