// The haplotype regression with covariates: a GLM of the trait on the haplotypes of the selected
// loci and the covariates, fitted with the haplotype frequencies over the phase uncertainty
// (logistic link for the binary trait, identity link for the quantitative trait).
#pragma once

#include <string>
#include <vector>

#include "core/option.h"
#include "input/covariate.h"
#include "input/genotype.h"

// The traits of one run, per subject of the genotype file; NaN where a subject has no value, and
// an empty vector for a trait that is not analysed.
struct regression_traits {
  std::vector<double> binary;       // 1 affected, 0 unaffected
  std::vector<double> quantitative;
};

// The binary trait of the phenotype codes as the readers leave them (1 affected, 0 unaffected,
// anything else no value; switch_penetrance is already applied).
std::vector<double> binary_trait_of(const genotype_data& data);
// The quantitative trait as the QTL reader leaves it: the value the analysis uses (normal scores
// with convert_Normal_distribution) of every subject marked as having one.
std::vector<double> quantitative_trait_of(const genotype_data& data);

// Reads the covariate file. A file that cannot be used stops the run after listing every problem
// (on the report, and the first on standard error naming the file). Returns 0, or 1 when an
// interactive run failed.
int read_regression_covariates(const std::string& file_name, covariate_table& table, bool whole_names);

// "=== Haplotype regression ===": the selected loci and their possible haplotypes, the
// covariates, then one fit per trait and coding (additive, or the target haplotype under each
// mode of inheritance), each reported by report/regression_report.h. An empty covariate file name
// fits the haplotype terms alone. With trait_file_name the traits are read here, under the
// heading (a run without the association analyses): the binary trait from the phenotype file
// (-p; without one the genotype file's phenotypes, unless only the quantitative trait is asked
// for), the quantitative trait from the QTL file (-Q); otherwise `traits` holds them.
void haplotype_regression(genotype_data& data, const option_data& option, const std::string& covariate_file_name,
                          const covariate_table& covariates, const regression_traits& traits,
                          const std::string* trait_file_name);
