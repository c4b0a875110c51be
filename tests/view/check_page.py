"""Opens MorlanView's page in headless Chromium, lets its script run, and checks the rendered DOM:
the page marked itself ready with no script error, one branch element per node, the significant
clades marked on the tree (beta symbols, heavy scale-factor branches) and listed in the table, the
split clades (significant in some runs, not all) marked and listed first, and the diagnostics: a
likelihood trace and an ESS row per run, the advice for several runs, and the agreement scatter.
Runs on the bundled example, or with --generate on a generated tree of --tips tips."""
import csv
import os
import shutil
import subprocess
import sys
import tempfile
from html.parser import HTMLParser
from pathlib import Path

import run_example

CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync"]


class PageParts(HTMLParser):
    def __init__(self):
        super().__init__()
        self.root = {}
        self.branches, self.sig_branches, self.beta_marks, self.table_rows = [], [], [], []
        self.split_marks, self.split_rows, self.traces, self.ess_rows, self.points = [], [], [], [], set()
        self.advice = ""
        self.in_body = self.in_clades = self.in_advice = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "html":
            self.root = a
        elif tag == "table":
            self.in_clades = a.get("id") == "clades"
        elif tag == "tbody":
            self.in_body = True
        elif tag == "tr" and self.in_body and self.in_clades:
            self.table_rows.append(int(a["data-node"]))
            if "split" in classes:
                self.split_rows.append(int(a["data-node"]))
        elif tag == "tr" and self.in_body:
            self.ess_rows.append(int(a["data-run"]))
        elif tag == "path" and "split-mark" in classes and "data-node" in a:
            self.split_marks.append(int(a["data-node"]))
        elif tag == "path" and "trace-line" in classes:
            self.traces.append(int(a["data-run"]))
        elif tag == "circle" and "pt" in classes:
            self.points.add(int(a["data-node"]))
        elif tag == "p" and a.get("id") == "advice":
            self.in_advice = True
        elif tag == "path" and "branch" in classes:
            self.branches.append(int(a["data-node"]))
            if "sig" in classes:
                self.sig_branches.append(int(a["data-node"]))
        elif tag == "path" and "beta-mark" in classes and "data-node" in a:  # not the legend's
            self.beta_marks.append(int(a["data-node"]))

    def handle_data(self, data):
        if self.in_advice:
            self.advice += data

    def handle_endtag(self, tag):
        if tag == "tbody":
            self.in_body = False
        elif tag == "p":
            self.in_advice = False


def rendered_dom(page):
    profile = tempfile.mkdtemp(prefix="morlan-chromium-")
    try:
        result = subprocess.run(["chromium", *CHROMIUM_FLAGS, f"--user-data-dir={profile}",
                                 "--virtual-time-budget=20000", "--dump-dom", Path(page).resolve().as_uri()],
                                capture_output=True, text=True, timeout=150)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if result.returncode != 0:
        raise SystemExit(f"chromium failed ({result.returncode}): {result.stderr[-2000:]}")
    return result.stdout


def significant(reports, column):
    """Report IDs (= the page's node numbers: both follow the tree's preorder) significant in a run."""
    return sorted({int(row["ID"]) for report in reports for row in report.values() if row[column] == "1"})


def split(reports):
    """Report IDs significant in some runs but not all, for either parameter."""
    if len(reports) < 2:
        return []
    ids = set()
    for column in ("Sig (Beta * BL)", "Sig Scalar"):
        runs = {}
        for report in reports:
            for row in report.values():
                runs[int(row["ID"])] = runs.get(int(row["ID"]), 0) + (row[column] == "1")
        ids |= {i for i, n in runs.items() if 0 < n < len(reports)}
    return sorted(ids)


def entering(reports):
    """Report IDs whose share of samples with a beta or a scale factor reaches 0.1 in some run."""
    ids = set()
    for report in reports:
        for row in report.values():
            if 1 - float(row["P == 0"]) >= 0.1 or 1 - float(row["P == 1"]) >= 0.1:
                ids.add(int(row["ID"]))
    return sorted(ids)


def view_generated(args):
    folder = tempfile.mkdtemp(prefix="morlan-view-check-")
    generator = str(Path(args.generate).resolve())
    run_example.run([generator, "--out", folder, "--tips", str(args.tips), "--samples", "300", "--entries", "20",
                     "--runs", "2", "--seed", "13"], folder)
    return folder, run_example.view_runs(args, folder, "tree.nex", [("run1.txt", "run1.log"), ("run2.txt", "run2.log")])


def drift_second_run(args, folder):
    """Makes the example's second run lose its first significant scale factor (a run that drifted),
    so that a split clade exists, and views the runs again; gives the reports."""
    path = Path(folder) / "run2.txt.csv"
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    column = rows[0].index("Sig Scalar")
    next(row for row in rows[1:] if row[column] == "1")[column] = "0"
    with open(path, "w", newline="", encoding="utf-8") as f:
        csv.writer(f, lineterminator="\n").writerows(rows)
    run_example.run([args.view, "-q", "--log", "run1.log", "--log", "run2.log", "tree.nex", "run1.txt.csv",
                     "run2.txt.csv"], folder)
    return [run_example.read_report(Path(folder) / name) for name in ("run1.txt.csv", "run2.txt.csv")]


def main():
    args = run_example.arguments({"--generate": str, "--tips": int})
    if args.generate:
        folder, reports = view_generated(args)
    else:
        folder, reports = run_example.view_example(args)
        reports = drift_second_run(args, folder)
    try:
        parts = PageParts()
        parts.feed(rendered_dom(os.path.join(folder, "morlan-view.html")))
    finally:
        shutil.rmtree(folder)
    nodes = len(reports[0])
    betas, scalars = significant(reports, "Sig (Beta * BL)"), significant(reports, "Sig Scalar")
    checks = [
        ("the page marked itself ready", parts.root.get("data-ready"), "true"),
        ("no script error", parts.root.get("data-error"), None),
        ("one branch element per node", sorted(parts.branches), list(range(nodes))),
        ("significant scale factors drawn heavy", sorted(parts.sig_branches), scalars),
        ("significant betas marked", sorted(parts.beta_marks), betas),
        ("table rows", sorted(parts.table_rows), sorted(set(betas) | set(scalars))),
        ("split clades marked on the tree", sorted(parts.split_marks), split(reports)),
        ("split clades listed first", parts.table_rows[:len(parts.split_rows)], sorted(parts.split_rows)),
        ("one likelihood trace per run", parts.traces, list(range(len(reports)))),
        ("one ESS row per run", parts.ess_rows, list(range(len(reports)))),
        ("advice for several runs", "Advice:" in parts.advice, len(reports) > 1),
        ("scatter points", sorted(parts.points), entering(reports) if len(reports) > 1 else []),
    ]
    failed = [(what, found, wanted) for what, found, wanted in checks if found != wanted]
    for what, found, wanted in failed:
        print(f"{what}: found {str(found)[:300]}, wanted {str(wanted)[:300]}")
    print(f"{nodes} nodes, {len(betas)} significant betas, {len(scalars)} significant scale factors, "
          f"{len(parts.split_marks)} split clades; "
          f"{len(checks) - len(failed)} of {len(checks)} checks passed")
    if not scalars and not betas:
        print("the run has no significant clade, so the marks went unchecked")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
