// The penetrance model (binary trait) and the normal model (quantitative trait).
#include "model/trait_model.h"

#include "core/handler.h"
#include "model/emp.h"
#include "model/emq.h"
#include "model/odds.h"

namespace {
double penetrance_likelihood(const estimate_set& set, const genotype_data&, const std::vector<double>& frequency) {
  return Total_likelihood_with_penetrance(set, frequency);
}

// Subjects of unknown phenotype inform the haplotype frequencies only: with no known phenotype
// every penetrance would come out as the 0 of an empty class and every test as p = 1, a report
// that reads like a clean negative result. The run stops instead.
void check_penetrance_trait(const estimate_set& set, const genotype_data&) {
  if (set.phenotype_unknown_count >= set.effective_subject_count) {
    error_message(format_message("None of the %d subjects used for inference has a known phenotype; "
                                 "the case-control trait cannot be tested.",
                                 set.effective_subject_count));
    error_check();
    return;
  }
  // With one status only, every penetrance but one is the 0 of an empty class and the test reads
  // p = 1: a clean negative result that the data cannot give.
  double status_count[2] = {0.0, 0.0};
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    if (genotype.phenotype == 0 || genotype.phenotype == 1) status_count[genotype.phenotype] += genotype.subject_count;
  }
  if (status_count[0] > 0.0 && status_count[1] > 0.0) return;
  const int known = set.effective_subject_count - set.phenotype_unknown_count;
  const char* status = status_count[1] > 0.0 ? "affected" : "unaffected";
  if (known == 1) {
    error_message(format_message("The only subject used for inference with a known phenotype is %s; the "
                                 "case-control trait cannot be tested.",
                                 status));
  } else {
    error_message(format_message("All %d subjects used for inference with a known phenotype are %s; the "
                                 "case-control trait cannot be tested.",
                                 known, status));
  }
  // PLINK codes 1 for unaffected and 2 for affected: read here, its controls become cases and its
  // cases unknown.
  if (set.phenotype_unknown_count > 0) {
    error_message(format_message("%d subjects used have a phenotype code other than 0 and 1, which counts as "
                                 "unknown; a file in PLINK's coding (1 unaffected, 2 affected) must be recoded to 0 "
                                 "(unaffected) and 1 (affected).",
                                 set.phenotype_unknown_count));
  }
  error_check();
}

void store_penetrances(const estimate_set& set, haplotype_group& group) {
  for (int k = 0; k < 3; k++) group.parameter[k] = set.penetrance[k];
  group.odds_ratio = odds_ratio_by_penetrance(set);
}

void keep_penetrances(const estimate_set& set, double* parameter) {
  for (int k = 0; k < 3; k++) parameter[k] = set.penetrance[k];
}

void report_unfit_penetrance(const estimate_set&, const char* context) {
  error_message(format_message("Log10 likelihood of the penetrance model under %s is not a finite number; "
                               "the case-control trait cannot be tested.",
                               context));
}

// A trait without spread tells the classes nothing: the EM would end with sigma 0 and an LRC of
// 0 for every group, which reads like a clean negative result. The run stops instead.
void check_QTL_trait(const estimate_set& set, const genotype_data& data) {
  if (!QTL_trait_is_constant(set, data)) return;
  int valued = 0;
  for (int s = 0; s < data.subject_count; s++) {
    if (set.subject_entry[s] >= 0 && data.subject[s].phenotype >= 0) valued++;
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
  for (int k = 0; k < 3; k++) group.parameter[k] = set.qtl.origin + set.qtl.mean[k];
  group.parameter[3] = set.qtl.sigma;
}

// Means of classes 0 to 2, the common standard deviation, then the class standard deviations.
void keep_QTL_parameters(const estimate_set& set, double* parameter) {
  for (int k = 0; k < 3; k++) parameter[k] = set.qtl.origin + set.qtl.mean[k];
  parameter[3] = set.qtl.sigma;
  for (int k = 0; k < 3; k++) parameter[4 + k] = set.qtl.class_sigma[k];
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
}  // namespace

const trait_model penetrance_model = {
    trait_kind::penetrance,
    EM_with_penetrance,
    penetrance_likelihood,
    check_penetrance_trait,
    store_penetrances,
    keep_penetrances,
    3,
    report_unfit_penetrance,
    false,
    Subject_likelihood_with_penetrance,
    nullptr,
    false,
    true,
    3,
    true,
};

const trait_model QTL_model = {
    trait_kind::QTL,
    EM_iteration_with_QTL,
    Total_likelihood_with_QTL,
    check_QTL_trait,
    store_QTL_parameters,
    keep_QTL_parameters,
    7,
    report_unfit_QTL,
    true,
    nullptr,
    Subject_likelihood_with_QTL,
    true,
    false,
    4,
    false,
};
