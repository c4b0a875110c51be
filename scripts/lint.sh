#!/usr/bin/env bash
# Checks every C++ file of the project: its layout against .clang-format, then its code against
# .clang-tidy with the compile commands of the lint preset (configured only, never built: it holds
# the tests, the benchmarks and the fuzz targets). Any finding fails the script. A source whose
# preprocessed text, compile command, .clang-tidy files and clang-tidy version all match a run that
# passed before is not checked again (scripts/clang-tidy-cached.py says where that cache lives).
# Usage: scripts/lint.sh            check everything
#        scripts/lint.sh --format   rewrite the files in the layout instead, and check nothing
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --lint
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == --format ]]; then
  clang-format-14 -i "${files[@]}"
  exit 0
fi
echo "== clang-format: ${#files[@]} files"
clang-format-14 --dry-run --Werror "${files[@]}"
cmake --preset lint >/dev/null
mapfile -t sources < <(git ls-files '*.cpp')
echo "== clang-tidy: ${#sources[@]} sources"
scripts/clang-tidy-cached.py build/lint "${sources[@]}"
echo "lint: no findings"
