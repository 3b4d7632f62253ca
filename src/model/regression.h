// Haplotype regression with covariates at exact maximum likelihood, after haplo.glm
// (Lake et al. 2003, Hum Hered 55:56-65; R package haplo.stats).
//
// Model: subject i with unphased genotype g_i, trait y_i and covariates x_i carries one of the
// haplotype pairs (a, b) compatible with g_i, with prior probability p_a p_b (2 p_a p_b when
// a != b: Hardy-Weinberg proportions of the haplotype frequencies p). Given the pair,
// y_i follows a GLM with linear predictor
//     eta = b0 + x_i'beta_x + z(a, b)'beta_h,
// logistic for a binary trait (0/1), identity with normal errors N(eta, sigma^2) for a
// quantitative one. z codes the pair's haplotypes (see haplotype_coding). The observed-data
// likelihood sum over pairs of prior x density is maximised jointly in (b0, beta, sigma, p) by
// EM on the expanded data (one row per subject and compatible pair, weighted by its posterior):
// a weighted IRLS fit of the GLM, then posteriors and frequencies updated, until the
// log-likelihood and the coefficients stop moving. Standard errors come from the observed
// information of that likelihood by Louis' method, so they include the uncertainty of phase and
// of the haplotype frequencies.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct estimate_set;
struct genotype_data;

enum class regression_link {
  logistic, // binary trait coded 0/1
  identity, // quantitative trait, normal errors with one variance
};

// How the haplotypes of a pair enter the linear predictor.
enum class haplotype_coding {
  // One term per haplotype whose null frequency (frequency-only EM of the subjects used) is above
  // frequency_min (strictly, as haplo.glm compares), with its copy count 0, 1, 2, except the
  // reference (the most frequent one unless `reference` names another); the others share one
  // term "rare" (their copies added up), or join the reference when keep_rare is false: haplo.glm's
  // haplo.effect = "additive" with haplo.freq.min and keep.rare.haplo. A rare term whose
  // haplotypes have a total null frequency of at most 0.001 is left out, as haplo.glm's
  // sum.rare.min does.
  additive,
  // A target group of haplotypes (`target`) against all others, by the number c of copies of
  // the group in the pair: dominant 1{c >= 1}; recessive 1{c = 2}; genotype two terms 1{c = 1}
  // and 1{c = 2}; over_dominant 1{c = 1}.
  dominant,
  recessive,
  genotype,
  over_dominant,
};

struct regression_input {
  int haplotype_count = 0;                 // possible haplotypes, indices 0 .. H-1
  std::vector<std::string> haplotype_name; // text of each haplotype ("CT"), for the term names
  // Per distinct genotype: its compatible haplotype pairs (first, second). A pair given twice,
  // or in both orders, counts once.
  std::vector<std::vector<std::pair<int, int>>> genotype_pairs;
  // Per subject: index into genotype_pairs; -1 leaves the subject out (no usable genotype).
  std::vector<int> subject_genotype;
  // Per subject: the trait (0/1 for logistic); NaN leaves the subject out.
  std::vector<double> y;
  // Per subject: the covariate row (one value per covariate_name), or an empty row for a subject
  // without usable covariates, who is left out. With no covariate_name at all every row is empty.
  std::vector<std::vector<double>> covariate;
  std::vector<char> covariate_usable;      // per subject: 1 when its row counts; empty = all count
  std::vector<std::string> covariate_name;
  regression_link link = regression_link::logistic;
  haplotype_coding coding = haplotype_coding::additive;
  // additive coding
  double frequency_min = 0.01; // haplo.glm's haplo.freq.min default
  bool keep_rare = true;       // pooled rare term (true) or rare haplotypes in the reference
  int reference = -1;          // reference haplotype; -1 = the most frequent under the null
  // target-group codings
  std::vector<int> target;     // haplotype indices of the group
  std::string target_name;     // text of the group in the term names ("C-*-G")
};

struct regression_settings {
  double loglik_tolerance = 1e-8;      // relative change of the log-likelihood between EM steps
  double coefficient_tolerance = 1e-8; // change of every coefficient, relative to max(1, |beta|)
  int max_iterations = 20000;          // EM steps of the joint fit
  // Frequencies below this (after the fit) count as zero: their haplotypes are at the boundary
  // and carry no free parameter in the information matrix.
  double frequency_zero = 1e-9;
  // Pairs whose posterior under the frequency-only EM is below this are left out of the
  // expanded data (haplo.em's min.posterior); 0 keeps every compatible pair.
  double posterior_min = 1e-9;
};

enum class regression_status {
  ok,
  not_converged, // iteration limit reached; estimates are the last ones
  separation,    // logistic: fitted probabilities reach 0 or 1, no finite estimate
  degenerate,    // trait cannot be analysed (one value, no subject, ...): no estimates
  singular,      // information matrix not invertible: no standard errors
  bad_input,     // inconsistent input (sizes, trait codes, indices)
};

// One coefficient. statistic = beta / se; p_value two-sided, from the normal distribution for
// the logistic link (as R's glm; haplo.glm's summary uses Student's t for every family) and from
// Student's t on n - (coefficients) degrees of freedom for the identity link. se, statistic and
// p_value are NaN only under status singular, which says there are no standard errors.
struct regression_term {
  std::string name; // "(Intercept)", a covariate name, a haplotype text, "rare", "C-*-G (1 copy)"
  double beta = 0;
  double se = 0;
  double statistic = 0;
  double p_value = 1;
};

struct regression_result {
  regression_status status = regression_status::bad_input;
  std::string message; // why the status is not ok; empty when ok
  // Terms left out (no carriers, constant, collinear) and why; an iteration limit of the
  // frequency-only EM.
  std::vector<std::string> note;
  // Intercept, covariates, then haplotype terms, each term that was fitted; a term left out is
  // named in `note` instead.
  std::vector<regression_term> term;
  int haplotype_terms = 0;           // the last haplotype_terms entries of `term`
  std::vector<std::vector<double>> covariance; // of the coefficients in `term`, same order
  double loglik = 0;                 // natural log-likelihood of the joint fit (genotypes and trait)
  double loglik_null = 0;            // the same without haplotype terms: frequency EM + GLM
  double lrt = 0;                    // 2 (loglik - loglik_null), 0 when negative by rounding
  int lrt_df = 0;                    // haplotype terms fitted
  double lrt_p = 1;                  // chi-square upper tail
  std::vector<double> frequency;     // per haplotype, joint fit
  std::vector<double> frequency_null; // per haplotype, frequency-only EM of the subjects used
  std::vector<double> frequency_se;  // per haplotype, from the same information (0 at the boundary)
  int reference = -1;                // additive: the reference haplotype
  std::vector<int> rare;             // additive: haplotypes pooled as rare (or into the reference)
  int iterations = 0;                // EM steps of the joint fit
  // Identity link: the maximum-likelihood residual standard deviation, which the likelihood and
  // the posteriors use. The standard errors use the residual variance on n - p degrees of
  // freedom in Louis' information, as haplo.glm does.
  double sigma = 0;
  int subjects_used = 0;
  int subjects_left_out = 0;         // no genotype, trait or covariates
};

regression_result fit_haplotype_regression(const regression_input& input, const regression_settings& settings);

const char* regression_status_name(regression_status status);

// Glue to the program's inference problem: the haplotypes and compatible pairs of a set after
// setup_EM, combination and all_haplotype, the subjects by their packed genotype (subjects the
// set left out get -1). Trait, covariates and coding are left for the caller.
regression_input regression_input_from_set(const genotype_data& data, const estimate_set& set);
