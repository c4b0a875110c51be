#!/usr/bin/env bash
# Builds both programs in release mode and runs them on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target MorlanPostProcessor MergeMorlan
bin=build/release
"$bin/report/MorlanPostProcessor" || true
