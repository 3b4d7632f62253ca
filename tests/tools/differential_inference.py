#!/usr/bin/env python3
"""Differential test of the haplotype inference against a reference build of the program.

Runs many random inference cases through two binaries and compares their reports (standard
output), standard error and exit status byte for byte. The cases draw 2 to 20 loci, a cohort
of founder mosaics (so that the loci are in LD), missing alleles and whole missing genotypes,
either genotype layout, EM starts, restarts with a fixed seed, reject_missing, the diplotype
listing and outliers.

  differential_inference.py --reference /work/base-many/build/haplotrait \
      --candidate build/haplotrait --cases 2000 --seed 1 [--keep FOLDER]

A differing case is written to FOLDER (default ./differential_failures) with its inputs and
both outputs; the script exits with status 1 when any case differs.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile


def cohort(rng, loci, subjects, missing, layout):
    founders = [[rng.random() < 0.4 for _ in range(loci)] for _ in range(rng.randint(2, 6))]
    alleles = [rng.choice([("A", "G"), ("C", "T"), ("1", "2")]) for _ in range(loci)]
    lines = []
    for i in range(subjects):
        pair = []
        for _ in range(2):
            k = rng.randrange(len(founders))
            h = []
            for j in range(loci):
                if rng.random() < 0.1:
                    k = rng.randrange(len(founders))
                h.append(founders[k][j] ^ (rng.random() < 0.03))
            pair.append(h)
        status = rng.choice(["0", "1", "1", "0", "x"])
        cells = []
        for j in range(loci):
            a = alleles[j][pair[0][j]]
            b = alleles[j][pair[1][j]]
            if rng.random() < missing:
                a = None
            if rng.random() < missing:
                b = None
            if rng.random() < missing / 2:
                a = b = None
            if layout == "original":
                cells.append("%s/%s" % (a or "*", b or "*"))
            else:
                cells.append("%s %s" % (a or "0", b or "0"))
        if layout == "original":
            lines.append("S%d %s %s" % (i, status, " ".join(cells)))
        else:
            lines.append("S%d f%d 0 0 1 %s %s" % (i, i, status, " ".join(cells)))
    return "\n".join(lines) + "\n"


def options(rng, layout, loci):
    text = ["haplotype"]
    if layout == "prefile":
        text.append("genotype_format = prefile")
    start = rng.choice(["", "", "uniform", "equilibrium", "random"])
    if start:
        text.append("initialize = " + start)
    if rng.random() < 0.3:
        text.append("maximum_LRC_search = %d%s" % (rng.randint(1, 4), ",1" if rng.random() < 0.3 else ""))
    if rng.random() < 0.3:
        text.append("reject_missing = %d" % rng.randint(1, 3))
    if rng.random() < 0.25:
        text.append("diplotype_output")
    if rng.random() < 0.15:
        text.append("outlier")
    if rng.random() < 0.2:
        text.append("EM_iteration_criteria = %g" % rng.choice([1e-3, 1e-7, 0.0]))
    if rng.random() < 0.15:
        text.append("extra_message")
    if rng.random() < 0.2:
        chosen = sorted(rng.sample(range(1, loci + 1), rng.randint(2, loci)))
        text.append("select_loci = " + ",".join(map(str, chosen)))
    return "\n".join(text) + "\n"


def run(binary, folder, seed):
    result = subprocess.run([binary, "-s", str(seed), "-f", "options.txt", "-g", "genotype.txt"],
                            cwd=folder, capture_output=True, timeout=600)
    return result.returncode, result.stdout, result.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reference", required=True)
    parser.add_argument("--candidate", required=True)
    parser.add_argument("--cases", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", default="differential_failures")
    args = parser.parse_args()
    reference = os.path.abspath(args.reference)
    candidate = os.path.abspath(args.candidate)
    rng = random.Random(args.seed)
    failures = 0
    work = tempfile.mkdtemp(prefix="differential_")
    try:
        for case in range(args.cases):
            # Mostly few loci, now and then up to 20 (whose problems take longer).
            loci = rng.choice([2, 3, 4, 5, 6, 7, 8, 9, 10, 12]) if rng.random() < 0.85 else rng.randint(13, 20)
            subjects = rng.randint(1, 60) if loci > 12 else rng.randint(1, 250)
            missing = rng.choice([0.0, 0.0, 0.01, 0.05, 0.15] if loci <= 12 else [0.0, 0.01, 0.03])
            layout = rng.choice(["original", "prefile"])
            with open(os.path.join(work, "genotype.txt"), "w") as f:
                f.write(cohort(rng, loci, subjects, missing, layout))
            with open(os.path.join(work, "options.txt"), "w") as f:
                f.write(options(rng, layout, loci))
            seed = rng.randint(1, 2**31 - 1)
            expected = run(reference, work, seed)
            got = run(candidate, work, seed)
            if expected != got:
                failures += 1
                folder = os.path.join(args.keep, "case%05d" % case)
                os.makedirs(folder, exist_ok=True)
                for name in ("genotype.txt", "options.txt"):
                    shutil.copy(os.path.join(work, name), folder)
                for tag, (status, out, err) in (("reference", expected), ("candidate", got)):
                    with open(os.path.join(folder, tag + ".out"), "wb") as f:
                        f.write(out)
                    with open(os.path.join(folder, tag + ".err"), "wb") as f:
                        f.write(err + b"\nstatus %d\n" % status)
                with open(os.path.join(folder, "seed"), "w") as f:
                    f.write("%d\n" % seed)
                print("case %d differs (%d loci, %d subjects, %s): %s" % (case, loci, subjects, layout, folder))
            if (case + 1) % 100 == 0:
                print("%d cases, %d differing" % (case + 1, failures), flush=True)
    finally:
        shutil.rmtree(work)
    print("%d cases, %d differing" % (args.cases, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
