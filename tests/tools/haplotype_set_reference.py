#!/usr/bin/env python3
"""Independent reference for the SNP anchored haplotype sets (group table of find_set_of_haplotype_set).

Writes random cases with their expected group tables to the file named on the command line
(default: tests/data/haplotype_set_reference/cases.txt). Pure Python 3, no third-party modules.

Groups are built in four passes over the U common haplotypes (codes over L loci, first locus in the
highest bit) and the H htSNPs (positions among the loci, ascending):
  1. each common haplotype alone (pattern = its code, mask = all loci);
  2. every full pattern of alleles at the htSNPs, v = 0 .. 2^H - 1 with htSNP j taking bit j of v;
     refused only when a stored group has the same pattern and mask;
  3. each htSNP with allele 1, then allele 0;
  4. every partial pattern, a base-3 number (htSNP j = digit j: 0 allele 0, 1 allele 1, 2 free)
     from 2 up to 3^H - 2.
In passes 1, 3 and 4 a candidate is refused when a stored group has the same members. A candidate
without members is never offered.

File format, one case after another:
  case <U> <L> <H>
  haplotypes <code> ... (U codes)
  htsnp <position> ... (H positions)
  groups <count>
  <pattern> <mask> <members>   (one line per group, in table order)
"""
import random
import sys


def members_of(codes, pattern, mask):
    members = 0
    for i, code in enumerate(codes):
        if code & mask == pattern:
            members |= 1 << i
    return members


def groups_of(codes, loci, htsnp):
    bit = [1 << (loci - 1 - p) for p in htsnp]
    htsnp_mask = 0
    for b in bit:
        htsnp_mask |= b
    all_loci = (1 << loci) - 1
    table = []

    def by_members(pattern, mask):
        members = members_of(codes, pattern, mask)
        if members and all(g[2] != members for g in table):
            table.append((pattern, mask, members))

    def by_pattern(pattern, mask):
        members = members_of(codes, pattern, mask)
        if members and all((g[0], g[1]) != (pattern, mask) for g in table):
            table.append((pattern, mask, members))

    for code in codes:
        by_members(code, all_loci)
    h = len(htsnp)
    for v in range(2 ** h):
        pattern = sum(bit[j] for j in range(h) if (v >> j) & 1)
        by_pattern(pattern, htsnp_mask)
    for j in range(h):
        by_members(bit[j], bit[j])
        by_members(0, bit[j])
    for v in range(2, 3 ** h - 1):
        pattern, mask, rest = 0, htsnp_mask, v
        for j in range(h):
            digit = rest % 3
            rest //= 3
            if digit == 1:
                pattern |= bit[j]
            elif digit == 2:
                mask &= ~bit[j]
        by_members(pattern, mask)
    return table


def random_case(rng, common, loci, htsnp_count):
    codes = rng.sample(range(2 ** loci), common)
    htsnp = sorted(rng.sample(range(loci), htsnp_count))
    return codes, htsnp


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "tests/data/haplotype_set_reference/cases.txt"
    rng = random.Random(8311)
    shapes = [(1, 1, 0), (1, 3, 1), (2, 2, 2), (3, 3, 0), (4, 3, 3), (5, 4, 2), (6, 5, 3), (7, 6, 4),
              (8, 8, 5), (10, 7, 4), (12, 9, 6), (16, 10, 5), (20, 12, 7), (32, 32, 4),
              # enough distinct groups to make the table grow past its first 1024 entries
              (32, 9, 9)]
    with open(path, "w") as out:
        for common, loci, htsnp_count in shapes:
            codes, htsnp = random_case(rng, common, loci, htsnp_count)
            table = groups_of(codes, loci, htsnp)
            out.write(f"case {common} {loci} {htsnp_count}\n")
            out.write("haplotypes " + " ".join(str(c) for c in codes) + "\n")
            out.write("htsnp " + " ".join(str(p) for p in htsnp) + "\n")
            out.write(f"groups {len(table)}\n")
            for pattern, mask, members in table:
                out.write(f"{pattern} {mask} {members}\n")


if __name__ == "__main__":
    main()
