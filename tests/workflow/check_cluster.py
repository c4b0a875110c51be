"""Runs workflow/Snakefile on the bundled example through the SLURM profile in workflow/profiles/,
its sbatch and sacct being the stand-in scheduler beside this file, and checks: every job but the
local ones went through sbatch once, asking for its rule's threads, memory and time under a job
name that gives its rule, analysis and run; the outputs are those of a local run, byte for byte;
a second run finds nothing to do; the profile's status command reads the scheduler's states of
jobs that ended, were ended or are still waiting as Snakemake needs them; and a memory or time
request the config gives wrongly is refused."""
import argparse
import json
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from check_workflow import fail, programs_on_path, run

RUNS = ["run1", "run2"]
# Per-rule requests set on the command line, so that each job's arguments must follow its own rule.
SET = ["--set-threads", "merge=1", "--set-resources", "view:mem_mb=6000", "merge:runtime=5"]
# rule: (CPUs, memory in megabytes, minutes)
ASKED = {"report": ("2", "4000", "60"), "merge": ("1", "4000", "5"), "view": ("2", "6000", "60")}
# What sacct says of a job -> what the status command tells Snakemake; None: a job sacct does not know.
STATES = [(None, "running"), ("RUNNING", "running"), ("PENDING", "running"), ("COMPLETED", "success"),
          ("FAILED", "failed"), ("TIMEOUT", "failed"), ("OUT_OF_MEMORY", "failed"), ("CANCELLED by 1000", "failed")]

# A request the config gives wrongly -> what the refusal says, before any job is sent.
REFUSED = [("mem_mb=4G", "mem_mb '4G': expected a positive whole number of megabytes"),
           ("runtime=0", "runtime '0': expected a positive whole number of minutes")]


def arguments():
    parser = argparse.ArgumentParser()
    for name in ("--snakemake", "--snakefile", "--profile", "--examples", "--post-processor", "--merge", "--view",
                 "--study"):
        parser.add_argument(name, required=True)
    return parser.parse_args()


def scheduler(work):
    """A folder holding the stand-in as sbatch and sacct, and its empty queue."""
    folder, queue = work / "scheduler", work / "queue"
    folder.mkdir()
    queue.mkdir()
    for name in ("sbatch", "sacct"):
        (folder / name).symlink_to(Path(__file__).resolve().parent / "standin_scheduler.py")
    return folder, queue


def expected_jobs(analysis):
    """(rule, job name) of every job sent to the scheduler."""
    jobs = [("report", f"report.analysis={analysis},run={r}") for r in RUNS]
    return sorted(jobs + [(rule, f"{rule}.analysis={analysis}") for rule in ("merge", "view")])


def submitted(queue):
    """Each submission's arguments with the properties Snakemake wrote into its job script."""
    jobs = []
    for arguments_file in sorted(queue.glob("*.json")):
        job = json.loads(arguments_file.read_text(encoding="utf-8"))
        header = arguments_file.with_suffix(".sh").read_text(encoding="utf-8").splitlines()[1]
        job["properties"] = json.loads(header.removeprefix("# properties = "))
        job["state"] = arguments_file.with_suffix(".state").read_text(encoding="utf-8")
        jobs.append(job)
    return jobs


def check_submissions(queue, analysis):
    jobs = submitted(queue)
    found = sorted((job["properties"]["rule"], job["job_name"]) for job in jobs)
    if found != expected_jobs(analysis):
        fail(f"jobs sent to the scheduler: {found}, expected {expected_jobs(analysis)}")
    for job in jobs:
        rule = job["properties"]["rule"]
        asked = (job["cpus_per_task"], job["mem"], job["time"])
        if asked != ASKED[rule]:
            fail(f"{job['job_name']}: asked for {asked} (CPUs, megabytes, minutes), its rule for {ASKED[rule]}")
        if job["state"] != "COMPLETED" or not job["parsable"] or not job["output"].endswith(".log.slurm"):
            fail(f"{job['job_name']}: state {job['state']}, arguments {job['argv']}")


def files(results):
    return {p.relative_to(results): p.read_bytes()
            for p in results.rglob("*") if p.is_file() and "logs" not in p.parts}


def check_status_command(profile, env, queue):
    """The profile's status command on jobs in each state the scheduler gives."""
    status = Path(profile) / "slurm-status.py"
    for job, (state, expected) in enumerate(STATES, start=1000):
        if state is not None:
            (queue / f"{job}.sh").write_text("#!/bin/sh\n")
            (queue / f"{job}.state").write_text(state)
        said = run([status, str(job)], queue, env).stdout.strip()
        if said != expected:
            fail(f"status of a job whose state is {state!r}: {said!r}, expected {expected!r}")


def check_refused(snakemake, work, env):
    for setting, message in REFUSED:
        result = subprocess.run([*snakemake, "-n", "--config", setting], cwd=work, env=env, capture_output=True,
                                text=True)
        if result.returncode == 0 or message not in result.stdout + result.stderr:
            fail(f"--config {setting}: exit status {result.returncode}, said {result.stdout + result.stderr!r}")


def main():
    args = arguments()
    work = Path(tempfile.mkdtemp(prefix="morlan-cluster-check-"))
    commands, queue = scheduler(work)
    # CI: Snakemake looks at the jobs every second rather than every ten.
    env = dict(programs_on_path(args), STANDIN_QUEUE=str(queue), CI="true")
    env["PATH"] = os.pathsep.join([str(commands), env["PATH"]])
    config = f"analyses: [{Path(args.examples).resolve()}]\nanalyses_dir: ''\nresults: results\nthin: 2\n"
    for side in ("local", "cluster"):
        (work / side).mkdir()
        (work / side / "config.yaml").write_text(config, encoding="utf-8")
    snakemake = [args.snakemake, "-s", args.snakefile, "--configfile", "config.yaml"]
    run([*snakemake, "--cores", "2"], work / "local", env)
    run([*snakemake, "--profile", args.profile, *SET], work / "cluster", env)
    check_submissions(queue, Path(args.examples).resolve().name)
    local, cluster = files(work / "local" / "results"), files(work / "cluster" / "results")
    # Reports and records, out.csv, the five view files, the study's two, summary.csv.
    if len(local) != 2 * len(RUNS) + 9:
        fail(f"the local run made {sorted(map(str, local))}")
    if local != cluster:
        differ = sorted(str(p) for p in local.keys() | cluster.keys() if local.get(p) != cluster.get(p))
        fail(f"the cluster's outputs differ from the local run's: {differ}")
    if "Nothing to be done" not in run([*snakemake, "--profile", args.profile, *SET, "-n"], work / "cluster",
                                       env).stdout:
        fail("after the cluster run, a second one would redo jobs")
    check_status_command(args.profile, env, queue)
    check_refused([*snakemake, "--profile", args.profile], work / "cluster", env)
    shutil.rmtree(work)  # kept after a failure, to be looked at
    print(f"cluster profile: {len(expected_jobs('x'))} jobs through the stand-in scheduler with their rules' "
          f"requests, outputs those of the local run; {len(STATES)} job states read, {len(REFUSED)} requests refused")


if __name__ == "__main__":
    main()
