#!/usr/bin/env python3
"""Genotype files of cohorts whose haplotypes descend from a few founder haplotypes.

Each haplotype copies a founder, switching to another founder now and then between loci
(recombination) and flipping an allele now and then (mutation), so the loci are in linkage
disequilibrium as in real data and a few haplotypes are common. Alleles are missing at random.
The output is the program's "original" genotype layout (name, status, one a/b column per SNP).

  simulate_founders.py --loci 32 --subjects 5000 --seed 7 [--founders 8] [--switch 0.02]
                       [--mutation 0.005] [--missing 0.0] > genotype.txt
"""
import argparse
import random


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--loci", type=int, required=True)
    parser.add_argument("--subjects", type=int, required=True)
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--founders", type=int, default=8)
    parser.add_argument("--switch", type=float, default=0.02)
    parser.add_argument("--mutation", type=float, default=0.005)
    parser.add_argument("--missing", type=float, default=0.0)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    founders = [[1 if rng.random() < 0.35 else 0 for _ in range(args.loci)] for _ in range(args.founders)]
    # Founders of unequal weight, so some haplotypes are common and some rare.
    weights = [rng.random() ** 2 + 0.02 for _ in range(args.founders)]

    def haplotype():
        k = rng.choices(range(args.founders), weights)[0]
        alleles = []
        for j in range(args.loci):
            if j > 0 and rng.random() < args.switch:
                k = rng.choices(range(args.founders), weights)[0]
            a = founders[k][j]
            if rng.random() < args.mutation:
                a ^= 1
            alleles.append(a)
        return alleles

    names = "AG"
    print("# subject status " + " ".join("rs%d" % (j + 1) for j in range(args.loci)))
    for i in range(args.subjects):
        h1, h2 = haplotype(), haplotype()
        columns = []
        for j in range(args.loci):
            a = names[h1[j]] if rng.random() >= args.missing else "*"
            b = names[h2[j]] if rng.random() >= args.missing else "*"
            columns.append(a + "/" + b)
        print("S%05d %d %s" % (i + 1, rng.randrange(2), " ".join(columns)))


if __name__ == "__main__":
    main()
