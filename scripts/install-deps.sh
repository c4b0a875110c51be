#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine; does nothing when all is there.
# Usage: scripts/install-deps.sh [--clang] [--sanitize] [--fuzz] [--lint] [--bench] [--package]
#   --clang: the clang compiler; --sanitize, --fuzz: clang and its sanitizer and fuzzing runtimes;
#   --lint: clang-format, clang-tidy, clang (for the compile commands) and python3 (the cache of
#   clang-tidy's passing runs); --bench: /usr/bin/time;
#   --package: dpkg-dev (dpkg-shlibdeps, for the Debian package's Depends) and man-db (man -w)
set -euo pipefail
# chromium with chromium-driver and python3-selenium (the page, driven headless), python3-dendropy
# and r-cran-ape (the annotated tree): the tests of MorlanView's outputs;
# nlohmann-json3-dev: the record beside each node report; python3-jsonschema: its schema test;
# libxxhash-dev: the fast hash of the merger's check that no report is given twice;
# util-linux: prlimit, which runs the programs under memory and thread limits in the tests;
# ccache: builds of unchanged sources, in any clone and preset, come from its store;
# snakemake: the workflow of workflow/ and its test;
# help2man: the programs' manual pages, written at build time from their --help.
packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libcli11-dev zlib1g-dev
          libxxhash-dev libgmp-dev libfftw3-dev libboost-dev chromium chromium-driver python3-selenium python3-dendropy
          r-cran-ape util-linux ccache snakemake help2man)
for option in "$@"; do
  case "$option" in
    --clang) packages+=(clang) ;;
    --sanitize | --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --lint) packages+=(clang clang-format clang-tidy python3) ;;
    --bench) packages+=(time) ;;
    --package) packages+=(dpkg-dev man-db) ;;
    *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [[ $(id -u) -ne 0 ]] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
