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
