#!/usr/bin/env python3
"""A scheduler on this machine for the cluster profile's test, called as sbatch or sacct (links to
this file). sbatch refuses arguments a real scheduler would refuse or misread, keeps a copy of the
job script with the arguments in the queue folder ($STANDIN_QUEUE), starts the script in the
background and prints the job id; the job's state (ID.state: COMPLETED or FAILED when it ends)
is what sacct prints."""
import argparse
import json
import os
import re
import subprocess
import sys
from pathlib import Path

# Minutes, MM:SS, HH:MM:SS, D-HH, D-HH:MM or D-HH:MM:SS.
TIME = re.compile(r"\d+|\d+:\d\d|\d+:\d\d:\d\d|\d+-\d+|\d+-\d+:\d\d|\d+-\d+:\d\d:\d\d")


def queue():
    return Path(os.environ["STANDIN_QUEUE"])


def checked(pattern, what):
    """An argument's check: the whole text matches the pattern, and a count or time is not zero."""
    def check(text):
        if not re.fullmatch(pattern, text) or set(text) <= set("0:-"):
            raise argparse.ArgumentTypeError(f"{what}: {text!r}")
        return text
    return check


def submission(argv):
    parser = argparse.ArgumentParser(prog="sbatch", allow_abbrev=False)
    parser.add_argument("--parsable", action="store_true")
    for name in ("--account", "--partition", "--job-name"):
        parser.add_argument(name, required=True, type=checked(r"[^\s'\"]+", f"{name} without spaces or quotes"))
    parser.add_argument("--cpus-per-task", required=True, type=checked(r"\d+", "a count of CPUs"))
    parser.add_argument("--mem", required=True, type=checked(r"\d+[KMGT]?", "memory (megabytes or K, M, G, T)"))
    parser.add_argument("--time", required=True, type=checked(TIME.pattern, "a time limit"))
    parser.add_argument("--output", required=True)
    parser.add_argument("script", type=Path)
    args = parser.parse_args(argv)
    # The scheduler opens the output on the node: a missing folder would lose it silently.
    if not Path(args.output).parent.is_dir():
        parser.error(f"--output {args.output}: no such folder")
    if not args.script.read_text(encoding="utf-8").startswith("#!"):
        parser.error(f"{args.script}: a batch script starts with #!")
    return args


def new_job(script):
    """The next job id, its copy of the script made in the queue (exclusively, as sbatch runs in parallel)."""
    job = len(list(queue().glob("*.sh"))) + 1
    while True:
        try:
            with open(queue() / f"{job}.sh", "x", encoding="utf-8") as copy:
                copy.write(script.read_text(encoding="utf-8"))
            return str(job)
        except FileExistsError:
            job += 1


def sbatch(argv):
    args = submission(argv)
    job = new_job(args.script)
    (queue() / f"{job}.json").write_text(json.dumps({"argv": argv, **vars(args), "script": str(args.script)}))
    with open(args.output, "w", encoding="utf-8") as output:
        subprocess.Popen([sys.executable, __file__, "--run", job], stdin=subprocess.DEVNULL, stdout=output,
                         stderr=subprocess.STDOUT, start_new_session=True)
    print(job if args.parsable else f"Submitted batch job {job}")


def run(job):
    script = queue() / f"{job}.sh"
    script.chmod(0o755)
    state = "COMPLETED" if subprocess.run([script]).returncode == 0 else "FAILED"
    (queue() / f"{job}.state.new").write_text(state)
    (queue() / f"{job}.state.new").rename(queue() / f"{job}.state")


def sacct(argv):
    parser = argparse.ArgumentParser(prog="sacct", allow_abbrev=False)
    parser.add_argument("-j", required=True)
    parser.add_argument("-o", required=True, choices=["State"])
    for flag in ("-X", "-n", "-P"):
        parser.add_argument(flag, action="store_true", required=True)
    job = parser.parse_args(argv).j
    if (queue() / f"{job}.sh").is_file():
        state = queue() / f"{job}.state"
        print(state.read_text() if state.is_file() else "RUNNING")


def main():
    if sys.argv[1:2] == ["--run"]:
        run(sys.argv[2])
    elif Path(sys.argv[0]).name == "sbatch":
        sbatch(sys.argv[1:])
    else:
        sacct(sys.argv[1:])


if __name__ == "__main__":
    main()
