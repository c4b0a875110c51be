#!/usr/bin/env bash
# conda build script (see meta.yaml): the programs alone, without the tests and the benchmarks,
# whose Chromium, R and Python tools are not conda build requirements here.
set -euo pipefail
# CMAKE_ARGS is a list of arguments conda-build sets: split on purpose.
# shellcheck disable=SC2086
cmake -S . -B build-conda -G Ninja ${CMAKE_ARGS:-} \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DMORLAN_BUILD_TESTS=OFF -DMORLAN_BUILD_BENCH=OFF
cmake --build build-conda --parallel "${CPU_COUNT:-2}"
cmake --install build-conda
