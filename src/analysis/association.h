// The sequence shared by the case-control and the quantitative-trait association drivers.
//
// Both drivers fit, for every mode of inheritance and every haplotype group, the model under the
// mode (alternative) and under no association (null, on a copy of the set), search for higher
// maxima by random restarts, turn the LRC into a chi-square test, and report. They differ only in
// the trait model: its EM, its likelihoods, the parameters it stores and the tables it prints.
// Those come in the model record (trait_model); everything else is written once, here.
#pragma once

#include <memory>
#include <vector>

#include "haplotype/select.h"
#include "haplotype_set/target.h"
#include "analysis/window.h"
#include "input/genotype.h"
#include "core/option.h"
#include "model/trait_model.h"

// Runs the association analysis of one set with the model's calls. result, when not null, points
// at the mode_count window entries that receive the best group of each mode.
int estimate_haplotype_and_trait(genotype_data& data, estimate_set& set, haplotype_set& haplotypes,
                                 const option_data& option, window_result* result, const trait_model& model);
// The case-control analysis (penetrance model) and the quantitative-trait analysis (normal model).
int estimate_haplotype_and_penetrance(genotype_data& data, estimate_set& set, haplotype_set& haplotypes,
                                      const option_data& option, window_result* result);
int estimate_haplotype_and_QTL(genotype_data& data, estimate_set& set, haplotype_set& haplotypes,
                               const option_data& option, window_result* result);

// The set that carries the null hypothesis: the set's scalar fields and possible haplotypes, its own
// copy of the packed genotype table (whose entries still point at the set's diplotype lists) and
// no class entries yet, so that its first set_diplotype_class gives it class storage of its own.
// target_pattern, target_mask and model are 0.
std::unique_ptr<estimate_set> make_null_set(const estimate_set& set);

// The automatic permutation count: the smallest power of ten, from 10 upward, whose product with
// the p-value is at least 10; 0 for a p-value of 0 or less. Below 1e-8 that power of ten does not
// fit an int: the count is then held at MAX_AUTOMATIC_PERMUTATION, the largest power of ten an int
// holds, with a warning.
constexpr int MAX_AUTOMATIC_PERMUTATION = 1000000000;
int automatic_permutation_count(double p_value);
