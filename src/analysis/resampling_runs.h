// The resampling analyses as the drivers run them: each computes with the resampling layer and
// prints its part of the report.
#pragma once

#include "core/option.h"
#include "haplotype/select.h"
#include "input/genotype.h"
#include "model/trait_model.h"

// The bootstrap of the inferred frequencies (option.bootstrap samples, option.maximum_LRC_search
// restarts each).
int bootstrap_for_haplotype(const genotype_data& data, const estimate_set& set, const option_data& option);
// The bootstrap of an association fit held by the set.
int bootstrap_with_trait(const trait_model& model, const genotype_data& data, estimate_set& set,
                         const option_data& option);
int bootstrap_with_penetrance(const genotype_data& data, estimate_set& set, const option_data& option);
int bootstrap_with_QTL(const genotype_data& data, estimate_set& set, const option_data& option);

// The permutation test of `samples` shuffles, with its heading and p-value lines when print is set.
// Returns the p-value.
double run_permutation(const trait_model& model, const genotype_data& data, const estimate_set& set,
                       const em_settings& settings, int samples, int restarts, double observed_LRC, int print);
// The same with option.permutation shuffles.
double permutation_with_penetrance(const genotype_data& data, const estimate_set& set, const option_data& option,
                                   double observed_LRC, int print);
double permutation_with_QTL(const genotype_data& data, const estimate_set& set, const option_data& option,
                            double observed_LRC, int print);
