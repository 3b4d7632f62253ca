#!/usr/bin/env python3
"""Differential run of two builds of haplotrait on random small association problems.

Every case writes a random genotype file (original or prefile layout, missing alleles and
genotypes, sometimes a monomorphic locus), a binary or quantitative trait file (no_ID or
with_ID, some subjects without a value) and an option file that turns on a random mix of the
association analyses: a target haplotype or haplotype sets, one to four modes of inheritance,
sliding windows, restarts, permutations, confidence limits, outliers, diplotypes, normal scores,
random starts, the missing-data rule. Both programs run it with the same seed (-s) and their
standard output, standard error and exit status must agree byte for byte.

    differential_trait.py --base /path/to/old/haplotrait --new build/haplotrait --cases 2000 --seed 1

A case whose outputs differ is kept in --keep (default /tmp/differential_trait) with both outputs;
the script ends with status 1 when any case differed. It is a tool for checking a change to the
numerical code that must leave every report as it was; the test suite does not run it.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ALLELES = [("A", "G"), ("C", "T"), ("G", "T"), ("A", "C"), ("1", "2")]
MODES = ["dominant", "recessive", "genotype", "over_dominant"]


def founders(rng, loci, count):
    return [[rng.randrange(2) for _ in range(loci)] for _ in range(count)]


def make_case(rng, folder):
    """Writes the files of one case into folder; returns the argument list of the run."""
    loci = rng.randint(2, 7)
    subjects = rng.randint(12, 70)
    pool = founders(rng, loci, rng.randint(2, 6))
    weights = [rng.random() + 0.1 for _ in pool]
    if rng.random() < 0.15:
        for h in pool:  # a locus nobody varies at
            h[0] = 0
    names = [ALLELES[rng.randrange(len(ALLELES))] for _ in range(loci)]
    missing = rng.choice([0.0, 0.0, 0.03, 0.1])
    half_missing = rng.choice([0.0, 0.02])
    prefile = rng.random() < 0.25
    quantitative = rng.random() < 0.5
    both = not quantitative and rng.random() < 0.15
    with_id = rng.random() < 0.3

    # Subjects: two haplotypes from the founders, now and then a recombinant or a mutation.
    genotypes, effect = [], []
    target_founder = rng.randrange(len(pool))
    for _ in range(subjects):
        pair = []
        carried = 0
        for _ in range(2):
            a = rng.choices(range(len(pool)), weights)[0]
            h = list(pool[a])
            if rng.random() < 0.1:
                b = rng.choices(range(len(pool)), weights)[0]
                cut = rng.randrange(loci)
                h = h[:cut] + pool[b][cut:]
            if rng.random() < 0.05:
                j = rng.randrange(loci)
                h[j] = 1 - h[j]
            carried += a == target_founder
            pair.append(h)
        effect.append(carried)
        genotypes.append(pair)

    lines = []
    for s, (h1, h2) in enumerate(genotypes):
        cells = []
        for j in range(loci):
            x, y = names[j][h1[j]], names[j][h2[j]]
            r = rng.random()
            if r < missing:
                x = y = None
            elif r < missing + half_missing:
                y = None
            if prefile:
                cells.append("%s %s" % (x or "0", y or "0"))
            else:
                cells.append("%s/%s" % (x or "*", y or "*") if (x or y) else "*/*")
        status = rng.choice(["0", "1", "1", "0", "x"])
        name = "S%03d" % (s + 1)
        if prefile:
            lines.append("%s f%d 0 0 %d %s %s" % (name, s, 1 + s % 2, status, " ".join(cells)))
        else:
            lines.append("%s %s %s" % (name, status, " ".join(cells)))
    with open(os.path.join(folder, "genotype.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")

    # The trait: affected more often, or a larger value, with the target founder.
    values = []
    for s in range(subjects):
        if rng.random() < 0.08:
            values.append(None)
        elif quantitative:
            values.append("%.4f" % (rng.gauss(10.0 + 0.8 * effect[s], 1.0)))
        else:
            p = 0.3 + 0.25 * effect[s]
            values.append("1" if rng.random() < p else "0")
    trait_lines = []
    order = list(range(subjects))
    if with_id:
        rng.shuffle(order)
    for s in order:
        v = values[s]
        if with_id:
            if v is not None:
                trait_lines.append("S%03d %s" % (s + 1, v))
        else:
            trait_lines.append(v if v is not None else "")
    with open(os.path.join(folder, "trait.txt"), "w") as f:
        f.write("\n".join(trait_lines) + "\n")

    # Options.
    options = []
    if prefile:
        options.append("genotype_format = prefile")
    options.append("phenotype_format = %s" % ("with_ID" if with_id else "no_ID"))
    if quantitative:
        options.append("QTL")
    modes = rng.sample(MODES, rng.randint(1, 3)) if rng.random() < 0.8 else list(MODES)
    options.append("mode_of_inheritance=" + ",".join(modes))
    analysis = rng.choice(["target", "target", "sets", "window", "htsnp"])
    if analysis == "target":
        fields = []
        for j in range(loci):
            fields.append("*" if rng.random() < 0.5 else names[j][pool[target_founder][j]])
        if all(x == "*" for x in fields):
            j = rng.randrange(loci)
            fields[j] = names[j][pool[target_founder][j]]
        options.append("target_haplotype=" + "-".join(fields))
        if rng.random() < 0.2:
            options.append("bootstrap = %d" % rng.randint(2, 5))
        if rng.random() < 0.3:
            options.append("diplotype_output")
    elif analysis == "sets":
        options.append("haplotype")
        options.append("test_of_haplotype_set" + (" = %.2f" % rng.choice([0.02, 0.05, 0.1]) if rng.random() < 0.6 else ""))
        if rng.random() < 0.3:
            options.append("extra_message")
    elif analysis == "htsnp":
        options.append("haplotype")
        options.append("select_htSNP = " + ",".join(str(j + 1) for j in sorted(rng.sample(range(loci), rng.randint(1, loci)))))
    else:
        options.append("window = %d" % rng.randint(1, min(loci, 4)))
    if analysis != "window" and rng.random() < 0.3:
        options.append("permutation = %d" % rng.randint(3, 12))
    if rng.random() < 0.25:
        options.append("maximum_LRC_search = %d" % rng.randint(1, 3))
    if rng.random() < 0.25:
        options.append("confidence_interval" + (" = 0.9" if rng.random() < 0.5 else ""))
    if rng.random() < 0.2:
        options.append("outlier")
    if quantitative and rng.random() < 0.2:
        options.append("convert_Normal_distribution")
    if rng.random() < 0.15:
        options.append("initialize = " + rng.choice(["random", "equilibrium"]))
    if rng.random() < 0.15:
        options.append("reject_missing = %d" % rng.randint(1, 3))
    if rng.random() < 0.1:
        options.append("EM_iteration_criteria = %g" % rng.choice([1e-3, 1e-7, 1e-9]))
    rng.shuffle(options)
    with open(os.path.join(folder, "options.txt"), "w") as f:
        f.write("\n".join(options) + "\n")

    args = ["-f", "options.txt", "-g", "genotype.txt", "-s", str(rng.randint(1, 4294967295))]
    if both:
        args += ["-p", "trait.txt", "-Q", "trait.txt"]
    elif quantitative:
        args += ["-Q", "trait.txt"]
    else:
        args += ["-p", "trait.txt"]
    return args


def run(binary, folder, args, timeout):
    try:
        done = subprocess.run([binary] + args, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)
        return done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired:
        return "timeout", b"", b""


def one_case(number, seed, base, new, keep, timeout):
    rng = random.Random("%d:%d" % (seed, number))
    folder = tempfile.mkdtemp(prefix="differential_trait_")
    try:
        args = make_case(rng, folder)
        a = run(base, folder, args, timeout)
        b = run(new, folder, args, timeout)
        if a[0] == "timeout" or b[0] == "timeout":
            return number, "timeout", a[0] == 0
        if a == b:
            return number, "same", a[0] == 0
        target = os.path.join(keep, "case%06d" % number)
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(folder, target)
        with open(os.path.join(target, "args"), "w") as f:
            f.write(" ".join(args) + "\n")
        for tag, result in (("base", a), ("new", b)):
            with open(os.path.join(target, tag + ".out"), "wb") as f:
                f.write(result[1])
            with open(os.path.join(target, tag + ".err"), "wb") as f:
                f.write(result[2] + b"\nstatus %s\n" % str(result[0]).encode())
        return number, "differ", a[0] == 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--base", required=True, help="the program whose reports are the reference")
    parser.add_argument("--new", required=True, help="the program under test")
    parser.add_argument("--cases", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--first", type=int, default=0, help="number of the first case")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("--keep", default="/tmp/differential_trait")
    options = parser.parse_args()
    options.base = os.path.abspath(options.base)
    options.new = os.path.abspath(options.new)
    os.makedirs(options.keep, exist_ok=True)
    counts = {"same": 0, "differ": 0, "timeout": 0}
    completed = 0
    numbers = range(options.first, options.first + options.cases)
    with ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for number, verdict, ok in pool.map(
                lambda n: one_case(n, options.seed, options.base, options.new, options.keep, options.timeout),
                numbers):
            counts[verdict] += 1
            completed += ok
            if verdict != "same":
                print("case %d: %s (kept in %s)" % (number, verdict, options.keep), flush=True)
    print("%d cases: %d same, %d differ, %d timed out; %d of them ran to the end (status 0)" %
          (options.cases, counts["same"], counts["differ"], counts["timeout"], completed))
    return 0 if counts["differ"] == 0 and counts["timeout"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
