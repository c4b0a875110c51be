"""Runs the post-processor and MorlanView on a run whose taxon names hold the characters NEXUS,
the annotations and tree readers give a meaning, then reads the annotated tree back: with
dendropy, every tip keeps its name and every node's label annotation is its clade label with
[ ] " , mapped as README says; with R's ape, every tip keeps its name where ape's reader can
carry it (it strips brackets, quotes, commas and semicolons from names whatever the quoting)."""
import hashlib
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import dendropy

import run_example

NAMES = [
    "x[nested]y",
    'a],[&x=1,label="FAKE"]',
    "it's",
    "it''s",
    'say "hi"',
    "comma, here",
    "semi;colon",
    "co:lon",
    "Felis silvestris",
    "under_score",
    "e=mc2",
    "{braces}",
    "(paren)",
    "\u00c9sox lucius",
    "\u9ce5",
    "()[],;:'\"=",
    " lead",  # no trailing blank: the VarRates file's lines lose theirs, so no run can hold one
    "-2+3",
    "end;",
]
# What ape's read.nexus cannot give back as written, quoted or not.
APE_MANGLES = set("[]'\",;")
LABEL_MAPPING = str.maketrans({"[": "(", "]": ")", '"': "'", ",": ";"})


def clade_label(leaves):
    return leaves[0] if len(leaves) == 1 else f"{leaves[0]} \u2026 {leaves[-1]} ({len(leaves)} taxa)"


def check_with_dendropy(nex, names, problems):
    tree = dendropy.Tree.get(path=nex, schema="nexus", extract_comment_metadata=True, preserve_underscores=True)
    tips = [leaf.taxon.label for leaf in tree.leaf_node_iter()]
    if tips != names:
        problems.append(f"dendropy reads the tips {tips!r}, not {names!r}")
    for node in tree.preorder_node_iter():
        annotations = {a.name: a.value for a in node.annotations}
        leaves = [leaf.taxon.label for leaf in node.leaf_iter()]
        label = clade_label(leaves).translate(LABEL_MAPPING)
        md5 = hashlib.md5("".join(sorted(leaves)).encode("utf-8")).hexdigest()
        for key, wanted in (("label", label), ("md5", md5), ("n_taxa", str(len(leaves)))):
            if annotations.get(key) != wanted:
                problems.append(f"dendropy: {key} of the clade of {leaves!r} is {annotations.get(key)!r}, "
                                f"not {wanted!r}")


def check_with_ape(nex, names, problems):
    # The file's two trees, the input tree and the rate-scaled one, share their TRANSLATE.
    script = ('trees <- ape::read.nexus(commandArgs(TRUE)[1]); tips <- trees[[1]]$tip.label; '
              'stopifnot(length(trees) == 2, identical(tips, trees[[2]]$tip.label)); '
              'writeLines(enc2utf8(tips), commandArgs(TRUE)[2], useBytes = TRUE)')
    out = Path(nex).with_suffix(".ape.txt")
    result = subprocess.run(["Rscript", "-e", script, nex, str(out)], capture_output=True, text=True)
    if result.returncode != 0:
        problems.append(f"ape cannot read {nex}: {result.stderr}")
        return
    tips = out.read_text(encoding="utf-8").split("\n")[:-1]
    if tips != names:
        problems.append(f"ape reads the tips {tips!r}, not {names!r}")


def main():
    args = run_example.arguments()
    folder = tempfile.mkdtemp(prefix="morlan-hostile-names-")
    problems = []
    try:
        ape_names = [name for name in NAMES if not APE_MANGLES & set(name)]
        for prefix, names in (("all", NAMES), ("ape", ape_names)):
            sub = Path(folder, prefix)
            sub.mkdir()
            run_example.write_named_run(sub, names)
            run_example.run([args.post_processor, "-q", "tree.nex", "run.txt", "run.log"], sub)
            run_example.run([args.view, "-q", "--newick", "scaled.tre", "tree.nex", "run.txt.csv"], sub)
            check_with_dendropy(str(sub / "morlan-view.nex"), names, problems)
            # The plain Newick names its tips itself, quoted as the NEXUS file's TRANSLATE.
            newick = dendropy.Tree.get(path=str(sub / "scaled.tre"), schema="newick", preserve_underscores=True)
            if [leaf.taxon.label for leaf in newick.leaf_node_iter()] != names:
                problems.append(f"dendropy reads the --newick tips {[l.taxon.label for l in newick.leaf_node_iter()]!r}")
        check_with_ape(str(Path(folder, "ape", "morlan-view.nex")), ape_names, problems)
        print(f"{len(NAMES)} names read back by dendropy, {len(ape_names)} by ape")
    finally:
        shutil.rmtree(folder)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
