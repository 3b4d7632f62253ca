#!/usr/bin/env python3
"""Tells Snakemake how a Slurm job stands: prints `running`, `success` or `failed` for the job
ID given (the --parsable output of sbatch), as Snakemake's cluster-status protocol asks.

Asks sacct first (it knows finished jobs), then squeue (for a job sacct does not list yet); a
job that neither knows is still running, since Slurm may take a moment to list a new job.
"""
import subprocess
import sys

RUNNING = {"PENDING", "CONFIGURING", "COMPLETING", "RUNNING", "SUSPENDED", "REQUEUED", "RESIZING",
           "PREEMPTED", "STAGE_OUT", "SIGNALING", "REQUEUE_HOLD", "REQUEUE_FED", "REQUEUED"}


def state_of(job):
    try:
        listing = subprocess.run(["sacct", "-j", job, "--format=State", "--noheader", "--parsable2",
                                  "-X"], capture_output=True, text=True, timeout=60)
        words = listing.stdout.split()
        if listing.returncode == 0 and words:
            return words[0].split()[0]
    except (OSError, subprocess.TimeoutExpired):
        pass
    try:
        listing = subprocess.run(["squeue", "-h", "-j", job, "-o", "%T"], capture_output=True,
                                 text=True, timeout=60)
        words = listing.stdout.split()
        if listing.returncode == 0 and words:
            return words[0]
    except (OSError, subprocess.TimeoutExpired):
        pass
    return "UNKNOWN"


def verdict(state):
    if state == "COMPLETED":
        return "success"
    if state in RUNNING or state == "UNKNOWN":
        return "running"
    return "failed"  # FAILED, CANCELLED, TIMEOUT, OUT_OF_MEMORY, NODE_FAIL, BOOT_FAIL, DEADLINE


def main():
    job = sys.argv[1].split(";")[0].strip()
    print(verdict(state_of(job)))


if __name__ == "__main__":
    main()
