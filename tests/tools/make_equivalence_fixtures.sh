#!/usr/bin/env bash
# Writes the inputs of the reader equivalence tests (tests/app/reader_equivalence_test.cpp) into
# tests/data/reader_equivalence/: the same subjects as a text layout, a VCF, a BCF and a PLINK
# fileset. Run once by hand (bcftools and plink1.9 are needed here, not by the test suite):
#   bash tests/tools/make_equivalence_fixtures.sh
#
# The subjects are the first 83 of the bundled example at its first 6 SNPs. The example's
# half-missing genotypes become missing ones (a VCF or .bed call has no half-missing state that
# the text layout would read the same way), and no SNP has equally frequent alleles (which allele
# counts as major would then hang on the order of the calls, which a .bed does not keep).
# The VCF is written from the text by text_to_vcf.py; bcftools and plink1.9 convert it.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=tests/data/reader_equivalence
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$out" <<'PY'
import random
import sys

out = sys.argv[1]
rows = []
for line in open("examples/example_genotype.txt"):
    words = line.split("#")[0].split()
    if words:
        rows.append(words[:8])
rows = rows[:83]  # not a multiple of 4: the last .bed byte of a row is partly used
for r in rows:
    for k in range(2, 8):
        if "*" in r[k] or r[k].startswith("/") or r[k].endswith("/"):
            r[k] = "*/*"
for k in range(2, 8):
    count = {}
    for r in rows:
        for a in (r[k].split("/") if "/" in r[k] else [r[k], r[k]]):
            if a != "*":
                count[a] = count.get(a, 0) + 1
    assert len(count) == 2 and len(set(count.values())) == 2, (k, count)

# A VCF carries no phenotype, and the haplotype inference packs subjects by genotype and
# phenotype: the text layouts compared with it leave every status unknown ("x"), as does the .fam
# of genotype.bed (-9). status.txt keeps the example's statuses, for the .fam of status.bed.
def write_text(path, columns, status):
    with open(path, "w") as f:
        f.write("# subject status " + " ".join("rs%d" % (k - 1) for k in columns) + "\n")
        for r in rows:
            f.write(" ".join([r[0], r[1] if status else "x"] + [r[k] for k in columns]) + "\n")

write_text(out + "/genotype.txt", range(2, 8), False)
write_text(out + "/genotype_rs2_rs4.txt", range(3, 6), False)   # the sites of region 1:2000-4000
write_text(out + "/status.txt", range(2, 8), True)

rng = random.Random(20261217)
# Case-control status by name, in shuffled order; every 11th subject has no line (unknown) and
# every 13th a line with its name alone (unknown too).
lines = []
for i, r in enumerate(rows):
    if i % 11 == 5:
        continue
    lines.append(r[0] if i % 13 == 7 else "%s %s" % (r[0], r[1] if r[1] in ("0", "1") else "x"))
rng.shuffle(lines)
with open(out + "/phenotype.txt", "w") as f:
    f.write("# name status\n" + "\n".join(lines) + "\n")
with open(out + "/phenotype_extra_ids.txt", "w") as f:
    f.write("# name status (three names are not samples of the genotype file)\n")
    f.write("\n".join(lines[:40] + ["NOSUCH1 1", "NOSUCH2 0", "NOSUCH3"] + lines[40:]) + "\n")

# A trait for every subject but every 9th, written to a with_ID file and, for the quantitative
# .fam, as the phenotype column (-9 where missing).
trait = {}
for i, r in enumerate(rows):
    if i % 9 != 4:
        trait[r[0]] = "%.3f" % rng.gauss(10.0, 2.0)
with open(out + "/qtl.txt", "w") as f:
    f.write("".join("%s %s\n" % (name, value) for name, value in trait.items()))
with open(out + "/trait_by_name.txt", "w") as f:
    f.write("".join("%s %s\n" % (r[0], trait.get(r[0], "-9")) for r in rows))
# PLINK's codes for the status column of the text layout: 1 affected -> 2, 0 -> 1, else -9.
with open(out + "/status_by_name.txt", "w") as f:
    f.write("".join("%s %s\n" % (r[0], {"1": "2", "0": "1"}.get(r[1], "-9")) for r in rows))
PY

cd "$out"
python3 ../../tools/text_to_vcf.py genotype.txt > genotype.vcf
bcftools view --no-version -Ob -o genotype.bcf genotype.vcf
# REF as allele 2 and ALT as allele 1, the sample ID as the IID.
plink1.9 --vcf genotype.vcf --keep-allele-order --double-id --allow-no-sex --make-bed --out "$work/plain" >/dev/null
cp "$work/plain.bed" genotype.bed
cp "$work/plain.bim" genotype.bim
cp "$work/plain.fam" genotype.fam
cp "$work/plain.bed" status.bed
cp "$work/plain.bim" status.bim
awk 'NR==FNR{code[$1]=$2; next} {$6=code[$2]; print}' status_by_name.txt "$work/plain.fam" > status.fam
cp "$work/plain.bed" quantitative.bed
cp "$work/plain.bim" quantitative.bim
awk 'NR==FNR{value[$1]=$2; next} {$6=value[$2]; print}' trait_by_name.txt "$work/plain.fam" > quantitative.fam
rm status_by_name.txt trait_by_name.txt
# What plink itself makes of the two phenotype columns, kept beside them.
plink1.9 --bfile status --allow-no-sex --keep-allele-order --freq --out "$work/binary" >/dev/null
grep -E 'phenotype values loaded|Phenotype data is|cases and' "$work/binary.log" > plink_binary_fam.log
plink1.9 --bfile quantitative --allow-no-sex --keep-allele-order --freq --out "$work/quant" >/dev/null
grep -E 'phenotype values loaded|Phenotype data is|cases and' "$work/quant.log" > plink_quantitative_fam.log
ls -l
