#!/usr/bin/env python3
"""Each node's parameters where present, as the record keeps them, against an independent
computation: the samples replayed here from the VarRates file, their quantiles (type 7), 95% HPD
interval and histogram computed by R, on generated runs whose planted shifts have known values."""
import argparse
import csv
import hashlib
import json
import math
import os
import subprocess
import sys
import tempfile

# R's own quantile() and findInterval(); the HPD interval as the shortest window of
# ceiling(0.95 n) order statistics, the lowest of equal ones.
R_SCRIPT = r"""
args <- commandArgs(trailingOnly = TRUE)
out <- file(args[2], "w")
for (line in readLines(args[1])) {
  f <- strsplit(line, " ")[[1]]
  low <- as.numeric(f[3]); high <- as.numeric(f[4]); bins <- as.integer(f[5])
  v <- as.numeric(f[-(1:5)])
  n <- length(v)
  s <- sort(v)
  q <- quantile(v, c(0.5, 0.025, 0.25, 0.75, 0.975), type = 7, names = FALSE)
  inside <- (95 * n + 99) %/% 100
  starts <- seq_len(n - inside + 1)
  best <- which.min(s[starts + inside - 1] - s[starts])
  binned <- if (f[2] == "scalar") log2(v) else v
  edges <- seq(low, high, length.out = bins + 1)
  counts <- tabulate(findInterval(binned, edges, rightmost.closed = TRUE), nbins = bins)
  writeLines(paste(c(f[1], f[2], n, sprintf("%.17g", c(mean(v), q, s[best], s[best + inside - 1])), counts),
                   collapse = " "), out)
}
close(out)
"""


def read_varrates(path):
    """The node records (ID -> taxon names) and, per sample, each node's beta and scale factor
    as the samples set them: a beta replaced, scale factors multiplied."""
    with open(path) as f:
        lines = f.read().split("\n")
    taxa_count = int(lines[0])
    names = dict(line.split("\t")[:2] for line in lines[1:1 + taxa_count])
    node_count = int(lines[1 + taxa_count])
    records = {}
    for line in lines[2 + taxa_count:2 + taxa_count + node_count]:
        fields = line.split("\t")
        records[fields[0]] = sorted(names[t] for t in fields[3:3 + int(fields[2])])
    samples = []
    for line in lines[3 + taxa_count + node_count:]:
        if not line:
            continue
        fields = line.split("\t")
        beta, scalar = {}, {}
        for k in range(7, len(fields), 4):
            node, value, kind = fields[k], float(fields[k + 1]), fields[k + 3]
            if kind == "LS_Beta":
                beta[node] = value
            else:
                scalar[node] = scalar.get(node, 1.0) * value
        samples.append((beta, scalar))
    return records, samples


def present_values(records, samples, report):
    """Per (report ID, parameter), the values of the samples where it differs from neutral."""
    with open(report, newline="") as f:
        id_of_key = {row["Md5 Sum"]: int(row["ID"]) for row in csv.DictReader(f)}
    values = {}
    for beta, scalar in samples:
        for parameter, given, neutral in (("beta", beta, 0.0), ("scalar", scalar, 1.0)):
            for node, value in given.items():
                if value != neutral:
                    key = hashlib.md5("".join(records[node]).encode()).hexdigest()
                    values.setdefault((id_of_key[key], parameter), []).append(value)
    return values


def r_summaries(values, bins, scratch):
    given, taken = os.path.join(scratch, "values.txt"), os.path.join(scratch, "summaries.txt")
    with open(given, "w") as f:
        for (node, parameter), v in sorted(values.items()):
            b = bins[parameter]
            f.write(" ".join([str(node), parameter, repr(b["low"]), repr(b["high"]), str(b["bins"])] +
                             [repr(x) for x in v]) + "\n")
    script = os.path.join(scratch, "summaries.R")
    with open(script, "w") as f:
        f.write(R_SCRIPT)
    subprocess.run(["Rscript", "--vanilla", script, given, taken], check=True)
    with open(taken) as f:
        return {(int(r[0]), r[1]): r[2:] for r in (line.split() for line in f)}


def compare(record, expected, failures):
    """Every recorded summary against R's, to the seven digits written; the histogram exactly."""
    found = {}
    for entry in record["posterior"]["nodes"]:
        for parameter in ("beta", "scalar"):
            if parameter in entry:
                found[(entry["node"], parameter)] = entry[parameter]
    if set(found) != set(expected):
        failures.append(f"nodes and parameters differ: {sorted(set(found) ^ set(expected))[:5]}")
    for where in sorted(set(found) & set(expected)):
        mine, theirs = found[where], expected[where]
        n, mean, median, q025, q25, q75, q975, hpd_low, hpd_high = (
            [int(theirs[0])] + [float(x) for x in theirs[1:9]])
        wanted = [mean, median, q025, q25, q75, q975, hpd_low, hpd_high]
        if mine[0] != n or not all(math.isclose(a, b, rel_tol=1e-6, abs_tol=1e-300)
                                   for a, b in zip(mine[1:9], wanted)):
            failures.append(f"{where}: found {mine[:9]}, R gives {[n] + wanted}")
        counts = [int(c) for c in theirs[9:]]
        nonzero = [i for i, c in enumerate(counts) if c]
        trimmed = [nonzero[0], counts[nonzero[0]:nonzero[-1] + 1]] if nonzero else [0, []]
        if mine[9:] != trimmed:
            failures.append(f"{where}: histogram {mine[9:]}, R counts {trimmed}")


def planted(record, value, parameter, failures):
    """The planted shift is found undiluted: some node's median where present is within 5% of it."""
    medians = [e[parameter][2] for e in record["posterior"]["nodes"] if parameter in e]
    if not any(abs(m - value) < 0.05 * value for m in medians):
        failures.append(f"no {parameter} median near the planted {value}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--post-processor", required=True)
    parser.add_argument("--generator", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory(prefix="check-posterior-") as scratch:
        # Few samples beside many: the HPD and quantiles of nodes with a handful of values, and
        # of the planted ones with thousands, where the selection path runs.
        for seed, tips, samples, entries in ((3, 40, 3000, 2), (8, 12, 400, 6)):
            subprocess.run([args.generator, "--out", scratch, "--tips", str(tips), "--samples", str(samples),
                            "--entries", str(entries), "--runs", "1", "--seed", str(seed)],
                           check=True, stdout=subprocess.DEVNULL)
            subprocess.run([args.post_processor, "-q", "tree.nex", "run1.txt", "run1.log"], cwd=scratch, check=True)
            with open(os.path.join(scratch, "run1.txt.csv.json")) as f:
                record = json.load(f)
            records, read = read_varrates(os.path.join(scratch, "run1.txt"))
            values = present_values(records, read, os.path.join(scratch, "run1.txt.csv"))
            bins = {"beta": record["posterior"]["beta_bins"], "scalar": record["posterior"]["scalar_bins"]}
            compare(record, r_summaries(values, bins, scratch), failures)
            for value, parameter in ((0.6, "beta"), (3.5, "scalar"), (4.0, "scalar")):
                planted(record, value, parameter, failures)
    for failure in failures[:20]:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
