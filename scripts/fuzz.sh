#!/usr/bin/env bash
# Builds the fuzz targets with clang (the fuzz preset) and runs each on a copy of its committed
# seed corpus, so the corpus in the repository is never written to, two targets at once (one per
# core of the machines it runs on). Each run's log, and the input behind a finding, go to
# build/fuzz/runs/; after a finding no further target starts, and the script ends with a non-zero
# status once the running one is done.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (30 seconds, every target by default)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
targets=("${@:2}")
((${#targets[@]})) || targets=(fuzz_nexus fuzz_varrates fuzz_log fuzz_csv fuzz_real fuzz_record)
scripts/install-deps.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
runs="$PWD/build/fuzz/runs"
mkdir -p "$runs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fuzz_one() {
  local target=$1 max_len log
  case "$target" in
    fuzz_real) max_len=4096 ;;
    fuzz_log) max_len=8192 ;;
    # Room for a whole record of a small run.
    fuzz_record) max_len=65536 ;;
    *) max_len=16384 ;;
  esac
  cp -r "fuzz/corpus/$target" "$work/$target"
  log="$runs/$target.log"
  if ! nice -n 10 "build/fuzz/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$runs/$target-" "$work/$target" >"$log" 2>&1; then
    { tail -n 60 "$log"; echo "$target: finding; its input and the whole log are in $runs"; } >&2
    return 1
  fi
  # One write, so that the summaries of two targets ending together do not mix.
  printf '%s\n' "== $target: $seconds s on a copy of fuzz/corpus/$target" \
    "$(grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log")"
}
status=0
running=0
for target in "${targets[@]}"; do
  if ((running == 2)); then
    wait -n || status=1
    running=$((running - 1))
  fi
  ((status == 0)) || break
  fuzz_one "$target" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
