#!/usr/bin/env python3
"""Writes the bundled example (example_genotype.txt) as a PLINK 1 binary fileset on two
chromosomes, for the genome scan of workflow/ (`make scan-demo`): rs1-rs4 on chromosome 1 and
rs5-rs8 on chromosome 2, 2 kb apart. The .fam carries the status column of the text file
(1 affected -> 2, 0 unaffected -> 1, anything else -> -9). A genotype with one allele missing
(`A/`) becomes a missing genotype, since a .bed cannot hold half a call; so the genotype summary
of the fileset differs from the text file's for the few subjects that have one.

usage: make_scan_example.py [OUT_PREFIX]   (default scan/example, run from examples/)
"""
import os
import sys


def read_text_layout(path):
    rows = []
    for line in open(path):
        line = line.split("#", 1)[0].strip()
        if line:
            rows.append(line.split())
    return rows


def write_plink(prefix, rows, chrom_of, position_of):
    loci = len(rows[0]) - 2
    bim, bed = [], bytearray([0x6C, 0x1B, 0x01])  # SNP-major
    for k in range(loci):
        calls = []
        for row in rows:
            text = row[2 + k]
            a, b = text.split("/", 1) if "/" in text else (text, text)
            calls.append((a if a not in ("", "*") else None, b if b not in ("", "*") else None))
        alleles = []
        for call in calls:
            for x in call:
                if x is not None and x not in alleles:
                    alleles.append(x)
        allele1 = alleles[1] if len(alleles) > 1 else "0"  # column 5
        allele2 = alleles[0] if alleles else "0"            # column 6
        bim.append(f"{chrom_of(k)}\trs{k + 1}\t0\t{position_of(k)}\t{allele1}\t{allele2}\n")
        codes = []
        for a, b in calls:
            if a is None or b is None:
                codes.append(0b01)  # missing
                continue
            ones = (a == allele1) + (b == allele1)
            codes.append({2: 0b00, 1: 0b10, 0: 0b11}[ones])
        for start in range(0, len(codes), 4):
            byte = 0
            for shift, code in enumerate(codes[start:start + 4]):
                byte |= code << (2 * shift)
            bed.append(byte)
    with open(prefix + ".bim", "w") as handle:
        handle.writelines(bim)
    with open(prefix + ".bed", "wb") as handle:
        handle.write(bytes(bed))
    status = {"1": "2", "0": "1"}
    with open(prefix + ".fam", "w") as handle:
        for row in rows:
            handle.write(f"{row[0]}\t{row[0]}\t0\t0\t0\t{status.get(row[1], '-9')}\n")


def main():
    prefix = sys.argv[1] if len(sys.argv) > 1 else os.path.join("scan", "example")
    here = os.path.dirname(os.path.abspath(__file__))
    rows = read_text_layout(os.path.join(here, "example_genotype.txt"))
    os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
    write_plink(prefix, rows, lambda k: 1 if k < 4 else 2, lambda k: 10000 + 2000 * (k % 4))


if __name__ == "__main__":
    main()
