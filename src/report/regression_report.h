// Report of the haplotype regression: the covariates read, and per fit the subjects, the
// coefficients, the likelihood ratio test of the haplotype terms and the frequencies of the fit;
// with -o the rows of the regression, association and haplotype tables.
#pragma once

#include <string>
#include <vector>

#include "model/regression.h"

// Who took part in one fit. A subject left out is counted once, under the first reason that
// applies in this order.
struct regression_subjects {
  int total = 0;             // subjects of the genotype file
  int used = 0;
  int excluded_genotype = 0; // left out by the missing-data rule (reject_missing)
  int no_trait = 0;          // no phenotype or trait value
  int missing_covariate = 0; // a covariate value missing on its line
  int absent_covariate = 0;  // no line in the covariate file
};

// One fit as the report shows it.
struct regression_fit_report {
  bool quantitative = false;              // identity link (QTL) or logistic link (phenotype)
  haplotype_coding coding = haplotype_coding::additive;
  std::string target_text;                // target codings: the target haplotype as printed ("CC*G")
  std::vector<int> target;                // target codings: the haplotypes of the target group
  double frequency_min = 0.01;            // additive: haplotypes above it get a term
  std::string loci;                       // loci of the fit joined by commas
  std::vector<std::string> haplotype_name; // text of every possible haplotype
  regression_subjects subjects;
  bool with_covariates = false;           // a covariate file was given
  regression_result result;
};

// "additive", "dominant", "recessive", "genotype" or "over_dominant".
const char* regression_coding_name(haplotype_coding coding);

// The covariate file and the columns it gives ("sex=M" for a level of a categorical column), the
// reader's notes, and the names of its subjects that are not in the genotype file.
void print_regression_covariates(const std::string& file_name, const std::vector<std::string>& column,
                                 const std::vector<std::string>& warning, const std::vector<std::string>& unmatched);

// The report of one fit, and its table rows when tables are written.
void print_regression_fit(const regression_fit_report& fit);
