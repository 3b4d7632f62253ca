#!/usr/bin/env python3
"""Differential run of the pairwise LD table between two builds of haplotrait.

Makes random genotype files (both layouts; 1 to 3000 subjects; missing genotypes and single
missing alleles at varied rates; monomorphic loci, rare alleles, loci typed with one allele
only, loci in strong LD and loci without), runs both programs with pairwiseLD and its keyword
variants (convergence criteria down to 0 and up to no step at all, the three starts, locus
selection, SNP rejection, extra output) and compares their reports byte for byte, together
with the standard error, the exit status and, for runs with -o, the LD table file. The candidate
runs on 1, 2 or 3 threads (-t) at random, the reference on one; a few cases have 90 to 160 loci
of few subjects, more pairs than one block of the threaded table holds.

    differential_ld.py --reference OLD_PROGRAM --candidate NEW_PROGRAM [--cases 2000] [--seed 1]

Prints one line per difference (the inputs are kept under --keep, default
/tmp/differential_ld_failures) and a closing count; exits 1 when any case differed.
"""
import argparse
import os
import re
import random
import shutil
import subprocess
import sys
import tempfile

ROW = re.compile(rb"^ +\d+ +\d+ +\S+ +\S+ +\S+ +\S+ +\S+ +\S+ +\S+$", re.M)
ALLELE_NAMES = [("A", "G"), ("C", "T"), ("1", "2"), ("AC", "A"), ("G", "T")]


def subject_count(rng):
    roll = rng.random()
    if roll < 0.05:
        return rng.randint(1, 3)
    if roll < 0.55:
        return rng.randint(4, 60)
    if roll < 0.9:
        return rng.randint(61, 600)
    return rng.randint(601, 3000)


def simulate(rng, subjects, loci):
    """Genotypes as lists of (allele index or None, allele index or None) per subject and locus,
    and the allele names of each locus."""
    founders = [[1 if rng.random() < rng.choice([0.5, 0.3, 0.1]) else 0 for _ in range(loci)]
                for _ in range(rng.randint(1, 6))]
    recombination = rng.choice([0.0, 0.02, 0.2, 0.5])
    mutation = rng.choice([0.0, 0.01, 0.05])
    missing = rng.choice([0.0, 0.0, 0.01, 0.05, 0.3])
    half_missing = rng.choice([0.0, 0.0, 0.01, 0.1])
    kinds = []
    for _ in range(loci):
        roll = rng.random()
        kinds.append("monomorphic" if roll < 0.08 else "rare" if roll < 0.2 else
                     "untyped" if roll < 0.23 else "mostly_missing" if roll < 0.26 else "normal")
    rare_frequency = [rng.choice([0.0005, 0.002, 0.01, 0.03]) for _ in range(loci)]
    genotypes = []
    for _ in range(subjects):
        haplotypes = []
        for _copy in range(2):
            founder = rng.randrange(len(founders))
            h = []
            for j in range(loci):
                if j > 0 and rng.random() < recombination:
                    founder = rng.randrange(len(founders))
                a = founders[founder][j] ^ (1 if rng.random() < mutation else 0)
                if kinds[j] == "monomorphic":
                    a = 0
                elif kinds[j] == "rare":
                    a = 1 if rng.random() < rare_frequency[j] else 0
                h.append(a)
            haplotypes.append(h)
        row = []
        for j in range(loci):
            a, b = haplotypes[0][j], haplotypes[1][j]
            rate = 0.9 if kinds[j] == "mostly_missing" else missing
            if kinds[j] == "untyped" or rng.random() < rate:
                a = b = None
            else:
                if rng.random() < half_missing:
                    a = None
                if rng.random() < half_missing:
                    b = None
            row.append((a, b))
        genotypes.append(row)
    names = [rng.choice(ALLELE_NAMES) if rng.random() < 0.5 else tuple(reversed(rng.choice(ALLELE_NAMES)))
             for _ in range(loci)]
    return genotypes, names


def phenotype_text(rng):
    return rng.choice(["0", "1", "1", "0", "x", "2", "-9"])


def write_original(path, rng, genotypes, names):
    with open(path, "w") as out:
        out.write("# differential run\n")
        for i, row in enumerate(genotypes):
            fields = ["D%04d" % (i + 1), phenotype_text(rng)]
            for j, (a, b) in enumerate(row):
                name = names[j]
                x = "*" if a is None else name[a]
                y = "*" if b is None else name[b]
                if x == y and rng.random() < 0.3:
                    fields.append(x)  # "a" alone means a/a, "*" alone a missing genotype
                else:
                    fields.append(x + "/" + y)
            out.write(" ".join(fields) + "\n")


def write_prefile(path, rng, genotypes, names):
    with open(path, "w") as out:
        for i, row in enumerate(genotypes):
            fields = ["D%04d" % (i + 1), "F", "0", "0", "1", phenotype_text(rng)]
            for j, (a, b) in enumerate(row):
                name = names[j]
                fields.append(rng.choice(["0", "*"]) if a is None else name[a])
                fields.append(rng.choice(["0", "*"]) if b is None else name[b])
            out.write("\t".join(fields) + "\n")


def options_text(rng, loci, layout, small):
    lines = ["pairwiseLD"]
    if layout == "prefile":
        lines.append("genotype_format = prefile")
    roll = rng.random()
    if roll < 0.15:
        lines.append("EM_iteration_criteria = %s" % rng.choice(["0", "1e-15", "1e-12", "1e-9", "1e-7"]))
    elif roll < 0.3:
        lines.append("EM_iteration_criteria = %s" % rng.choice(["1e-3", "0.01", "0.5", "1", "99", "1e300"]))
    start = rng.random()
    if start < 0.2:
        lines.append("initialize = equilibrium")
    elif start < 0.35:
        lines.append("initialize = random")
    if rng.random() < 0.15 and loci > 2:
        chosen = sorted(rng.sample(range(1, loci + 1), rng.randint(2, loci)))
        lines.append("select_loci = " + ",".join(map(str, chosen)))
    if rng.random() < 0.1:
        lines.append("SNP_rejection = %s" % rng.choice(["0.01", "0.05", "0.2"]))
    if rng.random() < 0.05:
        lines.append("reject_missing = %d" % rng.randint(1, 3))
    if small and rng.random() < 0.15:
        lines.append("extra_message")
    return "\n".join(lines) + "\n"


def run(program, folder, args):
    result = subprocess.run([program] + args, cwd=folder, capture_output=True, timeout=600)
    return result.returncode, result.stdout, result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--candidate", required=True)
    parser.add_argument("--cases", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", default="/tmp/differential_ld_failures")
    arguments = parser.parse_args()
    reference = os.path.abspath(arguments.reference)
    candidate = os.path.abspath(arguments.candidate)
    rng = random.Random(arguments.seed)
    differences = 0
    pairs = 0
    for case in range(arguments.cases):
        subjects = subject_count(rng)
        loci = rng.randint(2, 12 if subjects <= 600 else 6)
        if rng.random() < 0.06:
            subjects = rng.randint(4, 40)
            loci = rng.randint(90, 160)
        genotypes, names = simulate(rng, subjects, loci)
        layout = "prefile" if rng.random() < 0.3 else "original"
        folder = tempfile.mkdtemp(prefix="differential_ld_")
        if layout == "prefile":
            write_prefile(os.path.join(folder, "genotype.txt"), rng, genotypes, names)
        else:
            write_original(os.path.join(folder, "genotype.txt"), rng, genotypes, names)
        with open(os.path.join(folder, "options.txt"), "w") as out:
            out.write(options_text(rng, loci, layout, subjects * loci <= 2000))
        # -q: the progress lines on standard error depend on the time a run takes.
        args = ["-q", "-f", "options.txt", "-g", "genotype.txt", "-s", str(rng.randint(1, 4294967295))]
        if rng.random() < 0.05:
            args.append("-v")
        tables = rng.random() < 0.1
        threads = ["-t", str(rng.choice([1, 2, 3]))]
        outputs = []
        for name, program in (("reference", reference), ("candidate", candidate)):
            extra = (["-o", name] if tables else []) + (threads if name == "candidate" else [])
            status, stdout, stderr = run(program, folder, args + extra)
            ld_table = b""
            if tables and os.path.exists(os.path.join(folder, name + ".ld.tsv")):
                with open(os.path.join(folder, name + ".ld.tsv"), "rb") as table:
                    ld_table = table.read()
            outputs.append((status, stdout, stderr.replace(name.encode(), b"PREFIX"), ld_table))
        pairs += len(ROW.findall(outputs[0][1]))
        if outputs[0] != outputs[1]:
            differences += 1
            kept = os.path.join(arguments.keep, "case%05d" % case)
            shutil.rmtree(kept, ignore_errors=True)
            shutil.copytree(folder, kept)
            what = [label for label, x, y in zip(("status", "report", "stderr", "LD table"), outputs[0], outputs[1])
                    if x != y]
            print("case %d (%d subjects, %d loci, %s): %s differ; inputs in %s" %
                  (case, subjects, loci, layout, ", ".join(what), kept))
        shutil.rmtree(folder)
    print("%d cases (%d LD table rows), %d with differences" % (arguments.cases, pairs, differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
