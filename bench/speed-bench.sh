#!/usr/bin/env bash
# Times the post-processor against the reading floor, side by side: on `large` and on `typical`
# (the same tree and chain length with 41 entries a sample, a 26 MB VarRates file), once per
# thread count. Each round runs the floor and then the post-processor with every thread count, so
# that all of them meet the same load; the table gives medians over the rounds. Run by hand.
#
#   bench/speed-bench.sh [BUILD_DIR] [SCRATCH_DIR] [RUNS] [THREADS...]
#
# BUILD_DIR defaults to build/release, built here with the benchmarks; another commit's build may
# be given (its floor and generator are used too). THREADS defaults to "1 2"; "-" runs without
# --threads, for a build that has no such option.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-}"
scratch="${2:-bench/scratch}"
runs="${3:-5}"
shift $(($# < 3 ? $# : 3))
threads=("$@")
((${#threads[@]})) || threads=(1 2)
scripts/install-deps.sh --bench
if [[ -z "$bin" ]]; then
  cmake --preset release -DMORLAN_BUILD_BENCH=ON >/dev/null
  cmake --build --preset release --target MorlanPostProcessor GenerateRun floor >/dev/null
  bin=build/release
fi
bin="$(cd "$bin" && pwd)"
mkdir -p "$scratch"
scratch="$(cd "$scratch" && pwd)"

source bench/bench-common.sh
generate large --tips 5000 --samples 20000 --entries 60 --runs 1 --seed 11
generate typical --tips 5000 --samples 20000 --entries 41 --runs 1 --seed 11

# Runs a command once in $dir; appends its wall seconds, CPU seconds and peak KB to the named arrays.
time_once() {  # wall-array cpu-array peak-array command...
  local -n wall=$1 cpu=$2 peak=$3
  shift 3
  local e u s m
  read -r e u s m < <(cd "$dir" && /usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >/dev/null | tail -1)
  wall+=("$e")
  cpu+=("$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}')")
  peak+=("$m")
}

printf '%-8s %-8s %8s %8s %8s %7s\n' workload threads "wall s" "CPU s" "peak MB" ratio
for name in large typical; do
  dir="$scratch/$name"
  floorWall=() floorCpu=() floorPeak=()
  for t in "${threads[@]}"; do declare -a "wall_${t//-/none}=()" "cpu_${t//-/none}=()" "peak_${t//-/none}=()"; done
  for ((i = 0; i < runs; i++)); do
    time_once floorWall floorCpu floorPeak "$bin/bench/floor" run1.txt
    for t in "${threads[@]}"; do
      option=()
      [[ "$t" == - ]] || option=(--threads "$t")
      time_once "wall_${t//-/none}" "cpu_${t//-/none}" "peak_${t//-/none}" \
        "$bin/report/MorlanPostProcessor" -q "${option[@]}" -o speed.csv tree.nex run1.txt run1.log
    done
  done
  floor="$(printf '%s\n' "${floorWall[@]}" | median)"
  row() {  # label wall-array cpu-array peak-array
    local -n w=$2 c=$3 p=$4
    local wall
    wall="$(printf '%s\n' "${w[@]}" | median)"
    printf '%-8s %-8s %8.3f %8.3f %8.1f %7.2f\n' "$name" "$1" "$wall" "$(printf '%s\n' "${c[@]}" | median)" \
      "$(printf '%s\n' "${p[@]}" | sort -g | tail -1 | awk '{print $1 / 1024}')" "$(awk -v a="$wall" -v b="$floor" 'BEGIN {print a / b}')"
  }
  row floor floorWall floorCpu floorPeak
  for t in "${threads[@]}"; do row "$t" "wall_${t//-/none}" "cpu_${t//-/none}" "peak_${t//-/none}"; done
done
