# Reference haplotype frequencies from haplo.stats' haplo.em for a genotype file of the program's
# "original" layout (name, status, one a/b column per SNP, no missing alleles).
#
#   Rscript tests/tools/haplo_em_reference.R tests/data/progressive_haplo_em/genotype.txt \
#       > tests/data/progressive_haplo_em/haplo_em.tsv
#
# haplo.em inserts the loci in batches and trims unlikely pairs as it goes; with many random
# starts (n.try) and a fine tolerance it finds the maximum-likelihood estimate of frequencies
# that the program's EM is compared with. Output: one line per haplotype of estimated frequency
# >= 1e-5, "haplotype<TAB>frequency", the haplotype written with the file's allele names, then
# a line "#loglik<TAB>natural-log likelihood".
suppressPackageStartupMessages(library(haplo.stats))
args <- commandArgs(trailingOnly = TRUE)
lines <- readLines(args[1])
lines <- lines[!grepl("^#", lines) & nchar(lines) > 0]
fields <- strsplit(lines, "[ \t]+")
calls <- t(sapply(fields, function(f) f[-(1:2)]))
L <- ncol(calls)
geno <- matrix("", nrow(calls), 2 * L)
for (j in 1:L) {
  pair <- do.call(rbind, strsplit(calls[, j], "/"))
  geno[, 2 * j - 1] <- pair[, 1]
  geno[, 2 * j] <- pair[, 2]
}
set.seed(20261216)
control <- haplo.em.control(n.try = 20, insert.batch.size = 4, min.posterior = 1e-9, tol = 1e-8,
                            max.iter = 20000)
fit <- haplo.em(geno, locus.label = paste0("rs", 1:L), control = control)
haplotypes <- apply(fit$haplotype, 1, paste, collapse = "")
keep <- fit$hap.prob >= 1e-5
out <- data.frame(haplotypes[keep], sprintf("%.8f", fit$hap.prob[keep]))
out <- out[order(-fit$hap.prob[keep]), ]
write.table(out, sep = "\t", quote = FALSE, row.names = FALSE, col.names = FALSE)
cat(sprintf("#loglik\t%.6f\n", fit$lnlike))
