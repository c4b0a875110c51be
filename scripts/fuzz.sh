#!/usr/bin/env bash
# Builds the fuzz targets with clang (the fuzz preset) and runs each on a copy of its committed
# seed corpus, so the corpus in the repository is never written to. Each run's log, and the input
# behind a finding, go to build/fuzz/runs/; a finding stops the script with a non-zero status.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (30 seconds, every target by default)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
targets=("${@:2}")
((${#targets[@]})) || targets=(fuzz_nexus fuzz_varrates fuzz_log fuzz_csv fuzz_real)
scripts/install-deps.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
runs="$PWD/build/fuzz/runs"
mkdir -p "$runs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
  case "$target" in
    fuzz_real) max_len=4096 ;;
    fuzz_log) max_len=8192 ;;
    *) max_len=16384 ;;
  esac
  cp -r "fuzz/corpus/$target" "$work/$target"
  echo "== $target: $seconds s on a copy of fuzz/corpus/$target"
  log="$runs/$target.log"
  if ! nice -n 10 "build/fuzz/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$runs/$target-" "$work/$target" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "$target: finding; its input and the whole log are in $runs" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log"
done
