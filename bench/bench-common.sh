# Sourced by the bench scripts: the workloads' generation and the median of the timings.
# The caller sets $bin (a build folder with bench/GenerateRun) and $scratch.

generate() {  # name, generator options...
  local name="$1"
  shift
  [[ -f "$scratch/$name/run1.txt" ]] || "$bin/bench/GenerateRun" --out "$scratch/$name" "$@"
}

# median of the numbers on standard input
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
