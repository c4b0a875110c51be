#!/usr/bin/env bash
# Time and peak memory of both programs on crafted inputs beside ordinary inputs of the same
# size: IDs and clade keys chosen to share a hash bucket, a 50,000-tip star, a 30,000-tip ladder,
# a file of 2,000 trees, a prior line of blanks, an input that never ends, a gzip bomb, a merger
# header of 100 million empty titles and two 2-million-row reports. Run by hand, not by CI.
#
#   bench/hostile-bench.sh [BUILD_DIR] [SCRATCH_DIR]   (default: build/release, bench/scratch-hostile)
#
# BUILD_DIR may be the build of another commit (the figures in bench/README.md compare two); the
# crafted clade keys come from this checkout's build/release (bench/CollidingKeys).
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(cd "${1:-build/release}" && pwd)"
scratch="${2:-bench/scratch-hostile}"
mkdir -p "$scratch"
scratch="$(cd "$scratch" && pwd)"
post="$bin/report/MorlanPostProcessor"
merge="$bin/merge/MergeMorlan"
# Builds from before the GNU command line take the three files only and write RUN.csv.
options=()
"$post" --help 2>&1 | grep -q -- --output && options=(-q -o "$scratch/out.csv")
# The merger likewise; before, it wrote out.csv in the folder it ran in.
merge_options=()
"$merge" --help 2>&1 | grep -q -- --output && merge_options=(-q -o "$scratch/merged.csv")
merged() {  # name, report...
  measure "$1" bash -c 'cd "$0" && exec "$@"' "$scratch" "$merge" "${merge_options[@]}" "${@:2}"
}

# name, command...: one line "name  seconds  peak-MB  status  first line of standard error"
measure() {
  local name="$1"
  shift
  local status=0
  /usr/bin/time -f '%e %M' -o "$scratch/time.txt" "$@" >/dev/null 2>"$scratch/err.txt" || status=$?
  read -r seconds kilobytes < <(tail -n 1 "$scratch/time.txt")
  printf '%-28s %8s s %8d MB  status %-3s %s\n' "$name" "$seconds" "$((kilobytes / 1024))" "$status" \
    "$(grep -v '^Command' "$scratch/err.txt" | head -c 160 | head -n 1)"
}

# Three tips and `count` node records on the clade (A,B), IDs `step` apart, and one sample line
# naming every record once: with step 85229, the prime bucket count a standard table reaches at
# 45,000 entries, an identity hash puts every ID into one bucket.
node_ids() {  # file, count, step
  awk -v n="$2" -v step="$3" 'BEGIN {
    print "3"; print "1\tA"; print "2\tB"; print "3\tC"; print n
    for (k = 1; k <= n; k++) printf "%.0f\t1\t2\t1\t2\n", k * step
    print "It\tLh\tLh+Prior\tNo Pram\tAlpha\tSig2\tNo Local"
    printf "1000\t-1\t-2\t3\t0.1\t0.2\t1"
    for (k = 1; k <= n; k++) printf "\t%.0f\t0.5\t1\tNode", k * step
    print ""
  }' >"$1"
}

# `count` taxa whose IDs are `step` apart, no node records.
taxon_ids() {  # file, count, step
  awk -v n="$2" -v step="$3" 'BEGIN {
    print n + 3; print "1\tA"; print "2\tB"; print "3\tC"
    for (k = 1; k <= n; k++) printf "%.0f\tx%d\n", k * step, k
    print "0"
  }' >"$1"
}

# A node report of the merger's five columns, one row per clade key of the file `keys`.
keyed_report() {  # keys, report
  awk 'BEGIN { print "Md5 Sum,Sig (Beta * BL),Z (Beta * BL),Sig Scalar,Z Scalar" }
    { printf "%s,0,0.5,0,0.25\n", $1 }' "$1" >"$2"
}

# A report of `rows` rows in every column of the node report, no taxa names beyond one each.
long_report() {  # rows, seed, report
  awk -v n="$1" -v seed="$2" 'BEGIN { srand(seed)
    print "ID,Branch Length,Height,Height Mid-Point,Sum BL,No Descendants,No Concurrent Linages Start," \
      "No Concurrent Linages Mid-point,No Concurrent Linages End,Mean (Beta * BL),SD (Beta * BL)," \
      "Mean (Beta * BL) NZ,SD (Beta * BL) NZ,Sample Size,P < 0,P == 0,P > 0,P (Beta * BL)," \
      "Observed P (Beta * BL),SD Observed P(Beta * BL),Z (Beta * BL),Sig (Beta * BL),Mean Scalar,SD Scalar," \
      "Mean Non 1 Scalar,Median Non 1,SD Non 1 Scalar,P < 1,P == 1,P > 1,P Scalar,Observed P Scalar," \
      "SD Observed P Scalar,Z Scalar,Sig Scalar,Prop beta followed by a variance scalar,No Beta or Node," \
      "Prop Variance scalar followed by a beta ,Prop Beta on Dec Nodes,Md5 Sum,No Taxa,Taxa-1"
    for (i = 0; i < n; i++) {
      z1 = rand() * 3; z2 = rand() * 3
      printf "%d,0.5,1.25,1.5,2.0,2,3,3,3,0.1,0.2,0.3,0.4,1000,0.1,0.8,0.1,0.5,0.4,0.01,%.6f,%d,", i, z1, (z1 > 2)
      printf "1.0,0.0,1.0,1.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,%.6f,%d,0.0,0,0.0,0.026,%032x,1,t%d\n", z2, (z2 > 2), i, i
    } }' >"$3"
}

# A star of `tips` tips, every tip a node record, and `samples` samples each with a beta on
# `per` random tips.
star() {  # dir, tips, samples, per
  mkdir -p "$1"
  awk -v n="$2" 'BEGIN { printf "#NEXUS\nbegin trees;\ntree star = ("
    for (k = 1; k <= n; k++) printf "%st%d:1", (k > 1 ? "," : ""), k
    print ");\nend;" }' >"$1/tree.nex"
  awk -v n="$2" -v s="$3" -v per="$4" 'BEGIN { srand(7); print n
    for (k = 1; k <= n; k++) printf "%d\tt%d\n", k, k
    print n
    for (k = 1; k <= n; k++) printf "%d\t1\t1\t%d\n", k, k
    print "It\tLh\tLh+Prior\tNo Pram\tAlpha\tSig2\tNo Local"
    for (i = 1; i <= s; i++) { printf "%d\t-1\t-2\t3\t0.1\t0.2\t1", i * 100
      for (j = 0; j < per; j++) printf "\t%d\t0.5\t1\tLS_Beta", 1 + int(rand() * n)
      print "" } }' >"$1/run1.txt"
  cp "$scratch/base/run1.log" "$1/run1.log"
}

# A ladder ((((t1,t2),t3),t4)...) or a balanced tree of `tips` tips, one node record (the root),
# `samples` samples with a scalar on it: the input stays small however deep the tree is.
shaped() {  # dir, tips, ladder|balanced, samples
  mkdir -p "$1"
  awk -v n="$2" -v shape="$3" 'BEGIN {
    printf "#NEXUS\nbegin trees;\ntree t = "
    if (shape == "ladder") { for (k = 2; k <= n; k++) printf "("; printf "t1:1"
      for (k = 2; k <= n; k++) printf ",t%d:1):1", k; print ";\nend;"; exit }
    else { m = n; for (k = 1; k <= n; k++) level[k] = "t" k ":1"
      while (m > 1) { h = 0; for (k = 1; k <= m; k += 2) level[++h] = (k < m) ? "(" level[k] "," level[k + 1] "):1" : level[k]
        m = h }
      printf "%s;\nend;\n", level[1] } }' >"$1/tree.nex"
  awk -v n="$2" -v s="$4" 'BEGIN { print n; for (k = 1; k <= n; k++) printf "%d\tt%d\n", k, k
    print 1; printf "1\t1\t1"; for (k = 1; k <= n; k++) printf "\t%d", k; print ""
    print "It\tLh\tLh+Prior\tNo Pram\tAlpha\tSig2\tNo Local"
    for (i = 1; i <= s; i++) printf "%d\t-1\t-2\t3\t0.1\t0.2\t1\t1\t2\t1\tNode\n", i * 100 }' >"$1/run1.txt"
  cp "$scratch/base/run1.log" "$1/run1.log"
}

[[ -f "$scratch/base/run1.log" ]] || "$bin/bench/GenerateRun" --out "$scratch/base" --tips 40 --runs 1 >/dev/null
log="$scratch/base/run1.log"
tree3="$scratch/tree3.nex"
printf '#NEXUS\nbegin trees;\ntree t = ((A:1,B:1):1,C:2);\nend;\n' >"$tree3"

echo "== 1. integer keys chosen to collide (45,000 records, about 1.6 MB)"
node_ids "$scratch/ids-ordinary.txt" 45000 1
node_ids "$scratch/ids-colliding.txt" 45000 85229
measure "node IDs 1..N" "$post" "${options[@]}" "$tree3" "$scratch/ids-ordinary.txt" "$log"
measure "node IDs k x 85229" "$post" "${options[@]}" "$tree3" "$scratch/ids-colliding.txt" "$log"
taxon_ids "$scratch/taxa-ordinary.txt" 45000 1
taxon_ids "$scratch/taxa-colliding.txt" 45000 85229
measure "taxon IDs 1..N" "$post" "${options[@]}" "$tree3" "$scratch/taxa-ordinary.txt" "$log"
measure "taxon IDs k x 85229" "$post" "${options[@]}" "$tree3" "$scratch/taxa-colliding.txt" "$log"

echo "== 2. clade keys chosen to collide under an unkeyed hash (16,000 keys, low 16 bits equal)"
[[ -f "$scratch/keys-colliding.txt" ]] || build/release/bench/CollidingKeys 16000 16 >"$scratch/keys-colliding.txt"
awk '{ printf "%032x\n", NR * 7919 }' "$scratch/keys-colliding.txt" >"$scratch/keys-ordinary.txt"
for kind in ordinary colliding; do
  keyed_report "$scratch/keys-$kind.txt" "$scratch/keys-$kind-1.csv"
  tac "$scratch/keys-$kind-1.csv" | sed '$d' | sed "1i $(head -n 1 "$scratch/keys-$kind-1.csv")" \
    >"$scratch/keys-$kind-2.csv"
  merged "merger, $kind keys" "$scratch/keys-$kind-1.csv" "$scratch/keys-$kind-2.csv"
done

echo "== 3. a 50,000-tip star, 20 betas a sample"
for samples in 2000 32000; do
  [[ -f "$scratch/star$samples/run1.txt" ]] || star "$scratch/star$samples" 50000 "$samples" 20
  measure "star, $samples samples" "$post" "${options[@]}" "$scratch/star$samples/tree.nex" "$scratch/star$samples/run1.txt" \
    "$scratch/star$samples/run1.log"
done

echo "== 4. ladder and balanced tree of 30,000 tips (one node record, 200 samples)"
for shape in ladder balanced; do
  [[ -f "$scratch/$shape/run1.txt" ]] || shaped "$scratch/$shape" 30000 "$shape" 200
  measure "$shape of 30,000 tips" "$post" "${options[@]}" "$scratch/$shape/tree.nex" "$scratch/$shape/run1.txt" \
    "$scratch/$shape/run1.log"
done

echo "== 5. a file of 2,000 trees"
if [[ ! -f "$scratch/trees/trees.nex" ]]; then
  "$bin/bench/GenerateRun" --out "$scratch/trees" --tips 1000 --samples 200 --runs 1 >/dev/null
  # The file's own header and TRANSLATE table, then its tree 2,000 times.
  grep -iv '^[[:space:]]*\(tree \|end;\)' "$scratch/trees/tree.nex" >"$scratch/trees/head.txt"
  grep -i '^[[:space:]]*tree ' "$scratch/trees/tree.nex" >"$scratch/trees/one.txt"
  { cat "$scratch/trees/head.txt"; for _ in $(seq 2000); do cat "$scratch/trees/one.txt"; done; echo "end;"; } \
    >"$scratch/trees/trees.nex"
fi
measure "one tree" "$post" "${options[@]}" "$scratch/trees/tree.nex" "$scratch/trees/run1.txt" "$scratch/trees/run1.log"
measure "2,000 trees" "$post" "${options[@]}" "$scratch/trees/trees.nex" "$scratch/trees/run1.txt" "$scratch/trees/run1.log"

echo "== 6. an input that never ends (memory capped at 2 GB), a gzip bomb, and a pipe"
measure "/dev/zero as VarRates file" bash -c "ulimit -v 2000000; exec '$post' ${options[*]} \
  '$scratch/trees/tree.nex' /dev/zero '$scratch/trees/run1.log'"
# 4 GB of zeros in a 3.9 MB gzip file; builds with --max-input stop at its bound of 1 GB.
[[ -f "$scratch/bomb.gz" ]] || head -c 4000000000 /dev/zero | gzip -9 >"$scratch/bomb.gz"
bomb_options=()
"$post" --help 2>&1 | grep -q -- --max-input && bomb_options=(--max-input 1)
measure "gzip bomb as VarRates file" "$post" "${options[@]}" "${bomb_options[@]}" "$scratch/trees/tree.nex" \
  "$scratch/bomb.gz" "$scratch/trees/run1.log"
gzip -c "$scratch/trees/run1.txt" >"$scratch/trees/run1.txt.gz"
measure "<(zcat run1.txt.gz)" bash -c "exec '$post' ${options[*]} '$scratch/trees/tree.nex' \
  <(zcat '$scratch/trees/run1.txt.gz') '$scratch/trees/run1.log'"

echo "== 7. 50 MB of blanks in the log's prior line"
{ printf '  VR_LS_BL - gamma 2'; head -c 50000000 /dev/zero | tr '\0' ' '; echo ' 3'; cat "$log"; } >"$scratch/blanks.log"
measure "prior line of blanks" "$post" "${options[@]}" "$tree3" "$scratch/ids-ordinary.txt" "$scratch/blanks.log"

echo "== 8. SIGTERM in the middle of the 30,000-tip ladder"
rm -f "$scratch/ladder/"*.incomplete-* "$scratch/ladder/".run1.txt.csv.*
"$post" "$scratch/ladder/tree.nex" "$scratch/ladder/run1.txt" \
  "$scratch/ladder/run1.log" 2>/dev/null &
pid=$!
sleep 1
kill -TERM "$pid" || true
status=0
wait "$pid" || status=$?
echo "status $status; files left: $(ls -A "$scratch/ladder" | grep -c -e incomplete -e '^\.' || true)"

echo "== 9. a merger header of 100 million empty titles; two 2-million-row reports"
long_report 1000 1 "$scratch/short.csv"
{ head -n 1 "$scratch/short.csv" | tr -d '\n'; head -c 100000000 /dev/zero | tr '\0' ','; echo
  tail -n +2 "$scratch/short.csv"; } >"$scratch/wide-header.csv"
merged "header of 1e8 empty titles" "$scratch/wide-header.csv" "$scratch/short.csv"
[[ -f "$scratch/long-2.csv" ]] || { long_report 2000000 1 "$scratch/long-1.csv"; long_report 2000000 2 "$scratch/long-2.csv"; }
merged "two 2-million-row reports" "$scratch/long-1.csv" "$scratch/long-2.csv"
