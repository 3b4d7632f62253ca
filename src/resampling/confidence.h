// Likelihood-based confidence intervals.
#pragma once

#include <vector>

#include "haplotype/select.h"
#include "input/genotype.h"
#include "haplotype_set/target.h"
#include "model/trait_model.h"

using penetrance_likelihood_function = double (*)(const estimate_set& set, const std::vector<double>& frequency);
using QTL_likelihood_function = double (*)(const estimate_set& set, const genotype_data& data,
                                           const std::vector<double>& frequency);

// limit[k][0] lower, limit[k][1] upper.
int Confidence_interval_for_penetrance(estimate_set& set, double level, double (*limit)[2],
                                       penetrance_likelihood_function likelihood);
int Confidence_interval_for_odds_ratio(estimate_set& set, double level, double* limit,
                                       penetrance_likelihood_function likelihood);
int Confidence_interval_for_QTL_parameters(estimate_set& set, const genotype_data& data, double level,
                                           double (*limit)[2], QTL_likelihood_function likelihood);

// The limits of the group's parameters (and odds ratio) under the model at the level (0 to 1), the
// set holding the fitted estimate.
void Confidence_interval(const trait_model& model, estimate_set& set, const genotype_data& data, double level,
                         haplotype_group& group);
