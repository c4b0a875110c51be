"""Shared by the viewer's script tests: runs the post-processor on the bundled example's two runs
and MorlanView on the two reports, in a scratch folder, and reads the reports back; writes a run
whose taxa have the names a test gives."""
import argparse
import csv
import shutil
import subprocess
import tempfile
from pathlib import Path


def arguments(extra=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--post-processor", required=True)
    parser.add_argument("--view", required=True)
    parser.add_argument("--examples", required=True)
    for name, kind in (extra or {}).items():
        parser.add_argument(name, type=kind)
    args = parser.parse_args()
    args.post_processor = str(Path(args.post_processor).resolve())
    args.view = str(Path(args.view).resolve())
    return args


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(map(str, command))} failed ({result.returncode}): {result.stderr}")
    return result


def view_runs(args, folder, tree, logs_and_runs, prefix="morlan-view"):
    """Post-processes each (VarRates, log) pair in `folder` and views the reports with their logs;
    gives the reports."""
    reports, logs = [], []
    for varrates, log in logs_and_runs:
        run([args.post_processor, tree, varrates, log], folder)
        reports.append(f"{varrates}.csv")
        logs += ["--log", log]
    run([args.view, "-q", "-o", prefix, *logs, tree, *reports], folder)
    return [read_report(Path(folder) / report) for report in reports]


def view_example(args):
    folder = tempfile.mkdtemp(prefix="morlan-view-check-")
    for name in ("tree.nex", "run1.txt", "run1.log", "run2.txt", "run2.log"):
        shutil.copy(Path(args.examples) / name, folder)
    reports = view_runs(args, folder, "tree.nex", [("run1.txt", "run1.log"), ("run2.txt", "run2.log")])
    return folder, reports


def read_report(path):
    """The report's rows keyed by clade key."""
    with open(path, newline="", encoding="utf-8") as f:
        return {row["Md5 Sum"]: row for row in csv.DictReader(f)}


def nexus_word(name):
    return "'" + name.replace("'", "''") + "'"


def ladder(names):
    """(n0:1,(n1:1,(...,(n[-2]:1,n[-1]:1):1)...):1); every tip in the order given."""
    text = f"{nexus_word(names[-2])}:1,{nexus_word(names[-1])}:1"
    for name in reversed(names[:-2]):
        text = f"{nexus_word(name)}:1,({text}):1"
    return f"({text});"


def write_named_run(folder, names):
    """A run on a ladder tree whose tips carry the names given, in that order, with a fixed log."""
    Path(folder, "tree.nex").write_text(f"#NEXUS\nBEGIN TREES;\n  TREE hostile = {ladder(names)}\nEND;\n",
                                        encoding="utf-8")
    taxa = "".join(f"{i + 1}\t{name}\n" for i, name in enumerate(names))
    root = "\t".join(["1", "0", str(len(names))] + [str(i + 1) for i in range(len(names))])
    samples = "".join(f"{it}\t{lh}\t-2\t3\t0.1\t0.2\t0\n" for it, lh in ((1000, 1), (2000, 3), (3000, 2), (4000, 5)))
    Path(folder, "run.txt").write_text(f"{len(names)}\n{taxa}1\n{root}\nIt\tLh\tLh+Prior\tNo Pram\tAlpha\tSig2\t"
                                       f"No Local\n{samples}", encoding="utf-8")
    shutil.copy(Path(__file__).parent.parent / "data" / "report" / "run.log", folder)
