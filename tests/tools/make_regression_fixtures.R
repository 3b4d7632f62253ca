# Reference results of the haplotype regression, computed once with R and kept as text under
# tests/data/regression/ so that the test suite needs no R:
#   Rscript tests/tools/make_regression_fixtures.R [output folder]
# Needs r-cran-haplo.stats, r-cran-numderiv and bcftools with the shapeit4-example package (the
# 1000 Genomes region). Every random draw is seeded.
#
# Per data set NAME:
#   NAME.data.txt      "# alleles" line (code 0 / code 1 name per locus, code 0 the major allele),
#                      then "ID trait g1 .. gL" with genotypes 0/0, 0/1, 1/1 or */* (missing)
#   NAME.cov.txt       covariate file (ID + columns, factors as words), when the model has covariates
#   NAME.expected.txt  the settings of the fit and the reference:
#                        link, coding, frequency_min, keep_rare, target, source
#                        term NAME BETA SE   (SE "NA" when the reference gives none)
#                        loglik, loglik_null, lrt STAT DF, frequency HAPLOTYPE P (joint fit),
#                        frequency_se HAPLOTYPE SE (haplo.glm cases, frequencies above 0.01 but the base)
#
# source haplo.glm: haplo.glm at tight convergence (its EM to |d lnlike| < 1e-12, haplo.em to
# tol 1e-12; haplo.min.info 1e-6 so that Louis' information keeps nearly every haplotype,
# eps.svd at machine precision so that no direction is cut). The null log-likelihood is
# haplo.em's genotype likelihood (computed from its pairs) plus logLik(glm(trait ~ covariates)).
# The target-group modes dominant and recessive of one haplotype are haplo.glm's
# haplo.effect = "dominant"/"recessive" with the target the only haplotype above haplo.freq.min
# besides the base and keep.rare.haplo = FALSE, so that every other haplotype joins the base.
#
# source optim: modes haplo.glm does not have (genotype, over_dominant, a target group of several
# haplotypes). The observed-data log-likelihood is written out directly from haplo.em's pairs and
# maximised by optim (BFGS) then Newton steps with numDeriv; for the logistic link the standard
# errors come from numDeriv's Hessian over the coefficients and the frequencies of haplotypes
# above 1e-3 (others held at their estimates).

suppressPackageStartupMessages({
  library(haplo.stats)
  library(numDeriv)
})
args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args) >= 1) args[1] else "tests/data/regression"
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

em_control <- haplo.em.control(tol = 1e-12, min.posterior = 1e-9, max.iter = 100000, n.try = 5, iseed = 1)

# --- data sets --------------------------------------------------------------------------------

# Haplotypes (rows of 0/1 alleles, 1 = allele "b") with frequencies; subjects draw two.
simulate_haplotypes <- function(n, founders, freq, mutation) {
  L <- ncol(founders)
  draw <- function() {
    h <- founders[sample(nrow(founders), n, replace = TRUE, prob = freq), , drop = FALSE]
    flip <- matrix(runif(n * L) < mutation, n, L)
    h[flip] <- 1 - h[flip]
    h
  }
  list(h1 = draw(), h2 = draw())
}

hap_text <- function(h, alleles) {
  apply(h, 1, function(r) paste0(sapply(seq_along(r), function(k) alleles[[k]][r[k] + 1]), collapse = ""))
}

set.seed(20261216)
sim_alleles <- list(c("A", "G"), c("C", "T"), c("G", "A"), c("T", "C"), c("A", "C"))
sim_founders <- rbind(c(0, 0, 0, 0, 0), c(1, 1, 0, 1, 0), c(0, 1, 1, 0, 1), c(1, 0, 0, 1, 1), c(0, 0, 1, 1, 0))

make_sim <- function(n, L, quantitative, covariates, missing_rate) {
  hs <- simulate_haplotypes(n, sim_founders[, 1:L, drop = FALSE], c(0.4, 0.25, 0.15, 0.12, 0.08), 0.01)
  target <- function(h) as.numeric(h[, 1] == 1 & h[, 2] == 1)  # founder 2 carries 1,1 at loci 1,2
  copies <- target(hs$h1) + target(hs$h2)
  age <- round(rnorm(n, 50, 10), 1)
  sex <- sample(c("F", "M"), n, replace = TRUE)
  site <- sample(c("east", "north", "west"), n, replace = TRUE, prob = c(0.5, 0.3, 0.2))
  eta <- if (covariates) 0.03 * (age - 50) + 0.4 * (sex == "M") + c(east = 0, north = -0.3, west = 0.5)[site] else 0
  if (quantitative) {
    y <- round(10 + 0.8 * copies + eta + rnorm(n), 4)
  } else {
    y <- as.numeric(runif(n) < plogis(-0.8 + 0.7 * copies + eta))
  }
  g <- hs$h1 + hs$h2
  miss <- matrix(runif(n * L) < missing_rate, n, L)
  list(h1 = hs$h1, h2 = hs$h2, miss = miss, y = y, alleles = sim_alleles[1:L],
       cov = if (covariates) data.frame(age = age, sex = sex, site = site, stringsAsFactors = TRUE) else NULL)
}

# 1000 Genomes, chromosome 20 (shapeit4-example reference panel, 300 samples), eight SNPs.
g1k_positions <- c(1007630, 1008495, 1009232, 1010326, 1011268, 1012798, 1013632, 1015398)
read_g1k <- function() {
  vcf <- "/usr/share/doc/shapeit4/examples/test/reference.vcf.gz"
  region <- paste0("20:", min(g1k_positions), "-", max(g1k_positions))
  lines <- system2("bcftools", c("query", "-r", region, "-f", "'%POS %REF %ALT[ %GT]\\n'", vcf), stdout = TRUE)
  fields <- strsplit(lines, " ")
  fields <- fields[sapply(fields, function(f) as.numeric(f[1]) %in% g1k_positions)]
  stopifnot(length(fields) == length(g1k_positions))
  alleles <- lapply(fields, function(f) c(f[2], f[3]))
  gt <- sapply(fields, function(f) f[-(1:3)])
  h1 <- apply(gt, 2, function(x) as.numeric(substr(x, 1, 1)))
  h2 <- apply(gt, 2, function(x) as.numeric(substr(x, 3, 3)))
  list(h1 = h1, h2 = h2, alleles = alleles)
}

# Code 0 must be the major allele, as the program's genotype reader leaves it.
major_first <- function(d) {
  for (k in seq_along(d$alleles)) {
    if (sum(d$h1[, k] + d$h2[, k]) > nrow(d$h1)) {
      d$h1[, k] <- 1 - d$h1[, k]
      d$h2[, k] <- 1 - d$h2[, k]
      d$alleles[[k]] <- rev(d$alleles[[k]])
    }
  }
  d
}

# --- writing ----------------------------------------------------------------------------------

write_data <- function(name, d) {
  n <- nrow(d$h1)
  L <- ncol(d$h1)
  ids <- sprintf("P%04d", 1:n)
  tok <- matrix(paste0(pmin(d$h1, d$h2), "/", pmax(d$h1, d$h2)), n, L)
  if (!is.null(d$miss)) tok[d$miss] <- "*/*"
  con <- file(file.path(out_dir, paste0(name, ".data.txt")), "w")
  writeLines(paste("# alleles", paste(sapply(d$alleles, paste, collapse = "/"), collapse = " ")), con)
  writeLines(paste(ids, format(d$y, scientific = FALSE, trim = TRUE), apply(tok, 1, paste, collapse = " ")), con)
  close(con)
  if (!is.null(d$cov)) {
    cv <- d$cov
    out <- cbind(ID = ids, as.data.frame(lapply(cv, as.character)))
    write.table(out, file.path(out_dir, paste0(name, ".cov.txt")), quote = FALSE, row.names = FALSE, sep = " ")
  }
  ids
}

# Allele-letter genotype matrix for setupGeno (NA where missing).
geno_matrix <- function(d) {
  L <- ncol(d$h1)
  m <- NULL
  for (k in 1:L) {
    a1 <- d$alleles[[k]][d$h1[, k] + 1]
    a2 <- d$alleles[[k]][d$h2[, k] + 1]
    if (!is.null(d$miss)) {
      a1[d$miss[, k]] <- NA
      a2[d$miss[, k]] <- NA
    }
    m <- cbind(m, a1, a2)
  }
  m
}

# R coefficient names -> the program's ("sexM" -> "sex=M").
covariate_names <- function(cv) {
  nm <- c()
  for (col in names(cv)) {
    if (is.factor(cv[[col]])) nm <- c(nm, paste0(col, "=", levels(cv[[col]])[-1])) else nm <- c(nm, col)
  }
  nm
}

# Haplotype texts of haplo.em's rows, in allele letters (haplo.em itself holds allele codes).
em_texts <- function(em, geno) {
  lev <- attr(geno, "unique.alleles")
  apply(sapply(seq_along(lev), function(k) lev[[k]][as.integer(em$haplotype[, k])]), 1, paste, collapse = "")
}

# haplo.em's genotype log-likelihood, from its own pairs and frequencies.
em_loglik <- function(em) {
  prior <- ifelse(em$hap1code == em$hap2code, 1, 2) * em$hap.prob[em$hap1code] * em$hap.prob[em$hap2code]
  sum(log(tapply(prior, em$indx.subj, sum)))
}

null_glm_loglik <- function(d) {
  df <- if (is.null(d$cov)) data.frame(y = d$y) else cbind(y = d$y, d$cov)
  fam <- if (d$quantitative) gaussian() else binomial()
  as.numeric(logLik(glm(y ~ ., data = df, family = fam)))
}

write_expected <- function(name, settings, terms, loglik, loglik_null, df, freq, freq_se = NULL) {
  con <- file(file.path(out_dir, paste0(name, ".expected.txt")), "w")
  for (k in names(settings)) writeLines(paste(k, settings[[k]]), con)
  for (i in seq_len(nrow(terms))) {
    writeLines(sprintf("term %s %.10g %s", terms$name[i], terms$beta[i],
                       ifelse(is.na(terms$se[i]), "NA", sprintf("%.10g", terms$se[i]))), con)
  }
  writeLines(sprintf("loglik %.10f", loglik), con)
  writeLines(sprintf("loglik_null %.10f", loglik_null), con)
  writeLines(sprintf("lrt %.10g %d", 2 * (loglik - loglik_null), df), con)
  for (h in names(freq)) writeLines(sprintf("frequency %s %.10g", h, freq[[h]]), con)
  for (h in names(freq_se)) writeLines(sprintf("frequency_se %s %.10g", h, freq_se[[h]]), con)
  close(con)
}

# --- haplo.glm reference ----------------------------------------------------------------------

run_haplo_glm <- function(name, d, effect = "additive", freq_min = 0.01, keep_rare = TRUE, base = NULL,
                          target_text = NULL) {
  write_data(name, d)
  geno <- setupGeno(geno_matrix(d), miss.val = c(0, NA))
  df <- data.frame(geno = geno, y = d$y)
  df$geno <- geno
  if (!is.null(d$cov)) df <- cbind(df, d$cov)
  rhs <- paste(c(names(d$cov), "geno"), collapse = " + ")
  fam <- if (d$quantitative) gaussian else binomial
  control <- haplo.glm.control(haplo.effect = effect, haplo.freq.min = freq_min, keep.rare.haplo = keep_rare,
                               haplo.base = base, haplo.min.info = 1e-6, eps.svd = 1e-15,
                               glm.c = glm.control(epsilon = 1e-12, maxit = 5000), em.c = em_control)
  fit <- haplo.glm(as.formula(paste("y ~", rhs)), family = fam, data = df, na.action = "na.geno.keep",
                   control = control)
  stopifnot(fit$converge.em)
  texts <- apply(fit$haplo.unique, 1, paste, collapse = "")
  coef <- fit$coefficients
  se <- sqrt(diag(fit$var.mat))[seq_along(coef)]
  nm <- c("(Intercept)", if (!is.null(d$cov)) covariate_names(d$cov))
  hap_nm <- sub("^geno\\.", "", names(coef)[-seq_along(nm)])
  hap_nm <- sapply(hap_nm, function(h) if (h == "rare") "rare" else texts[as.integer(h)])
  if (effect != "additive") {
    stopifnot(length(hap_nm) == 1)
    hap_nm <- paste0(target_text, if (effect == "dominant") " (1 or 2 copies)" else " (2 copies)")
  }
  terms <- data.frame(name = c(nm, hap_nm), beta = coef, se = se, stringsAsFactors = FALSE)
  em <- haplo.em(geno, miss.val = c(0, NA), control = em_control)
  loglik_null <- em_loglik(em) + null_glm_loglik(d)
  freq <- setNames(fit$haplo.freq, texts)
  # Standard errors of the frequencies from the same information: var.mat continues after the
  # coefficients with the kept haplotypes but the base, in haplotype order.
  kept <- setdiff(which(fit$haplo.freq >= 1e-6), fit$haplo.base)
  freq_var <- diag(fit$var.mat)[length(coef) + seq_along(kept)]
  freq_se <- setNames(sqrt(freq_var), texts[kept])
  freq_se <- freq_se[fit$haplo.freq[kept] > 0.01]
  freq <- freq[freq > 1e-4]
  coding <- if (effect == "additive") "additive" else effect
  settings <- list(link = if (d$quantitative) "identity" else "logistic", coding = coding,
                   frequency_min = freq_min, keep_rare = as.integer(keep_rare),
                   target = if (is.null(target_text)) "-" else target_text, source = "haplo.glm")
  write_expected(name, settings, terms, fit$lnlike, loglik_null, length(hap_nm), freq, freq_se)
  invisible(fit)
}

# --- direct maximisation for the modes haplo.glm lacks ---------------------------------------

run_optim <- function(name, d, coding, target_texts) {
  write_data(name, d)
  geno <- setupGeno(geno_matrix(d), miss.val = c(0, NA))
  em <- haplo.em(geno, miss.val = c(0, NA), control = em_control)
  texts <- em_texts(em, geno)
  H <- length(texts)
  in_target <- as.numeric(texts %in% target_texts)
  stopifnot(sum(in_target) == length(target_texts))
  h1 <- em$hap1code
  h2 <- em$hap2code
  subj <- em$indx.subj
  c_copies <- in_target[h1] + in_target[h2]
  z <- switch(coding, genotype = cbind(c_copies == 1, c_copies == 2), over_dominant = cbind(c_copies == 1))
  cov_nm <- if (!is.null(d$cov)) covariate_names(d$cov) else character(0)
  xc <- if (!is.null(d$cov)) model.matrix(~ ., d$cov) else matrix(1, nrow(d$h1), 1)
  x <- cbind(xc[subj, , drop = FALSE], z * 1)
  p <- ncol(x)
  y <- d$y[subj]
  factor2 <- ifelse(h1 == h2, 1, 2)
  quantitative <- d$quantitative
  loglik_at <- function(beta, freq, sigma) {
    eta <- as.vector(x %*% beta)
    dens <- if (quantitative) dnorm(y, eta, sigma) else ifelse(y == 1, plogis(eta), plogis(-eta))
    sum(log(tapply(factor2 * freq[h1] * freq[h2] * dens, subj, sum)))
  }
  unpack <- function(theta) {
    a <- c(0, theta[(p + 1):(p + H - 1)])
    list(beta = theta[1:p], freq = exp(a) / sum(exp(a)),
         sigma = if (quantitative) exp(theta[p + H]) else 1)
  }
  f <- function(theta) { u <- unpack(theta); -loglik_at(u$beta, u$freq, u$sigma) }
  fam <- if (quantitative) gaussian() else binomial()
  start_glm <- coef(glm.fit(xc, d$y, family = fam))
  pf <- pmax(em$hap.prob, 1e-12)
  theta <- c(start_glm, rep(0, ncol(z)), log(pf[-1] / pf[1]))
  if (quantitative) theta <- c(theta, log(sd(d$y)))
  opt <- optim(theta, f, method = "BFGS", control = list(maxit = 20000, reltol = 1e-15))
  theta <- opt$par
  # Newton polish on the parameters that are not at the boundary.
  active <- c(1:p, p + which(unpack(theta)$freq[-1] > 1e-6), if (quantitative) p + H)
  for (step in 1:5) {
    g <- grad(f, theta)[active]
    hs <- hessian(f, theta)[active, active]
    theta[active] <- theta[active] - solve(hs, g)
  }
  u <- unpack(theta)
  se <- rep(NA, p)
  if (!quantitative) {
    keep_h <- setdiff(which(u$freq > 1e-3), which.max(u$freq))
    pivot <- which.max(u$freq)
    g2 <- function(par) {
      fr <- u$freq
      fr[keep_h] <- par[(p + 1):length(par)]
      fr[pivot] <- 1 - sum(fr[-pivot])
      loglik_at(par[1:p], fr, 1)
    }
    info <- -hessian(g2, c(u$beta, u$freq[keep_h]))
    se <- sqrt(diag(solve(info)))[1:p]
  }
  names_z <- switch(coding, genotype = paste0(paste(target_texts, collapse = ","), c(" (1 copy)", " (2 copies)")),
                    over_dominant = paste0(paste(target_texts, collapse = ","), " (1 copy)"))
  terms <- data.frame(name = c("(Intercept)", cov_nm, names_z), beta = u$beta, se = se, stringsAsFactors = FALSE)
  loglik <- loglik_at(u$beta, u$freq, u$sigma)
  loglik_null <- em_loglik(em) + null_glm_loglik(d)
  freq <- setNames(u$freq, texts)
  freq <- freq[freq > 1e-4]
  settings <- list(link = if (quantitative) "identity" else "logistic", coding = coding, frequency_min = 0.01,
                   keep_rare = 1, target = paste(target_texts, collapse = ","), source = "optim")
  write_expected(name, settings, terms, loglik, loglik_null, ncol(z), freq)
}

# --- the cases --------------------------------------------------------------------------------

sim_b <- make_sim(400, 4, quantitative = FALSE, covariates = FALSE, missing_rate = 0)
sim_b$quantitative <- FALSE
sim_b <- major_first(sim_b)
run_haplo_glm("sim_binary", sim_b)

sim_q <- make_sim(500, 5, quantitative = TRUE, covariates = TRUE, missing_rate = 0.01)
sim_q$quantitative <- TRUE
sim_q <- major_first(sim_q)
run_haplo_glm("sim_quantitative_cov", sim_q, freq_min = 0.02)

g1k <- major_first(read_g1k())
n_g <- nrow(g1k$h1)
set.seed(1000)
g_age <- round(rnorm(n_g, 45, 12), 1)
g_sex <- factor(sample(c("F", "M"), n_g, replace = TRUE))
g_batch <- factor(sample(c("b1", "b2", "b3"), n_g, replace = TRUE))
g_text <- hap_text(g1k$h1, g1k$alleles)
g_text2 <- hap_text(g1k$h2, g1k$alleles)
g_top <- names(sort(table(c(g_text, g_text2)), decreasing = TRUE))
risk <- g_top[2]
risk_copies <- (g_text == risk) + (g_text2 == risk)
g1k_b <- g1k
g1k_b$quantitative <- FALSE
g1k_b$cov <- data.frame(age = g_age, sex = g_sex)
g1k_b$y <- as.numeric(runif(n_g) < plogis(-0.5 + 0.6 * risk_copies + 0.02 * (g_age - 45) + 0.3 * (g_sex == "M")))
run_haplo_glm("g1k_binary_cov", g1k_b)

g1k_q <- g1k
g1k_q$quantitative <- TRUE
g1k_q$y <- round(1 + 0.5 * risk_copies + rnorm(n_g), 4)
run_haplo_glm("g1k_quantitative", g1k_q)

# Target modes of one haplotype through haplo.glm: the base is the most frequent haplotype and
# haplo.freq.min lies between the second and third frequencies.
geno_g1k <- setupGeno(geno_matrix(g1k_b), miss.val = c(0, NA))
em_g1k <- haplo.em(geno_g1k, control = em_control)
sorted <- sort(em_g1k$hap.prob, decreasing = TRUE)
g_texts <- em_texts(em_g1k, geno_g1k)
second <- g_texts[order(em_g1k$hap.prob, decreasing = TRUE)[2]]
run_haplo_glm("g1k_dominant_cov", g1k_b, effect = "dominant", freq_min = (sorted[2] + sorted[3]) / 2,
              keep_rare = FALSE, target_text = second)
g1k_q2 <- g1k_q
g1k_q2$cov <- data.frame(batch = g_batch)
g1k_q2$y <- round(g1k_q$y + 0.3 * (g_batch == "b2"), 4)
run_haplo_glm("g1k_recessive_quantitative_cov", g1k_q2, effect = "recessive",
              freq_min = (sorted[2] + sorted[3]) / 2, keep_rare = FALSE, target_text = second)

# Modes beyond haplo.glm, target groups of two haplotypes.
group <- g_texts[order(em_g1k$hap.prob, decreasing = TRUE)[c(2, 4)]]
run_optim("g1k_genotype_cov", g1k_b, "genotype", group)
run_optim("g1k_over_dominant_quantitative", g1k_q, "over_dominant", group)
cat("fixtures written to", out_dir, "\n")
