#!/usr/bin/env bash
# Times the pairwise LD table of haplotrait against PLINK 1.9's --r2 dprime (one thread, every
# pair of SNPs) on the cohorts of the LD benchmarks, written as PLINK filesets. Processor seconds
# (user + system) of whole runs, each reading the same .bed.
#   bench/plink_ld_compare.sh [BENCH_PROGRAM] [HAPLOTRAIT] [PLINK]
set -eu
bench=${1:-build-bench/bench/haplotrait_inference_bench}
program=${2:-build/haplotrait}
plink=${3:-plink1.9}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$bench" --write-plink "$folder"
echo pairwiseLD >"$folder/options.txt"
for cohort in ld1000 ld3000 ld20k; do
  /usr/bin/time -f "$cohort haplotrait cpu %U+%S s, peak %M KiB" \
    "$program" -f "$folder/options.txt" -g "$folder/$cohort.bed" >/dev/null
  /usr/bin/time -f "$cohort plink1.9   cpu %U+%S s, peak %M KiB" \
    "$plink" --bfile "$folder/$cohort" --r2 dprime --ld-window 999999 --ld-window-kb 999999 \
    --ld-window-r2 0 --threads 1 --allow-no-sex --out "$folder/$cohort" >/dev/null
done
