#!/usr/bin/env bash
# Writes the end-to-end cases on real data: six common SNPs of the 1000 Genomes chromosome 20
# panel shipped with shapeit4 (Debian package shapeit4-example), all 203 samples, as
# tests/data/readers/shapeit4_head.vcf.gz holds them (made by make_reader_fixtures.sh). Run once by
# hand (bcftools, plink1.9 and R with haplo.stats are needed here, not by the test suite):
#   bash tests/tools/make_real_data_fixtures.sh
#
# The expected reports come from the independent references (em_reference.py for the LD and
# haplotype report, association_reference.py for the case-control one) run on a text-layout copy
# of the calls that bcftools query prints, with the table of loci written here from the same
# query. Two peer tools check them: the allele counts against plink1.9 --freq, and the haplotype
# frequencies against haplo.stats' haplo.em; their outputs are kept beside the expected reports.
set -euo pipefail
cd "$(dirname "$0")/../.."
vcf=tests/data/readers/shapeit4_head.vcf.gz
ld=tests/data/vcf_1000g_ld_haplotypes
cc=tests/data/vcf_1000g_casecontrol
mkdir -p "$ld" "$cc"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bcftools query -H -f '%CHROM\t%POS\t%ID\t%REF\t%ALT[\t%GT]\n' "$vcf" > "$work/query.txt"

# The text layout (calls unphased, alleles in the order written), the table of loci (allele 0 the
# more frequent allele, ties to the one met first) and a case-control status drawn with a fixed
# seed: the chance of being a case rises with the copies of rs7261002's A allele.
python3 - "$work/query.txt" "$work" "$cc/phenotype.txt" <<'PY'
import random
import sys

query, work, phenotype = sys.argv[1:4]
lines = open(query).read().splitlines()
samples = [w.split("]", 1)[1].split(":")[0] for w in lines[0].split("\t")[5:]]
sites = [line.split("\t") for line in lines[1:]]
rows = {s: [] for s in samples}
table = []
dosage = {}
for k, site in enumerate(sites):
    chrom, pos, vid, ref, alt = site[:5]
    alleles = [ref, alt]
    count = {ref: 0, alt: 0}
    first = []
    for s, gt in zip(samples, site[5:]):
        a, b = gt.replace("|", "/").split("/")
        names = [alleles[int(a)], alleles[int(b)]]
        rows[s].append("/".join(names))
        for n in names:
            count[n] += 1
            if n not in first:
                first.append(n)
        if vid == "rs7261002":
            dosage[s] = names.count("A")
    major = sorted(first, key=lambda n: (-count[n], first.index(n)))
    table.append("%7d  %-10s %11d  %-20s  %-8s  %s\n" % (k + 1, chrom, int(pos), vid, major[0], major[1]))
with open(work + "/genotype.txt", "w") as f:
    f.write("# subject status " + " ".join(s[2] for s in sites) + "\n")
    for s in samples:
        f.write(" ".join([s, "x"] + rows[s]) + "\n")
with open(work + "/loci.txt", "w") as f:
    f.write("\nLoci of the genotype file\n")
    f.write("  locus  chromosome    position  ID                    allele 0  allele 1\n")
    f.write("".join(table))
rng = random.Random(20261217)
with open(phenotype, "w") as f:
    f.write("# 1000 Genomes sample, simulated case (1) or control (0)\n")
    for i, s in enumerate(samples):
        if i % 25 == 24:
            continue  # a few samples without a status
        f.write("%s %d\n" % (s, 1 if rng.random() < 0.3 + 0.25 * dosage[s] else 0))
PY

# The table of loci goes right after the genotype summary, before the first analysis.
insert_loci() {  # report, loci table
  python3 - "$1" "$2" <<'PY'
import sys
report, loci = open(sys.argv[1]).read(), open(sys.argv[2]).read()
at = report.index("\n=== ")
sys.stdout.write(report[:at] + loci + report[at:])
PY
}

printf 'pairwiseLD\nhaplotype\n' > "$ld/options.txt"
echo "-f options.txt -g ../readers/shapeit4_head.vcf.gz" > "$ld/args"
python3 tests/tools/em_reference.py -f "$ld/options.txt" -g "$work/genotype.txt" > "$work/ld.out"
insert_loci "$work/ld.out" "$work/loci.txt" > "$ld/expected.out"

printf 'haplotype\ntarget_haplotype=*-*-*-A-G-*\nmode_of_inheritance=dominant,recessive\nphenotype_format = with_ID\n' \
  > "$cc/options.txt"
echo "-f options.txt -g ../readers/shapeit4_head.vcf.gz -p phenotype.txt" > "$cc/args"
python3 tests/tools/association_reference.py -f "$cc/options.txt" -g "$work/genotype.txt" -p "$cc/phenotype.txt" \
  > "$work/cc.out"
insert_loci "$work/cc.out" "$work/loci.txt" > "$cc/expected.out"

# Peer tools. plink1.9 --freq: minor allele (A1) and its frequency over the 406 chromosomes.
plink1.9 --vcf "$vcf" --double-id --freq --out "$work/freq" >/dev/null
cp "$work/freq.frq" "$ld/plink_freq.frq"
# haplo.em over the six SNPs (unphased genotypes, as the program reads them).
cat > "$ld/haplo_em.R" <<'R'
# Haplotype frequencies of the six SNPs by haplo.stats' EM, as a check of the expected report:
#   Rscript haplo_em.R genotype.txt > haplo_em.txt
# genotype.txt is the text layout of the calls (name, status, then a/b per SNP).
suppressPackageStartupMessages(library(haplo.stats))
args <- commandArgs(trailingOnly = TRUE)
g <- read.table(args[1], header = FALSE, comment.char = "#", colClasses = "character")
calls <- g[, -(1:2)]
geno <- do.call(cbind, lapply(calls, function(x) do.call(rbind, strsplit(x, "/"))))
set.seed(20261217)
fit <- haplo.em(geno, locus.label = paste0("snp", seq_len(ncol(calls))),
                control = haplo.em.control(min.posterior = 1e-9, n.try = 20))
h <- fit$haplotype
freq <- data.frame(haplotype = apply(h, 1, paste, collapse = "-"), frequency = fit$hap.prob)
freq <- freq[order(-freq$frequency), ]
write.table(format(freq, digits = 6), sep = "\t", quote = FALSE, row.names = FALSE)
cat(sprintf("lnlike\t%.6f\n", fit$lnlike))
R
Rscript "$ld/haplo_em.R" "$work/genotype.txt" > "$ld/haplo_em.txt"
cp "$work/genotype.txt" "$ld/text_layout_copy.txt"

# The checks: every allele count of the report is plink's, every haplotype frequency of at least
# 0.001 is haplo.em's to 0.0005.
python3 - "$ld" <<'PY'
import re
import sys

case = sys.argv[1]
report = open(case + "/expected.out").read()
freq = [l.split() for l in open(case + "/plink_freq.frq").read().splitlines()[1:]]
alleles = re.findall(r"^ +(\d+) +(\S+) +(\d+) +([\d.]+) +(\S+) +(\d+) +([\d.]+) +\* +\d+ +(\d+)$", report, re.M)
assert len(alleles) == len(freq) == 6, (alleles, freq)
for (locus, major, c0, f0, minor, c1, f1, total), (chrom, snp, a1, a2, maf, nchrobs) in zip(alleles, freq):
    assert int(total) == int(nchrobs), (snp, total, nchrobs)
    assert minor == a1 and major == a2, (snp, minor, a1)
    assert abs(float(f1) - float(maf)) < 5e-5, (snp, f1, maf)
em = {}
for line in open(case + "/haplo_em.txt").read().splitlines()[1:]:
    words = line.split("\t")
    if words[0] != "lnlike":
        em[words[0]] = float(words[1])
table = report.split("Estimated haplotype frequency")[1]
rows = re.findall(r"^ +\d+ +([\d.]+) +[\d.]+ +-?[\d.]+ +[\d.]+ +(\S+)$", table, re.M)
checked = 0
for value, names in rows:
    key = "-".join(names)  # one-letter allele names
    assert key in em, (key, em)
    assert abs(em[key] - float(value)) < 5e-4, (key, em[key], value)
    checked += 1
assert checked >= 3, rows
# haplo.em's natural-log likelihood is the report's final log10 likelihood times ln 10.
import math
lnlike = float(open(case + "/haplo_em.txt").read().split("lnlike\t")[1])
final = float(re.search(r"Final log10 Likelihood += (\S+)", report).group(1))
assert abs(lnlike / math.log(10) - final) < 1e-4  # the report prints 7 digits, (lnlike, final)
print("plink --freq and haplo.em agree with the expected report (%d haplotypes)" % checked)
PY

# The dominant model's table, counted from the calls: rs7261002 A and rs7269644 G always travel
# together (r^2 = 1 in the LD report), so the carriers of the target are the carriers of A.
python3 - "$work/genotype.txt" "$cc/phenotype.txt" "$cc/expected.out" <<'PY'
import re
import sys

status = {}
for line in open(sys.argv[2]):
    words = line.split("#")[0].split()
    if len(words) == 2:
        status[words[0]] = int(words[1])
table = [[0, 0], [0, 0]]
for line in open(sys.argv[1]):
    words = line.split("#")[0].split()
    if words and words[0] in status:
        table["A" in words[2 + 3].split("/")][status[words[0]]] += 1
report = open(sys.argv[3]).read().split("===== Dominant model")[1].split("=====")[0]
rows = re.findall(r"with (?:no )?target haplotype +([\d.]+) +([\d.]+)", report)
assert [[float(x) for x in r] for r in rows] == table, (rows, table)
print("dominant table", table, "matches the calls")
PY
