#!/usr/bin/env python3
"""Writes a genotype file of the original text layout (name, status, one a/b genotype per locus)
as a VCF 4.2 file, independently of the program: one site per locus on chromosome 1 at positions
1000, 2000, ..., ID rs<locus>, REF the allele met first in the file, ALT the other one ("." when a
locus shows one allele only); "*" alleles become missing calls. Used to make the fixtures that show
that the same subjects read from a VCF give the report of the text layout.

usage: text_to_vcf.py genotype.txt > genotype.vcf
"""
import sys


def main(path):
    rows = []
    for line in open(path):
        line = line.split('#', 1)[0].strip()
        if line:
            rows.append(line.split())
    names = [r[0] for r in rows]
    loci = len(rows[0]) - 2
    out = ['##fileformat=VCFv4.2', '##contig=<ID=1>',
           '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
           '#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t' + '\t'.join(names)]
    for k in range(loci):
        calls = []
        for r in rows:
            text = r[2 + k]
            a, b = text.split('/', 1) if '/' in text else (text, text)
            calls.append((a or '*', b or '*'))
        alleles = []
        for a, b in calls:
            for x in (a, b):
                if x != '*' and x not in alleles:
                    alleles.append(x)
        assert len(alleles) <= 2, 'locus %d has more than two alleles' % (k + 1)
        index = {x: str(i) for i, x in enumerate(alleles)}
        gts = ['/'.join(index.get(x, '.') for x in call) if '*' not in call else './.' for call in calls]
        ref = alleles[0] if alleles else 'N'
        alt = alleles[1] if len(alleles) > 1 else '.'
        out.append('\t'.join(['1', str(1000 * (k + 1)), 'rs%d' % (k + 1), ref, alt, '.', 'PASS', '.', 'GT'] + gts))
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main(sys.argv[1])
