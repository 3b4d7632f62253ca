// Reports of the pieces every analysis shares: an EM run, the no-LD likelihood, the heading of a
// mode of inheritance, and the resampling results.
#pragma once

#include "core/option.h"
#include "haplotype/em.h"
#include "haplotype/progressive.h"
#include "haplotype/select.h"
#include "input/genotype.h"
#include "model/trait_model.h"
#include "resampling/bootstrap.h"

// "Initial log10 likelihood", the trace of every iteration when the run kept one, and "Number of
// iterations to get results".
void print_EM_run(const em_run& run, const em_settings& settings);
void print_noLD_likelihood(double likelihood);
// The batches of a progressive EM and the number of candidate haplotypes it kept.
void print_progressive_stages(const std::vector<progressive_stage>& stages, const progressive_settings& settings,
                              int candidates);
// The heading of a mode (0 none, 1 dominant, 2 recessive, 3 genotype, 4 over dominant).
int print_inheritance_model(int mode);

void print_bootstrap_heading(int samples);
// The per-sample lines (extra output), the warning of a single sample and the table of mean
// frequencies against the estimate of the data (the set's frequencies).
void print_frequency_bootstrap(const frequency_bootstrap& result, const estimate_set& set, const genotype_data& data);
// The same for an association bootstrap, then the model's parameter table and the statistic.
void print_association_bootstrap(const trait_model& model, const association_bootstrap& result,
                                 const estimate_set& set, const genotype_data& data, double significance_level);

void print_permutation_heading(int samples);
void print_permutation_p_value(double p_value);

// "log10 likelihood assuming no association" and "Final log10 Likelihood".
void print_likelihood_lines(double null_likelihood, double alternative_likelihood);
// The model's tables of a fitted group: the class counts (with the odds ratio, case-control), the
// parameters (with limits when confidence is nonzero), the diplotype configurations under the
// model, and the ranking of the tested haplotype sets.
void print_class_counts(const trait_model& model, const estimate_set& set, const haplotype_group& group,
                        const option_data& option);
void print_trait_parameters(const trait_model& model, const estimate_set& set, const haplotype_group& group,
                            const option_data& option, int confidence);
void print_diplotype_profile_of_model(const trait_model& model, const estimate_set& set, const genotype_data& data);
void print_test_of_haplotype_set_of_model(const trait_model& model, const estimate_set& set,
                                          const genotype_data& data, const haplotype_set& haplotypes,
                                          const int* order, double level, int confidence);

// The association table's row of a tested group (no text: the report shows the same numbers in
// the group's report or in the ranking of the haplotype sets). set_number is the group's number in
// the list of haplotype sets, 0 for the target haplotype; permutation and confidence say whether
// those results exist.
void table_association_row(const trait_model& model, const estimate_set& set, const genotype_data& data,
                           const haplotype_group& group, int set_number, double LRC, bool permutation,
                           bool confidence);
