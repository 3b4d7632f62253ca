// Case-control association driver: the shared association sequence with the penetrance model.
#include "analysis/penetrance.h"

#include "analysis/association.h"
#include "model/emp.h"
#include "model/odds.h"
#include "analysis/outlier.h"
#include "report/output.h"
#include "resampling/bootstrap.h"
#include "resampling/confidence.h"
#include "resampling/permutation.h"
#include "core/handler.h"

namespace {
// Adapts the penetrance no-LD likelihood to the model table's signature; the genotype data goes
// unused because that likelihood needs only the packed set and the frequencies.
double noLD_with_penetrance(const estimate_set& set, const genotype_data&, const std::vector<double>& frequency,
                            int report) {
  return noLD_likelihood_with_penetrance(set, frequency, report);
}

// Copies the three fitted penetrances into the group's first three parameter slots and derives the
// odds ratio from them. The group then holds the fitted values that the interval and printing
// steps read later.
void store_penetrances(const estimate_set& set, haplotype_group& group) {
  for (int k = 0; k < 3; k++) group.parameter[k] = set.penetrance[k];
  group.odds_ratio = odds_ratio_by_penetrance(set);
}

// Both intervals are built from the same total-likelihood function. The penetrance intervals fill
// parameter_ci and the odds-ratio interval fills odds_ratio_ci, which the contingency table
// printout reads.
void confidence_interval_with_penetrance(estimate_set& set, const genotype_data&, option_data& option,
                                         haplotype_group& group) {
  Confidence_interval_for_penetrance(set, option, group.parameter_ci, Total_likelihood_with_penetrance);
  Confidence_interval_for_odds_ratio(set, option, group.odds_ratio_ci, Total_likelihood_with_penetrance);
}

// Reads the odds ratio and its interval from the group, so it only shows fitted values after
// store_penetrances and confidence_interval_with_penetrance have filled them.
void print_contingency_table(const estimate_set& set, const haplotype_group& group, const option_data& option) {
  print_contingency_table_for_penetrance(set, group.odds_ratio, group.odds_ratio_ci,
                                         option.confidence_interval_criteria, option.confidence_interval);
}

// Prints the penetrances with the intervals kept in the group; confidence is passed on unchanged.
void print_penetrance_parameters(const estimate_set& set, const haplotype_group& group, const option_data& option,
                                 int confidence) {
  print_penetrances(set, group.parameter_ci, option.confidence_interval_criteria, confidence);
}

// Outliers are searched by packed genotype: each entry stands for all the subjects that share that
// genotype.
void print_outliers_by_genotype(estimate_set& set, option_data& option, genotype_data& data) {
  Outlier_by_genotype_set(set, option, data, set.frequency, Subject_likelihood_with_penetrance);
}

void print_diplotypes_with_penetrance(const estimate_set& set, const genotype_data& data) {
  print_diplotype_profile_with_penetrance(set, data);
}

// Subjects of unknown phenotype inform the haplotype frequencies only: with no known phenotype
// every penetrance would come out as the 0 of an empty class and every test as p = 1, a report
// that reads like a clean negative result. The run stops instead.
void check_penetrance_trait(const genotype_data& data) {
  // The run goes on if at least one subject used has a known phenotype. For example, 10 effective
  // subjects with 9 unknown passes, while 10 unknown of 10 stops.
  if (data.phenotype_unknown_count < data.effective_subject_count) return;
  error_message(format_message("None of the %d subjects used for inference has a known phenotype; "
                               "the case-control trait cannot be tested.",
                               data.effective_subject_count));
  error_check();
}

// Only queues the message, naming the fit in context; the set is not used.
void report_unfit_penetrance(const estimate_set&, const char* context) {
  error_message(format_message("Log10 likelihood of the penetrance model under %s is not a finite number; "
                               "the case-control trait cannot be tested.",
                               context));
}

// Aggregate initialisation fills the association_model fields in declaration order, so the entries
// must stay in the order the struct declares them.
const association_model penetrance_model = {
    EM_with_penetrance,
    noLD_with_penetrance,
    check_penetrance_trait,
    store_penetrances,
    confidence_interval_with_penetrance,
    permutation_with_penetrance,
    print_contingency_table,
    print_penetrance_parameters,
    print_outliers_by_genotype,
    print_diplotypes_with_penetrance,
    print_test_of_haplotype_set_with_penetrance,
    bootstrap_with_penetrance,
    report_unfit_penetrance,
    3,
    1,
};
}  // namespace

// Runs the shared association sequence with the penetrance table and returns its result unchanged.
int estimate_haplotype_and_penetrance(genotype_data& data, estimate_set& set, haplotype_set& haplotypes,
                                      option_data& option, window_result* result) {
  return estimate_haplotype_and_trait(data, set, haplotypes, option, result, penetrance_model);
}
