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


def nexus_word(name):
    return "'" + name.replace("'", "''") + "'"


def ladder(names):
    """(n0:1,(n1:1,(...,(n[-2]:1,n[-1]:1):1)...):1); every tip in the order given."""
    text = f"{nexus_word(names[-2])}:1,{nexus_word(names[-1])}:1"
    for name in reversed(names[:-2]):
        text = f"{nexus_word(name)}:1,({text}):1"
    return f"({text});"


def write_run(folder, names):
    Path(folder, "tree.nex").write_text(f"#NEXUS\nBEGIN TREES;\n  TREE hostile = {ladder(names)}\nEND;\n",
                                        encoding="utf-8")
    taxa = "".join(f"{i + 1}\t{name}\n" for i, name in enumerate(names))
    root = "\t".join(["1", "0", str(len(names))] + [str(i + 1) for i in range(len(names))])
    samples = "".join(f"{it}\t{lh}\t-2\t3\t0.1\t0.2\t0\n" for it, lh in ((1000, 1), (2000, 3), (3000, 2), (4000, 5)))
    Path(folder, "run.txt").write_text(f"{len(names)}\n{taxa}1\n{root}\nIt\tLh\tLh+Prior\tNo Pram\tAlpha\tSig2\t"
                                       f"No Local\n{samples}", encoding="utf-8")
    shutil.copy(Path(__file__).parent.parent / "data" / "report" / "run.log", folder)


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
            write_run(sub, names)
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
