// The sequence shared by the case-control and the quantitative-trait association drivers.
//
// Both drivers fit, for every mode of inheritance and every haplotype group, the model under the
// mode (alternative) and under no association (null, on a copy of the set), search for higher
// maxima by random restarts, turn the LRC into a chi-square test, and report. They differ only in
// the trait model: its EM, its likelihoods, the parameters it stores and the tables it prints.
// Those calls come in an association_model; everything else is written once, here.
#pragma once

#include <memory>
#include <vector>

#include "haplotype/select.h"
#include "haplotype_set/target.h"
#include "analysis/window.h"
#include "input/genotype.h"
#include "core/option.h"

// The calls of one trait model.
struct association_model {
  // EM of the model from the starting frequencies in new_frequency; the trait parameters start
  // afresh at every call. Returns the final log10 likelihood.
  double (*EM_iteration)(estimate_set& set, option_data& option, const genotype_data& data,
                         std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                         std::vector<double>& work, int report);
  // Log10 likelihood of the no-LD frequencies under the set's current trait parameters.
  double (*noLD_likelihood)(const estimate_set& set, const genotype_data& data, const std::vector<double>& frequency,
                            int report);
  // Ends the run with a message when the used subjects' trait cannot be tested (no known
  // phenotype; fewer than two trait values, or all of them equal).
  void (*check_trait)(const genotype_data& data);
  // The group's parameter (and odds ratio, for the case-control model) from the fitted set.
  void (*store_parameters)(const estimate_set& set, haplotype_group& group);
  void (*confidence_interval)(estimate_set& set, const genotype_data& data, option_data& option,
                              haplotype_group& group);
  double (*permutation)(genotype_data& data, estimate_set& set, option_data& option, double LRC, int print);
  // The table of expected class counts (with the odds ratio, case-control).
  void (*print_class_counts)(const estimate_set& set, const haplotype_group& group, const option_data& option);
  // The trait parameters, with limits when confidence is nonzero.
  void (*print_parameters)(const estimate_set& set, const haplotype_group& group, const option_data& option,
                           int confidence);
  void (*print_outliers)(estimate_set& set, option_data& option, genotype_data& data);
  void (*print_diplotype_profile)(const estimate_set& set, const genotype_data& data);
  int (*print_test_of_haplotype_set)(const estimate_set& set, const genotype_data& data,
                                     const haplotype_set& haplotypes, const int* order, double level,
                                     int confidence);
  int (*bootstrap)(genotype_data& data, estimate_set& set, option_data& option);
  // Reports (error_message) that a fit ended on a log10 likelihood that is not a finite number,
  // with the reason the set's parameters show; `context` names the mode and the group.
  void (*report_unfit)(const estimate_set& set, const char* context);
  int parameter_count;   // parameters and limit pairs copied to a window entry
  int has_odds_ratio;    // 1: the odds ratio and its limits go to a window entry too
};

// Runs the association analysis of one set with the model's calls. result, when not null, points
// at the mode_count window entries that receive the best group of each mode.
int estimate_haplotype_and_trait(genotype_data& data, estimate_set& set, haplotype_set& haplotypes,
                                 option_data& option, window_result* result, const association_model& model);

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
