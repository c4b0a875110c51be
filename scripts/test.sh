#!/usr/bin/env bash
# Builds and runs the whole test suite under one preset (release by default); any further
# arguments go to the configure step (CI adds -DMORLAN_WERROR=ON).
# Usage: scripts/test.sh [PRESET] [CMAKE_ARGUMENT...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
deps=()
case "$preset" in
  clang) deps+=(--clang) ;;
  asan-ubsan) deps+=(--sanitize) ;;
esac
scripts/install-deps.sh "${deps[@]}"
cmake --preset "$preset" "${@:2}" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" --parallel 2 --output-on-failure
