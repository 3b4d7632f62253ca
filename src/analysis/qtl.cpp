// Quantitative-trait association driver: the shared association sequence with the normal trait
// model.
#include "analysis/qtl.h"

#include "analysis/association.h"
#include "model/emq.h"
#include "analysis/outlier.h"
#include "report/output.h"
#include "resampling/bootstrap.h"
#include "resampling/confidence.h"
#include "resampling/permutation.h"
#include "core/handler.h"

namespace {
double noLD_with_QTL(const estimate_set& set, const genotype_data& data, const std::vector<double>& frequency,
                     int report) {
  return noLD_likelihood_with_QTL(set, data, frequency, report);
}

// A trait without spread tells the classes nothing: the EM would end with sigma 0 and an LRC of
// 0 for every group, which reads like a clean negative result. The run stops instead.
void check_QTL_trait(const genotype_data& data) {
  if (!QTL_trait_is_constant(data)) return;
  int valued = 0;
  for (int s = 0; s < data.subject_count; s++) {
    const subject_data& subject = data.subject[s];
    if (subject.packed_index >= 0 && subject.phenotype >= 0) valued++;
  }
  if (valued < 2) {
    error_message(format_message("Only %d of the subjects used for inference %s a QTL value; "
                                 "the quantitative trait cannot be tested.",
                                 valued, valued == 1 ? "has" : "have"));
  } else {
    error_message(format_message("QTL values of all %d subjects used for inference are equal; "
                                 "the quantitative trait cannot be tested.",
                                 valued));
  }
  error_check();
}

void store_QTL_parameters(const estimate_set& set, haplotype_group& group) {
  for (int k = 0; k < 3; k++) group.parameter[k] = set.qtl.mean[k];
  group.parameter[3] = set.qtl.sigma;
}

void confidence_interval_with_QTL(estimate_set& set, const genotype_data& data, option_data& option,
                                  haplotype_group& group) {
  Confidence_interval_for_QTL_parameters(set, data, option, group.parameter_ci, Total_likelihood_with_QTL);
}

void print_class_count(const estimate_set& set, const haplotype_group&, const option_data&) {
  print_count_for_QTL(set);
}

void print_trait_parameters(const estimate_set& set, const haplotype_group& group, const option_data& option,
                            int confidence) {
  print_QTL_parameters(set, group.parameter_ci, option.confidence_interval_criteria, confidence);
}

// Every subject has a trait value of its own, so the outliers are searched subject by subject.
void print_outliers_by_subject(estimate_set& set, option_data& option, genotype_data& data) {
  Outlier_by_subject(set, option, data, set.frequency, Subject_likelihood_with_QTL);
}

void print_diplotypes_with_QTL(const estimate_set& set, const genotype_data& data) {
  print_diplotype_profile_with_QTL(set, data);
}

// The EM ends on a likelihood that is not finite when the common standard deviation falls to 0
// (every value equals its class mean: the density of a point has no maximum), or when a value lies
// so far from every class mean that its density is 0 in double precision.
void report_unfit_QTL(const estimate_set& set, const char* context) {
  if (set.qtl.sigma == 0.0) {
    error_message(format_message("QTL values do not vary within the classes of diplotypes under %s (standard "
                                 "deviation 0): the likelihood has no maximum and the quantitative trait cannot "
                                 "be tested.",
                                 context));
  } else {
    error_message(format_message("Log10 likelihood of the QTL model under %s is not a finite number; "
                                 "the quantitative trait cannot be tested.",
                                 context));
  }
}

const association_model QTL_model = {
    EM_iteration_with_QTL,
    noLD_with_QTL,
    check_QTL_trait,
    store_QTL_parameters,
    confidence_interval_with_QTL,
    permutation_with_QTL,
    print_class_count,
    print_trait_parameters,
    print_outliers_by_subject,
    print_diplotypes_with_QTL,
    print_test_of_haplotype_set_with_QTL,
    bootstrap_with_QTL,
    report_unfit_QTL,
    4,
    0,
};
}  // namespace

int estimate_haplotype_and_QTL(genotype_data& data, estimate_set& set, haplotype_set& haplotypes,
                               option_data& option, window_result* result) {
  return estimate_haplotype_and_trait(data, set, haplotypes, option, result, QTL_model);
}
