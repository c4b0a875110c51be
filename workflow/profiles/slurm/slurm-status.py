#!/usr/bin/env python3
"""Snakemake's cluster-status command for SLURM: given a job id, prints running, success or failed
as sacct gives the job's state."""
import subprocess
import sys

FAILED = {"BOOT_FAIL", "CANCELLED", "DEADLINE", "FAILED", "NODE_FAIL", "OUT_OF_MEMORY", "PREEMPTED", "REVOKED",
          "SPECIAL_EXIT", "TIMEOUT"}


def state(job):
    """The job's state word ("CANCELLED by 1234" gives CANCELLED); "" while sacct does not know it yet."""
    command = ["sacct", "-j", job, "-X", "-n", "-P", "-o", "State"]  # the job alone, no header, its state
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        # A busy accounting daemon fails now and then: asked again at the next check.
        print(f"slurm-status: {' '.join(command)} failed: {result.stderr.strip()}", file=sys.stderr)
        return ""
    words = result.stdout.split()
    return words[0] if words else ""


def main():
    found = state(sys.argv[1])
    print("success" if found == "COMPLETED" else "failed" if found in FAILED else "running")


if __name__ == "__main__":
    main()
