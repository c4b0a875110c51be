"""Runs workflow/Snakefile on three generated analyses of two runs each and checks its outputs:
every node report and its record, out.csv and page, the study page and its table over all three,
and a summary whose rows agree with the merged tables and with MorlanView's own convergence
verdict and calibration notes, and name the significant clades; the input folders are left as
they were. Then
checks that the workflow redoes nothing when nothing changed, and, when one run's VarRates file
changed, redoes that run's report and its analysis's merge, view and the summary, and nothing
else; that a rerun remakes outputs deleted after a complete run; and that a results path with
braces is refused with a message that says why."""
import argparse
import csv
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# name: (tips, shape, samples, seed); node counts follow from the tips (binary trees: 2 x tips - 1).
# The short chains do not converge, the long one does, so the summary gives both verdicts.
ANALYSES = {"trait_a": (8, "yule", 200, 3), "trait_b": (12, "ladder", 200, 5), "trait_c": (20, "yule", 1000, 7)}
RUNS = ["run1", "run2"]
VIEW_FILES = ["morlan-view.html", "morlan-view.nex", "morlan-view.csv", "morlan-view-diagnostics.csv",
              "morlan-view-shifts.csv"]


def arguments():
    parser = argparse.ArgumentParser()
    for name in ("--snakemake", "--snakefile", "--generate", "--post-processor", "--merge", "--view", "--study"):
        parser.add_argument(name, required=True)
    return parser.parse_args()


def run(command, cwd, env=None):
    result = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    return result


def fail(message):
    sys.exit(f"FAIL: {message}")


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def generate(args, analyses):
    for name, (tips, shape, samples, seed) in ANALYSES.items():
        run([args.generate, "--out", analyses / name, "--tips", str(tips), "--shape", shape, "--samples", str(samples),
             "--runs", str(len(RUNS)), "--seed", str(seed)], analyses.parent)


def check_analysis(results, name, tips):
    folder = results / name
    nodes = 2 * tips - 1
    keys = None
    for r in RUNS:
        report = read_csv(folder / f"{r}.txt.csv")
        if len(report) != nodes:
            fail(f"{name}/{r}.txt.csv: {len(report)} nodes, expected {nodes}")
        record = json.loads((folder / f"{r}.txt.csv.json").read_text(encoding="utf-8"))
        if not record["report"]["path"].endswith(f"{name}/{r}.txt.csv"):
            fail(f"{name}/{r}.txt.csv.json describes {record['report']['path']}")
        run_keys = {row["Md5 Sum"] for row in report}
        if keys not in (None, run_keys):
            fail(f"{name}: the runs' reports describe different clades")
        keys = run_keys
    merged = read_csv(folder / "out.csv")
    if {row["Md5 Sum"] for row in merged} != keys:
        fail(f"{name}/out.csv: its clades are not the reports'")
    # Run in the results folder, the merge names the reports, not their paths.
    if f"Z Scalar - {RUNS[0]}.txt.csv" not in merged[0]:
        fail(f"{name}/out.csv: columns {list(merged[0])}")
    for view_file in VIEW_FILES:
        if (folder / view_file).stat().st_size == 0:
            fail(f"{name}/{view_file} is empty")
    return merged


def expected_row(results, name, merged):
    """The summary row as the merged table and MorlanView's own words give it."""
    log = (results / "logs" / name / "view.log").read_text(encoding="utf-8").splitlines()
    said = {key: [line[len(key) + 2:] for line in log if line.startswith(key + ": ")]
            for key in ("convergence", "calibration")}
    if len(said["convergence"]) != 1 or len(said["calibration"]) > 1:
        fail(f"{name}: no convergence verdict in its view log: {log!r}")
    verdict = said["convergence"][0]
    row = {"analysis": name, "runs": len(RUNS), "clades": len(merged),
           "converged": "yes" if verdict == "converged" else "no", "verdict": verdict,
           "calibration": (said["calibration"] or [""])[0]}
    for parameter, column in (("beta", "No Sig Beta"), ("scalar", "No Sig Nodes")):
        row[f"{parameter}_sig_all_runs"] = sum(int(m[column]) == len(RUNS) for m in merged)
        row[f"{parameter}_sig_any_run"] = sum(int(m[column]) > 0 for m in merged)
    return {key: str(value) for key, value in row.items()}


def check_summary(results, merged_tables):
    summary = read_csv(results / "summary.csv")
    if [row["analysis"] for row in summary] != list(ANALYSES):
        fail(f"summary.csv: analyses {[row['analysis'] for row in summary]}, expected {list(ANALYSES)}")
    for row in summary:
        expected = expected_row(results, row["analysis"], merged_tables[row["analysis"]])
        found = {key: row[key] for key in expected}
        if found != expected:
            fail(f"summary.csv: row {found}, expected {expected}")
        if not (float(row["rhat"]) > 0 and float(row["min_ess_bulk"]) > 0):
            fail(f"summary.csv: R-hat {row['rhat']!r}, least bulk-ESS {row['min_ess_bulk']!r}")
    if sorted(row["converged"] for row in summary) != ["no", "no", "yes"]:
        fail(f"summary.csv: verdicts {[row['converged'] for row in summary]}, expected the long chains alone converged")
    check_study(results, summary, merged_tables)


def check_study(results, summary, merged_tables):
    """The study page made over every analysis; its table's clades are the merged tables' significant
    ones, and the summary names each analysis's."""
    page = (results / "study.html").read_text(encoding="utf-8")
    if any(f'"name":"{name}"' not in page for name in ANALYSES):
        fail("study.html: not every analysis is on the study page")
    study = read_csv(results / "study.csv")
    for row in summary:
        name, merged = row["analysis"], merged_tables[row["analysis"]]
        wanted = {m["Md5 Sum"] for m in merged if int(m["No Sig Beta"]) > 0 or int(m["No Sig Nodes"]) > 0}
        found = {s["md5"] for s in study if s["analysis"] == name and
                 (int(s["beta_sig_runs"] or 0) > 0 or int(s["scalar_sig_runs"] or 0) > 0)}
        if found != wanted:
            fail(f"study.csv: {name}'s significant clades {sorted(found)}, expected {sorted(wanted)}")
        labels = row["significant_clades"].split("; ") if row["significant_clades"] else []
        if len(labels) != len(wanted) or not all(label.endswith("]") for label in labels):
            fail(f"summary.csv: {name}'s significant clades {row['significant_clades']!r}, expected {len(wanted)}")


def programs_on_path(args):
    """The environment with the folders of the programs under test first on PATH."""
    programs = {str(Path(p).resolve().parent) for p in (args.post_processor, args.merge, args.view, args.study)}
    return dict(os.environ, PATH=os.pathsep.join([*programs, os.environ["PATH"]]))


def snakemake(args, work, env, *extra):
    return run([args.snakemake, "-s", args.snakefile, "--cores", "2", "--configfile", "config.yaml", *extra],
               work, env)


def times(folder):
    """Every file below the folder (but the logs) with its modification time."""
    return {p.relative_to(folder): p.stat().st_mtime_ns
            for p in folder.rglob("*") if p.is_file() and "logs" not in p.parts}


def check_rerun(args, work, env, results, analyses):
    if "Nothing to be done" not in snakemake(args, work, env, "-n").stdout:
        fail("a second run would redo jobs although nothing changed")
    before = times(results)
    # New bytes, same samples (the programs read gzip as it is): snakemake passes over a file whose
    # time alone changed when its checksum is the one it recorded.
    changed = analyses / "trait_b" / "run2.txt"
    changed.write_bytes(gzip.compress(changed.read_bytes()))
    snakemake(args, work, env)
    redone = {str(path) for path, mtime in times(results).items() if mtime != before.get(path)}
    # All of trait_b's files but those of its other run, the study and the summary.
    expected = {str(p) for p in before if p.parts[0] == "trait_b" and not p.name.startswith("run1.")}
    expected.update({"summary.csv", "study.html", "study.csv"})
    if redone != expected:
        fail(f"after trait_b/run2.txt changed, redone: {sorted(redone)}, expected {sorted(expected)}")


def check_remade(args, work, env, results):
    """Outputs deleted after a complete run come back on the next, whichever rule makes them."""
    deleted = [results / "trait_a" / "morlan-view.csv", results / "trait_c" / "run2.txt.csv.json",
               results / "trait_b" / "out.csv"]
    for path in deleted:
        path.unlink()
    snakemake(args, work, env)
    missing = [str(path.relative_to(results)) for path in deleted if not path.is_file()]
    if missing:
        fail(f"a rerun after deleting outputs left them missing: {missing}")


def check_braced_results(args, work, env):
    """A results path with braces, which Snakemake would read as a wildcard, is refused by name."""
    result = subprocess.run([args.snakemake, "-s", args.snakefile, "--cores", "2", "--configfile", "config.yaml", "-n",
                             "--config", "results=results/{x}"], cwd=work, env=env, capture_output=True, text=True)
    said = result.stdout + result.stderr
    if result.returncode == 0 or "may not hold { or }" not in said or "WildcardError" in said:
        fail(f"a results path with braces: exit status {result.returncode}, said {said!r}")


def main():
    args = arguments()
    work = Path(tempfile.mkdtemp(prefix="morlan-workflow-check-"))
    analyses, results = work / "analyses", work / "results"
    generate(args, analyses)
    inputs = times(analyses)
    (work / "config.yaml").write_text(
        f"analyses: []\nanalyses_dir: {analyses}\nresults: {results}\nbin_dir: ''\n"
        "burnin: '10%'\nthin: 2\nthreads: 2\n", encoding="utf-8")
    env = programs_on_path(args)
    snakemake(args, work, env)
    merged = {name: check_analysis(results, name, tips) for name, (tips, *_) in ANALYSES.items()}
    check_summary(results, merged)
    if times(analyses) != inputs:
        fail("the workflow wrote into the analyses' folders")
    check_rerun(args, work, env, results, analyses)
    check_remade(args, work, env, results)
    check_braced_results(args, work, env)
    shutil.rmtree(work)  # kept after a failure, to be looked at
    print("workflow: 3 analyses, reports, merges, pages, study and summary as expected; reruns only what changed, "
          "remakes what was deleted")


if __name__ == "__main__":
    main()
