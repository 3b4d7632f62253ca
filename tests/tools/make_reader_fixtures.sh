#!/usr/bin/env bash
# Writes the fixtures of the VCF, BCF and PLINK reader tests into tests/data/readers/. Run once by
# hand (bcftools, bgzip, tabix and plink1.9 are needed here, not by the test suite):
#   bash tests/tools/make_reader_fixtures.sh
#
# The subjects are the first 40 of the bundled example (examples/example_genotype.txt), its 8 SNPs
# put on chromosomes 20 and 22, plus sites that exercise the reader's choices: a multi-allelic
# site, a symbolic <DEL>, a "*" allele (all skipped), two indels and a site without ALT (kept).
# A few calls are written phased, and the example's half-missing call (EX0029 "G/*") stays one.
# The expected values come from bcftools query and plink1.9 --recode A, not from the readers.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=tests/data/readers
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$out/example.vcf" "$work/pheno.txt" <<'EOF'
import random
import sys

vcf_path, pheno_path = sys.argv[1], sys.argv[2]
rows = []
for line in open("examples/example_genotype.txt"):
    words = line.split("#")[0].split()
    if words:
        rows.append(words)
rows = rows[:40]
names = [r[0] for r in rows]
rng = random.Random(20261216)

def text_site(column):
    """The example's SNP as REF/ALT (first allele met = REF) and GT strings."""
    alleles = []
    for r in rows:
        for a in r[column].split("/"):
            if a != "*" and a not in alleles:
                alleles.append(a)
    calls = []
    for i, r in enumerate(rows):
        parts = r[column].split("/")
        if len(parts) == 1:
            parts = parts * 2
        idx = ["." if a in ("*", "") else str(alleles.index(a)) for a in parts]
        # Every seventh subject's complete call is written phased.
        sep = "|" if i % 7 == 3 and "." not in idx else "/"
        calls.append(sep.join(idx))
    return alleles[0], alleles[1], calls

def random_site(alt_count, missing=0.05):
    calls = []
    for _ in rows:
        if rng.random() < missing:
            calls.append("./.")
        else:
            calls.append("%d/%d" % (rng.randint(0, alt_count), rng.randint(0, alt_count)))
    return calls

sites = []  # (chrom, pos, id, ref, alt, calls)
def snp(chrom, pos, column):
    ref, alt, calls = text_site(column)
    sites.append((chrom, pos, "rs%d" % (column - 1), ref, alt, calls))

snp("20", 1000, 2)
snp("20", 2000, 3)
sites.append(("20", 2500, "rs_multi", "A", "C,G", random_site(2)))
snp("20", 3000, 4)
sites.append(("20", 3500, "indel1", "AT", "A", random_site(1)))
snp("20", 4000, 5)
sites.append(("20", 4500, ".", "C", "<DEL>", random_site(1)))
snp("20", 5000, 6)
snp("22", 1000, 7)
sites.append(("22", 1500, "mono", "G", ".", ["0/0" if rng.random() > 0.1 else "./." for _ in rows]))
snp("22", 2000, 8)
sites.append(("22", 2500, "star", "T", "*", random_site(1)))
snp("22", 3000, 9)
sites.append(("22", 3500, "ins1", "C", "CTTG", random_site(1)))

with open(vcf_path, "w") as f:
    f.write("##fileformat=VCFv4.2\n")
    f.write("##contig=<ID=20,length=64444167>\n##contig=<ID=22,length=50818468>\n")
    f.write('##ALT=<ID=DEL,Description="Deletion">\n')
    f.write('##INFO=<ID=SVTYPE,Number=1,Type=String,Description="Type of structural variant">\n')
    f.write('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n')
    f.write("#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" + "\t".join(names) + "\n")
    for chrom, pos, vid, ref, alt, calls in sites:
        info = "SVTYPE=DEL" if alt == "<DEL>" else "."
        f.write("\t".join([chrom, str(pos), vid, ref, alt, ".", "PASS", info, "GT"] + calls) + "\n")

# PLINK phenotype codes from the example's status column: 1 affected -> 2, 0 -> 1, else -9.
with open(pheno_path, "w") as f:
    for r in rows:
        code = {"1": "2", "0": "1"}.get(r[1], "-9")
        f.write("%s %s %s\n" % (r[0], r[0], code))
EOF

cd "$out"
bgzip -f -k example.vcf
tabix -f -p vcf example.vcf.gz
bcftools view --no-version -Ob -o example.bcf example.vcf
bcftools index -f example.bcf
# The less usual packings htslib also reads: uncompressed BCF (BGZF blocks stored without
# compression), and plain gzip (not BGZF) VCF.
bcftools view --no-version -Ou -o example_uncompressed.bcf example.vcf
gzip -n -c example.vcf > example_gzip.vcf.gz

# Sites the readers keep: biallelic or without ALT, no symbolic or "*" allele.
keep='N_ALT<=1 && ALT!="*" && ALT!~"^<"'
bcftools query -l example.vcf > expected_samples.txt
bcftools query -i "$keep" -f '%CHROM\t%POS\t%ID\t%REF\t%ALT[\t%GT]\n' example.vcf > expected_sites_gt.txt
bcftools query -e "$keep" -f '%ID\t%CHROM:%POS\n' example.vcf > expected_skipped.txt
# Region 20:2000-4000 through the index (bcftools -r needs one); the readers must agree by scanning.
bcftools query -r 20:2000-4000 -i "$keep" -f '%CHROM\t%POS\t%ID\t%REF\t%ALT[\t%GT]\n' example.vcf.gz \
  > expected_region_gt.txt

# PLINK fileset of the kept sites, REF as allele 2 and ALT as allele 1.
bcftools view --no-version -i "$keep" -Ov -o "$work/kept.vcf" example.vcf
plink1.9 --vcf "$work/kept.vcf" --keep-allele-order --double-id --vcf-half-call missing \
  --pheno "$work/pheno.txt" --allow-no-sex --make-bed --out example >/dev/null
rm -f example.log example.nosex
plink1.9 --bfile example --keep-allele-order --recode A --out "$work/recode" >/dev/null
# plink writes NA for a missing dosage; the file is kept as plink wrote it.
cp "$work/recode.raw" expected_recode.raw

# Real data: six common SNPs (ALT count at least 40) of the 1000 Genomes chromosome 20 panel
# shipped with shapeit4 (Debian package shapeit4-example), all 203 samples.
real=/usr/share/doc/shapeit4/examples/test/unphased.vcf.gz
bcftools view --no-version -v snps -m2 -M2 -i 'AC>=40' "$real" | awk '/^#/ || ++n <= 6' | bgzip -c > shapeit4_head.vcf.gz
bcftools query -f '%CHROM\t%POS\t%ID\t%REF\t%ALT[\t%GT]\n' shapeit4_head.vcf.gz > shapeit4_head_gt.txt
bcftools query -l shapeit4_head.vcf.gz > shapeit4_head_samples.txt

# A text layout compressed: recognised as compressed, refused.
head -n 5 ../../../examples/example_genotype.txt | gzip -n > text_layout.txt.gz

# Damaged and malformed inputs.
size=$(stat -c %s example.vcf.gz)
head -c $((size / 2)) example.vcf.gz > truncated_mid.vcf.gz           # cut inside a BGZF block
head -c $((size - 28)) example.vcf.gz > truncated_eof.vcf.gz          # end-of-file block removed
size=$(stat -c %s example.bcf)
head -c $((size / 2)) example.bcf > truncated_mid.bcf
head -c $((size - 28)) example.bcf > truncated_eof.bcf

# Damaged inside, end-of-file block intact: bytes in the middle of a compressed block changed.
# bcftools writes the VCF header in a block of its own, so the first record's block is hit; the
# BCF here is one block, so its header is.
corrupt() {  # file, block number (from 0)
  python3 - "$1" "$2" <<'PY'
import struct, sys
path, target = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, "rb").read())
offset, block = 0, 0
while offset < len(data):
    size = struct.unpack("<H", data[offset + 16:offset + 18])[0] + 1
    if block == target:
        middle = offset + size // 2
        for i in range(middle, middle + 8):
            data[i] ^= 0x5a
        break
    offset, block = offset + size, block + 1
open(path, "wb").write(data)
PY
}
bcftools view --no-version -Oz -o corrupt_record.vcf.gz example.vcf
corrupt corrupt_record.vcf.gz 1
cp example.bcf corrupt_header.bcf
corrupt corrupt_header.bcf 0
bcftools view --no-version -Oz -o corrupt_header.vcf.gz example.vcf
corrupt corrupt_header.vcf.gz 0

for bad in bad_magic wrong_size individual_major malformed_bim malformed_fam bad_position; do
  cp example.bed "$bad.bed"; cp example.bim "$bad.bim"; cp example.fam "$bad.fam"
done
printf '\x6c\x1c' | dd of=bad_magic.bed bs=1 seek=0 conv=notrunc status=none
printf '\x00' | dd of=individual_major.bed bs=1 seek=2 conv=notrunc status=none
head -c -1 example.bed > wrong_size.bed
awk 'NR==3{$6=""} {print}' OFS='\t' example.bim | sed 's/\t$//' > malformed_bim.bim
awk 'NR==4{$7="extra"} {print}' OFS=' ' example.fam > malformed_fam.fam
awk 'NR==2{$4="12kb"} {print}' OFS='\t' example.bim > bad_position.bim

# Small hand-written VCFs, one fault each.
header='##fileformat=VCFv4.2
##contig=<ID=20>
##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">
##FORMAT=<ID=DP,Number=1,Type=Integer,Description="Depth">'
tab=$'\t'
{
  echo "$header"
  echo "#CHROM${tab}POS${tab}ID${tab}REF${tab}ALT${tab}QUAL${tab}FILTER${tab}INFO${tab}FORMAT${tab}S1${tab}S2"
  echo "20${tab}100${tab}rsA${tab}A${tab}G${tab}.${tab}PASS${tab}.${tab}GT${tab}0/1${tab}1/1"
  echo "20${tab}200${tab}rsB${tab}C${tab}T${tab}.${tab}PASS${tab}.${tab}DP${tab}12${tab}9"
} > no_gt.vcf
{
  echo "$header"
  echo "#CHROM${tab}POS${tab}ID${tab}REF${tab}ALT${tab}QUAL${tab}FILTER${tab}INFO${tab}FORMAT${tab}S1${tab}S2"
  echo "20${tab}100${tab}rsA${tab}A${tab}G${tab}.${tab}PASS${tab}.${tab}GT${tab}0/1${tab}1/1"
  echo "20${tab}200${tab}rsB${tab}C${tab}T${tab}.${tab}PASS${tab}.${tab}GT${tab}0/1${tab}1"
} > haploid.vcf
{
  echo "$header"
  echo "#CHROM${tab}POS${tab}ID${tab}REF${tab}ALT${tab}QUAL${tab}FILTER${tab}INFO${tab}FORMAT${tab}S1${tab}S2${tab}S1"
  echo "20${tab}100${tab}rsA${tab}A${tab}G${tab}.${tab}PASS${tab}.${tab}GT${tab}0/1${tab}1/1${tab}0/0"
} > duplicate_samples.vcf
ls -l
