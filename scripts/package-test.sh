#!/usr/bin/env bash
# Makes the Debian package from the release build that scripts/test.sh left (nothing is built
# again), installs it as a user would, runs the installed programs on the bundled example, checks
# that man finds their pages and bash their completions, and removes the package again, also
# when a step fails.
# Usage: scripts/package-test.sh   (after scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
build="$PWD/build/release"
if [[ ! -f "$build/CPackConfig.cmake" ]]; then
  echo "package-test.sh: no release build in $build; run scripts/test.sh first" >&2
  exit 1
fi
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
rm -rf "$build/package"
(cd "$build" && cpack -B "$build/package" >/dev/null)
deb=("$build"/package/morlan-tools_*.deb)
echo "== package: ${deb[0]##*/}"
dpkg-deb --field "${deb[0]}" Package Version Depends

work=$(mktemp -d)
remove() {
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq morlan-tools >/dev/null
  rm -rf "$work"
}
trap remove EXIT
# --reinstall: a package of the same version left by an earlier run is replaced, not kept.
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "${deb[0]}" >/dev/null

cp examples/tree.nex examples/run1.txt examples/run1.log examples/run2.txt examples/run2.log "$work"
(
  cd "$work"
  for run in run1 run2; do
    /usr/bin/MorlanPostProcessor -q tree.nex "$run.txt" "$run.log"
  done
  /usr/bin/MergeMorlan -q run1.txt.csv run2.txt.csv
  /usr/bin/MorlanView -q --log run1.log --log run2.log tree.nex run1.txt.csv run2.txt.csv
  /usr/bin/MorlanStudy -q .
  for output in run1.txt.csv run2.txt.csv out.csv morlan-view.html morlan-view.nex morlan-view.csv \
    morlan-view-diagnostics.csv morlan-view-shifts.csv morlan-study.html morlan-study.csv; do
    [[ -s $output ]] || { echo "package-test.sh: the installed programs wrote no $output" >&2; exit 1; }
  done
)
for program in MorlanPostProcessor MergeMorlan MorlanView MorlanStudy; do
  man -w "$program"
  # The completion offers the program's options: "--hel" completes to "--help".
  completion=/usr/share/bash-completion/completions/$program
  # shellcheck disable=SC1090
  offered=$(source "$completion" && COMP_WORDS=("$program" --hel) COMP_CWORD=1 && "_$program" &&
    echo "${COMPREPLY[*]}")
  [[ $offered == --help ]] || { echo "package-test.sh: $completion offers \"$offered\" for --hel" >&2; exit 1; }
done
echo "package: the installed programs ran the example; manual pages and completions found"
