"""One row per analysis from the workflow's results: how many runs, whether they converged (and
apart, whether their tests assume more independent samples than their traces support), how many
clades are significant, per parameter, in every run and in at least one, and which they are.

    summary.py -o SUMMARY.csv --study STUDY.csv FOLDER...

Each FOLDER is an analysis's results folder (named after the analysis) holding MergeMorlan's
out.csv and MorlanView's morlan-view-diagnostics.csv; STUDY.csv is MorlanStudy's table of the
clades significant in some analysis, which names them. Columns are found by their titles."""
import argparse
import csv
import os
import sys

COLUMNS = ["analysis", "runs", "clades", "converged", "verdict", "calibration", "rhat", "min_ess_bulk",
           "beta_sig_all_runs", "beta_sig_any_run", "scalar_sig_all_runs", "scalar_sig_any_run", "significant_clades"]


class SummaryError(Exception):
    pass


class Table:
    """A CSV file read row by row (a page's diagnostics run to millions of rows), its columns by title."""

    def __init__(self, path, needed):
        self.path = path
        with open(path, newline="", encoding="utf-8-sig") as f:
            self.titles = next(csv.reader(f), [])
        missing = [c for c in needed if c not in self.titles]
        if missing:
            raise SummaryError(f"{path}: line 1: expected the column {missing[0]!r}, found {self.titles}")

    def rows(self):
        """Each row as a dict, with its line number."""
        with open(self.path, newline="", encoding="utf-8-sig") as f:
            reader = csv.DictReader(f)
            for row in reader:
                yield reader.line_num, row

    def number(self, line, row, column, kind=float):
        """A cell as a number; an empty cell (an undefined diagnostic) as None."""
        text = row[column] or ""
        try:
            return kind(text) if text.strip() else None
        except ValueError:
            raise SummaryError(f"{self.path}: line {line}: expected a number in {column!r}, found {text!r}") from None


def merged_counts(path):
    """Runs, clades and significant clades per parameter, from MergeMorlan's out.csv."""
    counts = {"clades": 0, "beta_sig_all_runs": 0, "beta_sig_any_run": 0,
              "scalar_sig_all_runs": 0, "scalar_sig_any_run": 0}
    table = Table(path, ["Md5 Sum", "No Sig Beta", "No Sig Nodes"])
    runs = sum(title.startswith("Z (Beta * BL) - ") for title in table.titles)
    if runs == 0:
        raise SummaryError(f"{path}: line 1: expected a column 'Z (Beta * BL) - REPORT' per run, found none")
    for line, row in table.rows():
        counts["clades"] += 1
        for parameter, column in (("beta", "No Sig Beta"), ("scalar", "No Sig Nodes")):
            significant = table.number(line, row, column, int)
            counts[f"{parameter}_sig_any_run"] += significant > 0
            counts[f"{parameter}_sig_all_runs"] += significant == runs
    return runs, counts


def convergence(path):
    """The verdict over the runs and their calibration notes as MorlanView words them (its "runs" row),
    R-hat (empty for one run) and the least bulk-ESS of the runs (its "trace" rows)."""
    table = Table(path, ["section", "ess_bulk", "rhat", "verdict", "calibration"])
    traces, together = [], []
    for line, row in table.rows():
        # MorlanView writes the runs' rows before the clades' (a row per clade, run and parameter:
        # millions on a large tree), which are not read.
        if row["section"] == "clade":
            break
        if row["section"] == "trace":
            traces.append((line, row))
        elif row["section"] == "runs":
            together.append((line, row))
    if not traces or len(together) != 1:
        raise SummaryError(f"{path}: expected a trace row per run and one runs row (MorlanView given the logs), "
                           f"found {len(traces)} and {len(together)}")
    line, runs = together[0]
    verdict = runs["verdict"]
    if not (verdict == "converged" or verdict.startswith("not converged: ")):
        raise SummaryError(f"{path}: line {line}: expected a verdict \"converged\" or \"not converged: ...\", "
                           f"found {verdict!r}")
    rhat = table.number(line, runs, "rhat")
    ess = [table.number(line, row, "ess_bulk") for line, row in traces]
    return {"converged": "yes" if verdict == "converged" else "no",
            "verdict": verdict,
            "calibration": runs["calibration"],
            "rhat": "" if rhat is None else rhat,
            "min_ess_bulk": "" if None in ess else min(ess)}


def significant_clades(path):
    """Per analysis, its clades significant in at least one run, as "LABEL [beta, faster]" joined by
    "; " in the study table's order (the tree's, top to bottom)."""
    table = Table(path, ["analysis", "label", "beta_sig_runs", "scalar_sig_runs", "scalar_mean"])
    clades = {}
    for line, row in table.rows():
        found = []
        if (table.number(line, row, "beta_sig_runs", int) or 0) > 0:
            found.append("beta")
        if (table.number(line, row, "scalar_sig_runs", int) or 0) > 0:
            found.append("faster" if table.number(line, row, "scalar_mean") >= 1 else "slower")
        if found:
            clades.setdefault(row["analysis"], []).append(f"{row['label']} [{', '.join(found)}]")
    return {analysis: "; ".join(labels) for analysis, labels in clades.items()}


def summarise(folder, clades):
    runs, counts = merged_counts(os.path.join(folder, "out.csv"))
    row = {"analysis": os.path.basename(os.path.normpath(folder)), "runs": runs}
    row.update(counts)
    row.update(convergence(os.path.join(folder, "morlan-view-diagnostics.csv")))
    row["significant_clades"] = clades.get(row["analysis"], "")
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("--study", required=True)
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    try:
        clades = significant_clades(args.study)
        rows = [summarise(folder, clades) for folder in args.folders]
    except (OSError, SummaryError) as e:
        sys.exit(f"summary.py: {e}")
    # Written beside the target and renamed when complete, so a failed run leaves no half table.
    partial = args.output + ".incomplete"
    with open(partial, "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, COLUMNS, lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)
    os.replace(partial, args.output)


if __name__ == "__main__":
    main()
