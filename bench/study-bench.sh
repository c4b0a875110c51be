#!/usr/bin/env bash
# A study from the workflow to its page: ANALYSES analyses (100) of four runs each on one generated
# tree of TIPS tips (5,000), each analysis with shifts of its own (GenerateRun --trait). Times the
# whole workflow (reports, merges, pages, the study page, the summary) on 2 cores, MorlanStudy's own
# run (from its log), and the study page's size and ready time in headless Chromium
# (bench/page_bench.py). The reports leave out their taxa columns (taxa: none), as the README advises
# for large trees.
# Usage: bench/study-bench.sh [SCRATCH_DIR] [BUILD_DIR] [ANALYSES] [TIPS]
#   SCRATCH_DIR: the workloads (a temporary folder by default; analyses already there are reused,
#     the workflow's results are made anew);
#   BUILD_DIR: the build whose programs run (build/release, built first, by default).
set -euo pipefail
cd "$(dirname "$0")/.."
scratch="$(realpath -m "${1:-$(mktemp -d)}")"
analyses="${3:-100}"
tips="${4:-5000}"
if [[ -z "${2:-}" ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target GenerateRun MorlanPostProcessor MergeMorlan MorlanView MorlanStudy >/dev/null
fi
bin="$(realpath "${2:-build/release}")"
source bench/bench-common.sh
repo="$PWD"
for ((t = 1; t <= analyses; t++)); do
  generate "analyses/trait$t" --tips "$tips" --samples 1000 --runs 4 --seed 21 --trait "$t"
done
rm -rf "$scratch/results" "$scratch/.snakemake"
(cd "$scratch" && /usr/bin/time -f "workflow: $analyses analyses x 4 runs of $tips tips on 2 cores: %e s, peak %M KB" \
  snakemake -s "$repo/workflow/Snakefile" --cores 2 -q --config bin_dir="$bin" analyses='[]' \
  analyses_dir="$scratch/analyses" results="$scratch/results" taxa=none >/dev/null)
tail -n 1 "$scratch/results/logs/study.log"
# MorlanStudy alone, its page made again.
/usr/bin/time -f "MorlanStudy alone: %e s, peak %M KB" "$bin/study/MorlanStudy" -q --threads 2 \
  -o "$scratch/results/study-again" "$scratch"/results/trait*/
/usr/bin/python3 bench/page_bench.py --loads 3 "$scratch/results/study.html"
uptime
