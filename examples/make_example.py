#!/usr/bin/env python3
"""Writes the bundled example data set (fixed seed, so the files are always the same).

A case-control sample of 400 unrelated subjects typed at 8 SNPs spanning one block of linkage
disequilibrium. Population haplotypes descend from five founder haplotypes, with occasional
recombination between founders and rare recurrent mutation, so the LD is strong but not
complete. Founder haplotype H2 (G-T-A-T-C-A-T-C, about 25% of the chromosomes) carries a
dominant risk: carriers are affected with probability 0.22, others with 0.10. Cases and
controls are drawn from the simulated population until there are 200 of each. The
quantitative trait rises by 1.2 units per copy of H2 (normal noise, sd 2).

Files (written next to this script):
  example_genotype.txt   subject, status (1 case, 0 control), one "a/b" column per SNP;
                         about 1% of the genotypes are missing ("*/*" or one allele), and
                         three poorly typed subjects miss half of their SNPs
  example_phenotype.txt  one status per line in genotype-file order (no_ID layout); a few
                         subjects whose status was withdrawn are "9" (unknown)
  example_qtl.txt        one trait value per line in genotype-file order (no_ID layout);
                         an empty line is a subject without measurement

Usage: python3 examples/make_example.py
"""
import os
import random

SEED = 20261216
SNPS = [("rs1", "A", "G"), ("rs2", "C", "T"), ("rs3", "A", "C"), ("rs4", "G", "T"),
        ("rs5", "C", "T"), ("rs6", "A", "G"), ("rs7", "A", "T"), ("rs8", "C", "G")]
# Founder haplotypes as allele indices (0 = first allele of the SNP) and their frequencies.
FOUNDERS = [
    ("H1", [0, 0, 0, 0, 0, 0, 0, 0], 0.35),
    ("H2", [1, 1, 0, 1, 0, 0, 1, 0], 0.25),
    ("H3", [0, 1, 1, 0, 1, 1, 0, 1], 0.20),
    ("H4", [1, 0, 1, 1, 0, 1, 0, 0], 0.12),
    ("H5", [0, 0, 0, 1, 1, 0, 1, 1], 0.08),
]
RISK = FOUNDERS[1][1]
RECOMBINATION = 0.02  # per interval between neighbouring SNPs
MUTATION = 0.004      # per SNP
PENETRANCE = {False: 0.10, True: 0.22}
CASES = CONTROLS = 200
MISSING_GENOTYPE = 0.008
MISSING_ONE_ALLELE = 0.002
POOR_SAMPLES = 3            # subjects whose DNA typed badly: half of their SNPs missing


def founder(rng):
    x = rng.random()
    for _, alleles, freq in FOUNDERS:
        x -= freq
        if x < 0:
            return alleles
    return FOUNDERS[-1][1]


def haplotype(rng):
    current = founder(rng)
    alleles = []
    for i in range(len(SNPS)):
        if i > 0 and rng.random() < RECOMBINATION:
            current = founder(rng)
        a = current[i]
        if rng.random() < MUTATION:
            a = 1 - a
        alleles.append(a)
    return alleles


def main():
    rng = random.Random(SEED)
    subjects = []
    cases = controls = 0
    while cases < CASES or controls < CONTROLS:
        pair = (haplotype(rng), haplotype(rng))
        copies = sum(1 for h in pair if h == RISK)
        affected = rng.random() < PENETRANCE[copies > 0]
        if affected and cases < CASES:
            cases += 1
        elif not affected and controls < CONTROLS:
            controls += 1
        else:
            continue
        trait = 25.0 + 1.2 * copies + rng.gauss(0.0, 2.0)
        subjects.append((pair, int(affected), trait))
    rng.shuffle(subjects)
    poor = set(rng.sample(range(len(subjects)), POOR_SAMPLES))

    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "example_genotype.txt"), "w") as g, \
            open(os.path.join(here, "example_phenotype.txt"), "w") as p, \
            open(os.path.join(here, "example_qtl.txt"), "w") as q:
        g.write("# haplotrait example: 400 subjects (200 cases, 200 controls), 8 SNPs\n")
        g.write("# subject status " + " ".join(name for name, _, _ in SNPS) + "\n")
        for n, (pair, status, trait) in enumerate(subjects, start=1):
            columns = ["EX%04d" % n, str(status)]
            for i, (_, a0, a1) in enumerate(SNPS):
                names = [a0, a1]
                first, second = names[pair[0][i]], names[pair[1][i]]
                x = rng.random()
                if n - 1 in poor and i % 2 == 1:
                    columns.append("*/*")
                elif x < MISSING_GENOTYPE:
                    columns.append("*/*")
                elif x < MISSING_GENOTYPE + MISSING_ONE_ALLELE:
                    columns.append(first + "/*")
                else:
                    columns.append(first + "/" + second)
            g.write(" ".join(columns) + "\n")
            p.write(("9" if rng.random() < 0.015 else str(status)) + "\n")
            q.write("" if rng.random() < 0.02 else "%.2f" % trait)
            q.write("\n")


if __name__ == "__main__":
    main()
