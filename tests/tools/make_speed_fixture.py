#!/usr/bin/env python3
"""Writes the genotype file of the end-to-end case speed_shortened_lists (fixed seed).

Ten SNPs in strong LD: every chromosome is one of three founder haplotypes, with a rare switch
of founder between neighbouring SNPs and a rare allele flip, so that most subjects are
heterozygous at many SNPs and most of the possible haplotypes have no support. A tight EM
criterion then lets their frequencies fall to zero, which is when the EM shortens its pair lists.
About 3% of the alleles are missing one by one; the phenotype column holds 1, 0 and unknowns.

    python3 tests/tools/make_speed_fixture.py > tests/data/speed_shortened_lists/genotype.txt
"""

import random

LOCI = 10
SUBJECTS = 120


def main():
    rng = random.Random(20240811)
    founders = [[rng.randint(0, 1) for _ in range(LOCI)] for _ in range(3)]
    names = [('A', 'G'), ('C', 'T')]
    print('# id status ' + ' '.join('rs%d' % (j + 1) for j in range(LOCI)))
    for i in range(SUBJECTS):
        chromosomes = []
        for _ in range(2):
            k = rng.randrange(3)
            chromosome = []
            for j in range(LOCI):
                if j and rng.random() < 0.03:
                    k = rng.randrange(3)
                allele = founders[k][j] ^ (1 if rng.random() < 0.01 else 0)
                chromosome.append(allele)
            chromosomes.append(chromosome)
        row = []
        for j in range(LOCI):
            pair = []
            for c in chromosomes:
                pair.append('*' if rng.random() < 0.03 else names[j % 2][c[j]])
            row.append('/'.join(pair))
        status = rng.choice(['1', '0', '0', '1', 'x'])
        print('S%03d %s %s' % (i + 1, status, ' '.join(row)))


if __name__ == '__main__':
    main()
