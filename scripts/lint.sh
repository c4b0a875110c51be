#!/usr/bin/env bash
# Checks every C++ file of the project: its layout against .clang-format, then its code against
# .clang-tidy with the compile commands of the lint preset (configured only, never built: it holds
# the tests, the benchmarks and the fuzz targets). Any finding fails the script.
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
# clang-tidy counts the compiler's warnings it did not show on stderr; only findings are kept.
printf '%s\n' "${sources[@]}" | xargs -P2 -n1 clang-tidy-14 -p build/lint --quiet \
  2> >(grep -v ' warnings\? generated\.$' >&2)
echo "lint: no findings"
