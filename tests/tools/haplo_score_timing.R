# Times haplo.score (R package haplo.stats) with 1,000 simulations of a quantitative trait on a
# cohort written by the resampling bench, as the peer figure of its permute_q8 scenario:
#
#   mkdir -p /tmp/cohort8
#   HAPLOTRAIT_BENCH_COHORT=/tmp/cohort8 build-bench/bench/haplotrait_resampling_bench permute_q8
#   Rscript tests/tools/haplo_score_timing.R /tmp/cohort8
#
# genotype.txt holds "name status a/b a/b ..." (missing allele "*"), qtl.txt one value a line.
# Prints the processor seconds (user + system) of the haplo.score call, of the modelling call alone,
# and the figure for 1,000 simulations.
suppressPackageStartupMessages(library(haplo.stats))
folder <- commandArgs(trailingOnly = TRUE)[1]
lines <- strsplit(readLines(file.path(folder, "genotype.txt")), "[ \t]+")
calls <- t(sapply(lines, function(x) x[-(1:2)]))
alleles <- do.call(cbind, lapply(seq_len(ncol(calls)), function(j) {
  parts <- do.call(rbind, strsplit(calls[, j], "/", fixed = TRUE))
  parts[parts == "*"] <- NA
  parts
}))
y <- scan(file.path(folder, "qtl.txt"), quiet = TRUE)
set.seed(20261216)
# The modelling call alone, then with simulations. haplo.score goes on simulating while fewer than
# min.sim of the simulated maxima are valid, so it may run more than max.sim simulations; the
# figure to compare with N shuffles is the modelling call plus N times the time per simulation.
alone <- system.time(haplo.score(y, alleles, trait.type = "gaussian", simulate = FALSE))
control <- score.sim.control(min.sim = 1000, max.sim = 1000)
time <- system.time(result <- haplo.score(y, alleles, trait.type = "gaussian", simulate = TRUE,
                                          sim.control = control))
processor <- function(t) t[["user.self"]] + t[["sys.self"]]
per_simulation <- (processor(time) - processor(alone)) / result$n.val.global
cat(sprintf("haplo.score, %d subjects x %d SNPs, %d simulations: %.2f s processor (%.2f s wall); global p %.4g, simulated %.4g\n",
            nrow(alleles), ncol(alleles) / 2, result$n.val.global, processor(time),
            time[["elapsed"]], result$score.global.p, result$score.global.p.sim))
cat(sprintf("modelling call alone %.2f s; %.2f ms per simulation; 1,000 simulations: %.2f s\n",
            processor(alone), 1000 * per_simulation, processor(alone) + 1000 * per_simulation))
