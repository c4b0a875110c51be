#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine; does nothing when all is there.
# This is the one place a dependency is added: scripts/check-deps.py fails when the build or the
# tests use a file of a package that is not installed here (nor brought in by one that is), and
# CI's fresh-system stage runs the README's commands in a new Debian system that has only these.
# Usage: scripts/install-deps.sh [--clang] [--sanitize] [--fuzz] [--lint] [--bench] [--package]
#                                [--fresh-system] [--list]
#   --clang: the clang compiler; --sanitize, --fuzz: clang and its sanitizer and fuzzing runtimes;
#   --lint: clang-format, clang-tidy, clang (for the compile commands) and python3 (the cache of
#   clang-tidy's passing runs); --bench: /usr/bin/time;
#   --package: dpkg-dev (dpkg-shlibdeps, for the Debian package's Depends) and man-db (man -w);
#   --fresh-system: mmdebstrap, which makes CI's new Debian system;
#   --list: print the packages, one per line, and install nothing.
# Recommended packages are left out: nothing here needs them, and R's alone are hundreds.
set -euo pipefail
# Why each package: g++, cmake, ninja-build and pkg-config build; ccache keeps the results of
# builds of unchanged sources, in any clone and preset; git gives the source revision --version
# names; libssl-dev, libcli11-dev, zlib1g-dev, libxxhash-dev, libgmp-dev, libfftw3-dev and
# libboost-dev are the libraries the programs link or include; nlohmann-json3-dev reads and writes
# the record beside each node report; help2man writes the manual pages from each --help;
# libgtest-dev, libgmock-dev and libbenchmark-dev are the tests' and benchmarks' frameworks;
# chromium, chromium-driver and python3-selenium drive the page headless in the tests; nodejs runs
# the page's logic tests (node --test); python3-dendropy and r-cran-ape read the annotated tree in
# the tests; python3-jsonschema checks the record's schema; snakemake runs workflow/ and its test.
# The tests' prlimit comes with util-linux, which every Debian system has.
packages=(g++ cmake ninja-build pkg-config ccache git libssl-dev libcli11-dev zlib1g-dev libxxhash-dev libgmp-dev
          libfftw3-dev libboost-dev nlohmann-json3-dev help2man libgtest-dev libgmock-dev libbenchmark-dev chromium
          chromium-driver python3-selenium nodejs python3-dendropy r-cran-ape python3-jsonschema snakemake)
list=0
for option in "$@"; do
  case "$option" in
    --clang) packages+=(clang) ;;
    --sanitize | --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --lint) packages+=(clang clang-format clang-tidy python3) ;;
    --bench) packages+=(time) ;;
    --package) packages+=(dpkg-dev man-db) ;;
    --fresh-system) packages+=(mmdebstrap) ;;
    --list) list=1 ;;
    *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
if ((list)); then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [[ $(id -u) -ne 0 ]] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
