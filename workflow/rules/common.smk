# The analyses, their runs and the programs, found from the config when the workflow is read.
import os
import re
import shlex
import shutil

from snakemake.exceptions import WorkflowError


def setting(key):
    """A config value, with an empty one (`key=` on the command line gives None) as ""."""
    value = config.get(key)
    return "" if value is None else value


def natural_key(name):
    # run2 before run10: the first run is the reference of the merge.
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", name)]


def runs_in(folder):
    """The runs of an analysis folder (run1 for run1.txt), each of which needs its log beside it."""
    runs = sorted((f.removesuffix(".txt") for f in os.listdir(folder)
                   if f.startswith("run") and f.endswith(".txt")), key=natural_key)
    for run in runs:
        if not os.path.isfile(os.path.join(folder, f"{run}.log")):
            raise WorkflowError(f"{folder}: {run}.txt has no log {run}.log beside it")
    return runs


def is_within(path, folder):
    path, folder = os.path.abspath(path), os.path.abspath(folder)
    return os.path.commonpath([path, folder]) == folder


def listed_folders():
    """The analyses' folders: those listed, then the subfolders of analyses_dir holding a run."""
    folders = [os.path.normpath(str(f)) for f in setting("analyses") or []]
    root = setting("analyses_dir")
    if not root:
        return folders
    if not os.path.isdir(root):
        raise WorkflowError(f"analyses_dir {root}: not a folder")
    for entry in sorted(os.listdir(root), key=natural_key):
        folder = os.path.join(root, entry)
        if os.path.isdir(folder) and not is_within(folder, RESULTS) and runs_in(folder):
            folders.append(folder)
    return folders


def find_analyses():
    """Analysis name (its folder's name) -> folder."""
    analyses = {}
    for folder in listed_folders():
        if not os.path.isdir(folder):
            raise WorkflowError(f"analysis {folder}: not a folder")
        name = os.path.basename(os.path.abspath(folder))
        if name in analyses:
            raise WorkflowError(f"two analyses named {name}: {analyses[name]} and {folder}")
        if not runs_in(folder):
            raise WorkflowError(f"analysis {folder}: no run*.txt in it")
        if is_within(RESULTS, folder):
            raise WorkflowError(f"results {RESULTS} lies in the analysis folder {folder}; choose another")
        analyses[name] = folder
    if not analyses:
        raise WorkflowError("no analysis: set analyses or analyses_dir in the config")
    return analyses


def program(name, subfolder):
    """The program's path: in bin_dir or its subfolder (a build folder), else on PATH."""
    bin_dir = setting("bin_dir")
    if not bin_dir:
        found = shutil.which(name)
        if not found:
            raise WorkflowError(f"{name} is not on PATH; set bin_dir in the config (e.g. build/release)")
        return found
    for path in (os.path.join(bin_dir, name), os.path.join(bin_dir, subfolder, name)):
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return os.path.abspath(path)
    raise WorkflowError(f"bin_dir {bin_dir}: neither {name} nor {subfolder}/{name} in it")


def burnin_options():
    burnin = str(setting("burnin"))
    return ["--burnin", burnin] if burnin else []


def report_options():
    options = ["--taxa", str(setting("taxa") or "columns"), *burnin_options()]
    if setting("thin"):
        options += ["--thin", str(setting("thin"))]
    if setting("samples"):
        options += ["--samples", str(setting("samples"))]
    if setting("propagate"):
        options.append("--propagate")
    return shlex.join(options)


def results_folder():
    folder = os.path.normpath(str(setting("results") or "results"))
    # The rules' output paths are patterns: a brace there would read as a wildcard.
    if "{" in folder or "}" in folder:
        raise WorkflowError(f"results {folder}: a results path may not hold {{ or }}, which Snakemake reads as "
                            "a wildcard in every output's name; choose a folder without braces")
    return folder


def whole_number(key, unit):
    """A positive whole number from the config, for a cluster job's request."""
    value = str(setting(key))
    if not re.fullmatch(r"[0-9]+", value) or int(value) == 0:
        raise WorkflowError(f"{key} {value!r}: expected a positive whole number of {unit}")
    return int(value)


RESULTS = results_folder()
ANALYSES = find_analyses()
RUNS = {name: runs_in(folder) for name, folder in ANALYSES.items()}
POST_PROCESSOR = program("MorlanPostProcessor", "report")
MERGE = program("MergeMorlan", "merge")
VIEW = program("MorlanView", "view")
STUDY = program("MorlanStudy", "study")
# What each post-processor, merge and view job asks a cluster's scheduler for, beside its threads.
JOB_RESOURCES = {"mem_mb": whole_number("mem_mb", "megabytes"), "runtime": whole_number("runtime", "minutes")}


def analysis_file(wildcards, name):
    return os.path.join(ANALYSES[wildcards.analysis], name)


def tree_of(wildcards):
    return str(setting("tree")).replace("{folder}", ANALYSES[wildcards.analysis])


def reports_of(wildcards):
    return [f"{RESULTS}/{wildcards.analysis}/{run}.txt.csv" for run in RUNS[wildcards.analysis]]


def records_of(wildcards):
    return [f"{report}.json" for report in reports_of(wildcards)]


def logs_of(wildcards):
    return [analysis_file(wildcards, f"{run}.log") for run in RUNS[wildcards.analysis]]


def view_options(wildcards):
    options = burnin_options()
    for log in logs_of(wildcards):
        options += ["--log", log]
    return shlex.join(options)


VIEW_FILES = [
    "morlan-view.html",
    "morlan-view.nex",
    "morlan-view.csv",
    "morlan-view-diagnostics.csv",
    "morlan-view-shifts.csv",
]


def every_output():
    """Every file the analyses make, so that a rerun remakes any one deleted."""
    outputs = []
    for analysis, runs in RUNS.items():
        for run in runs:
            outputs += [f"{RESULTS}/{analysis}/{run}.txt.csv", f"{RESULTS}/{analysis}/{run}.txt.csv.json"]
        outputs += [f"{RESULTS}/{analysis}/{name}" for name in ["out.csv", *VIEW_FILES]]
    return outputs
