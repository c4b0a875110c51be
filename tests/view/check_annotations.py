"""Reads the bundled example's annotated trees with dendropy, metacomments included, and checks
every node's annotations against the values of the node reports: the tree of both runs, and the
tree of the first run alone (whose per-run values are single values, not arrays). The second tree,
rate.scaled, and the --newick file must have every branch at its length times the mean over the
runs of "Mean Scalar". The values where a parameter is present are the records'. The trees' names must read alike in dendropy (underscores kept or not) and
in R's ape, where tr$rate.scaled is the rate-scaled tree."""
import csv
import hashlib
import json
import math
import shutil
import subprocess
import sys

import dendropy

import run_example

PER_RUN = {  # annotation key: the report's column, and whether the value is 1 - that column
    "beta_pp": ("P == 0", True),
    "scalar_pp": ("P == 1", True),
    "beta_mean": ("Mean (Beta * BL)", False),
    "scalar_mean": ("Mean Scalar", False),
    "beta_z": ("Z (Beta * BL)", False),
    "scalar_z": ("Z Scalar", False),
}


def number(text):
    return float(text) if text != "" else math.nan


def same(a, b, tolerance=0.0):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return abs(a - b) <= tolerance * max(1.0, abs(b))


def as_list(value):
    return value if isinstance(value, list) else [value]


def check_node(node, annotations, reports, problems, input_lengths=True):
    leaves = [leaf.taxon.label for leaf in node.leaf_iter()]
    md5 = hashlib.md5("".join(sorted(leaves)).encode("utf-8")).hexdigest()
    where = f"node {annotations.get('id')} ({md5})"

    def expect(key, found, wanted):
        if found != wanted:
            problems.append(f"{where}: {key} is {found!r}, the report says {wanted!r}")

    rows = [report[md5] for report in reports]
    expect("md5", annotations["md5"], md5)
    expect("id", annotations["id"], rows[0]["ID"])
    expect("n_taxa", annotations["n_taxa"], rows[0]["No Taxa"])
    label = leaves[0] if len(leaves) == 1 else f"{leaves[0]} \u2026 {leaves[-1]} ({len(leaves)} taxa)"
    expect("label", annotations["label"], label)
    if node.parent_node is not None and input_lengths:
        expect("branch length", node.edge.length, float(rows[0]["Branch Length"]))
    for key, (column, complement) in PER_RUN.items():
        wanted = [1.0 - number(row[column]) if complement else number(row[column]) for row in rows]
        found = [float(v) for v in as_list(annotations[key])]
        # A share is written as a count over the samples, so it may differ from 1 - x in the last bits.
        tolerance = 1e-12 if complement else 0.0
        if len(found) != len(wanted) or not all(same(f, w, tolerance) for f, w in zip(found, wanted)):
            problems.append(f"{where}: {key} is {found}, the reports say {wanted}")
        if not same(float(annotations[key + "_avg"]), sum(wanted) / len(wanted), 1e-12):
            problems.append(f"{where}: {key}_avg is {annotations[key + '_avg']}, the mean of {wanted}")
    for key, column in (("beta_sig", "Sig (Beta * BL)"), ("scalar_sig", "Sig Scalar")):
        wanted = [row[column] for row in rows]
        expect(key, as_list(annotations[key]), wanted)
        expect(key + "_runs", annotations[key + "_runs"], str(wanted.count("1")))


PRESENT = {  # annotation key: the parameter and the place of the value in the record's summary
    "scalar_mean_present": ("scalar", 1), "scalar_median_present": ("scalar", 2),
    "scalar_hpd_low": ("scalar", 7), "scalar_hpd_high": ("scalar", 8),
    "beta_mean_present": ("beta", 1), "beta_median_present": ("beta", 2),
    "beta_hpd_low": ("beta", 7), "beta_hpd_high": ("beta", 8),
}


def read_present(folder, report_file, report):
    """The record's parameters where present, keyed by clade key through the report's IDs."""
    with open(f"{folder}/{report_file}.json") as f:
        nodes = json.load(f)["posterior"]["nodes"]
    key_of_id = {int(row["ID"]): key for key, row in report.items()}
    return {key_of_id[entry["node"]]: entry for entry in nodes}


def check_present(annotations, md5, present, problems):
    """Each run's value where the parameter is present, NaN where it never is."""
    for key, (parameter, place) in PRESENT.items():
        wanted = [run[md5][parameter][place] if parameter in run.get(md5, {}) else math.nan for run in present]
        found = [float(v) for v in as_list(annotations.get(key, []))]
        if len(found) != len(wanted) or not all(same(f, w) for f, w in zip(found, wanted)):
            problems.append(f"{md5}: {key} is {found}, the records say {wanted}")


def check_tidy_present(folder, prefix, present, problems):
    """The tidy table's cells where present are the records'; empty for a run without them."""
    with open(f"{folder}/{prefix}.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    runs = list(dict.fromkeys(row["run"] for row in rows))
    for row in rows:
        run = present[runs.index(row["run"])]
        for key, (parameter, place) in PRESENT.items():
            wanted = run[row["md5"]][parameter][place] if parameter in run.get(row["md5"], {}) else None
            if (float(row[key]) if row[key] else None) != wanted:
                problems.append(f"{prefix}.csv {row['run']} {row['md5']}: {key} is {row[key]!r}, not {wanted}")


def check_rate_scaled(where, tree, scaled, reports, problems):
    """`scaled` has `tree`'s nodes in the same preorder, each branch stretched by its mean scalar."""
    for node, other in zip(tree.preorder_node_iter(), scaled.preorder_node_iter()):
        if [leaf.taxon.label for leaf in node.leaf_iter()] != [leaf.taxon.label for leaf in other.leaf_iter()]:
            problems.append(f"{where}: the node of {node.annotations.get_value('md5')} has other tips")
        if node.parent_node is None:
            continue
        md5 = node.annotations.get_value("md5")
        factors = [number(report[md5]["Mean Scalar"]) for report in reports]
        factor = sum(factors) / len(factors)
        wanted = float(reports[0][md5]["Branch Length"]) * (1.0 if math.isnan(factor) else factor)
        if not same(other.edge.length, wanted, 1e-12):
            problems.append(f"{where}: the branch of {md5} is {other.edge.length}, not {wanted}")


TREE_NAMES = ["generated", "rate.scaled"]


def check_tree_names(nex, problems):
    """The names dendropy gives, however it takes underscores, and the ones R's ape gives."""
    for preserve in (False, True):
        labels = [t.label for t in dendropy.TreeList.get(path=nex, schema="nexus", preserve_underscores=preserve)]
        if labels != TREE_NAMES:
            problems.append(f"{nex}: dendropy (preserve_underscores={preserve}) reads the trees {labels}")
    script = ('trees <- ape::read.nexus(commandArgs(TRUE)[1]); '
              'cat(names(trees), inherits(trees$rate.scaled, "phylo"), sep = "\\n")')
    result = subprocess.run(["Rscript", "-e", script, nex], capture_output=True, text=True)
    if result.returncode != 0:
        problems.append(f"ape cannot read {nex}: {result.stderr}")
    elif result.stdout.split() != TREE_NAMES + ["TRUE"]:
        problems.append(f"{nex}: ape reads the trees {result.stdout.split()[:-1]}, trees$rate.scaled a phylo: "
                        f"{result.stdout.split()[-1:]}")


def main():
    args = run_example.arguments()
    folder, reports = run_example.view_example(args)
    problems = []
    try:
        run_example.run([args.view, "-q", "-o", "one-run", "--newick", "one-run.tre", "tree.nex", "run1.txt.csv"],
                        folder)
        for prefix, runs in (("morlan-view", reports), ("one-run", reports[:1])):
            trees = dendropy.TreeList.get(path=f"{folder}/{prefix}.nex", schema="nexus", extract_comment_metadata=True,
                                          preserve_underscores=True)
            check_tree_names(f"{folder}/{prefix}.nex", problems)
            tree = trees[0]
            check_rate_scaled(f"{prefix}.nex", tree, trees[-1], runs, problems)
            nodes = list(tree.preorder_node_iter())
            if len(nodes) != len(runs[0]):
                problems.append(f"{prefix}.nex has {len(nodes)} nodes, the report {len(runs[0])} rows")
            present = [read_present(folder, f"run{r + 1}.txt.csv", run) for r, run in enumerate(runs)]
            check_tidy_present(folder, prefix, present, problems)
            for annotated in trees:
                for node in annotated.preorder_node_iter():
                    annotations = {a.name: a.value for a in node.annotations}
                    check_node(node, annotations, runs, problems, annotated is tree)
                    check_present(annotations, annotations["md5"], present, problems)
            print(f"{prefix}.nex: {len(nodes)} nodes checked against {len(runs)} reports")
        # A run without a record: its cells are empty, its values NaN.
        shutil.copy(f"{folder}/run2.txt.csv", f"{folder}/unrecorded.csv")
        run_example.run([args.view, "-q", "-o", "mixed", "tree.nex", "run1.txt.csv", "unrecorded.csv"], folder)
        present = [read_present(folder, "run1.txt.csv", reports[0]), {}]
        check_tidy_present(folder, "mixed", present, problems)
        mixed = dendropy.Tree.get(path=f"{folder}/mixed.nex", schema="nexus", extract_comment_metadata=True)
        for node in mixed.preorder_node_iter():
            annotations = {a.name: a.value for a in node.annotations}
            check_present(annotations, annotations["md5"], present, problems)
        newick = dendropy.Tree.get(path=f"{folder}/one-run.tre", schema="newick", preserve_underscores=True,
                                   taxon_namespace=tree.taxon_namespace)
        check_rate_scaled("one-run.tre", tree, newick, reports[:1], problems)
    finally:
        shutil.rmtree(folder)
    for problem in problems[:50]:
        print(problem)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
