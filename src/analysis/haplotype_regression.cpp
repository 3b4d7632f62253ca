/*
 * Runs the haplotype regression: it gathers each subject's binary and quantitative traits, selects
 * loci and prepares their haplotype problem, and matches covariate rows to subjects by name. It
 * then fits one model per trait present and per coding, and reports each fit. The estimate_set
 * from select_loci is shared by every fit and freed on each exit after it exists. prepare_problem
 * must succeed before regression_input_from_set reads the set. Left-out subjects are counted in a
 * fixed order of reasons.
 */
#include "analysis/haplotype_regression.h"

#include <cmath>
#include <limits>
#include <memory>

#include "analysis/prologue.h"
#include "core/handler.h"
#include "core/output.h"
#include "haplotype/select.h"
#include "haplotype_set/target.h"
#include "input/phenotype.h"
#include "model/regression.h"
#include "report/output.h"
#include "report/regression_report.h"
#include "report/sink.h"

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Mode numbers map as 2 recessive, 3 genotype, 4 over-dominant; 1 and any other value fall to
// dominant.
haplotype_coding coding_of_mode(int mode) {
  switch (mode) {
    case 2: return haplotype_coding::recessive;
    case 3: return haplotype_coding::genotype;
    case 4: return haplotype_coding::over_dominant;
    default: return haplotype_coding::dominant;
  }
}

// Each subject once, under the first reason that leaves it out: the genotype, the trait, then the
// covariates (a line with a missing value, or no line).
regression_subjects count_subjects(const regression_input& input, const covariate_match* match) {
  regression_subjects s;
  s.total = static_cast<int>(input.subject_genotype.size());
  for (int i = 0; i < s.total; i++) {
    // A negative genotype entry is counted as excluded before the trait is looked at, even when
    // the trait is missing too.
    if (input.subject_genotype[i] < 0) {
      s.excluded_genotype++;
    } else if (!std::isfinite(input.y[i])) {
      s.no_trait++;
    } else if (match != nullptr && !match->usable[i]) {
      if (match->absent[i]) {
        s.absent_covariate++;
      } else {
        s.missing_covariate++;
      }
    } else {
      s.used++;
    }
  }
  return s;
}
}  // namespace

// Only codes 0 and 1 become trait values; a code such as -1 or 2 stays NaN, which count_subjects
// reports as no_trait.
std::vector<double> binary_trait_of(const genotype_data& data) {
  std::vector<double> y(data.subject.size(), NaN);
  for (std::size_t i = 0; i < data.subject.size(); i++) {
    const int code = data.subject[i].phenotype;
    if (code == 0 || code == 1) y[i] = code;
  }
  return y;
}

// A subject is taken to have a quantitative value only when its phenotype field is 1; every other
// subject gets NaN.
std::vector<double> quantitative_trait_of(const genotype_data& data) {
  std::vector<double> y(data.subject.size(), NaN);
  for (std::size_t i = 0; i < data.subject.size(); i++) {
    if (data.subject[i].phenotype == 1) y[i] = data.subject[i].QTL_value;
  }
  return y;
}

// Returns 0 only when the reader succeeds and records no problem; otherwise every problem goes to
// error_message before the one summary line, and error_check decides the result.
int read_regression_covariates(const std::string& file_name, covariate_table& table, bool whole_names) {
  if (read_covariate_file(file_name, table, whole_names) == 0 && table.error.empty()) return 0;
  for (const std::string& problem : table.error) error_message(problem.c_str());
  // Every message of the reader names the file.
  if (table.error.empty()) {
    report_error_line("covariate file '%s' cannot be used", file_name.c_str());
  } else {
    report_error_line("%s", table.error.front().c_str());
  }
  return error_check();
}

void haplotype_regression(genotype_data& data, const option_data& option, const std::string& covariate_file_name,
                          const covariate_table& covariates, const regression_traits& given_traits,
                          const std::string* trait_file_name) {
  out().printf("\n=== Haplotype regression ===\n");
  regression_traits traits;
  // The binary trait is filled when penetrance analysis is on or QTL analysis is off;
  // get_phenotype is called only in the first case, so otherwise the genotype file's phenotypes
  // are used.
  if (trait_file_name != nullptr) {
    if (option.penetrance_analysis == 1 || option.QTL_analysis == 0) {
      if (option.penetrance_analysis == 1) get_phenotype(data, option, *trait_file_name);
      traits.binary = binary_trait_of(data);
    }
    if (option.QTL_analysis == 1) {
      get_QTLvalue(data, option, *trait_file_name);
      traits.quantitative = quantitative_trait_of(data);
    }
  } else {
    traits = given_traits;
  }
  std::unique_ptr<estimate_set> set = select_loci(data, option);
  if (!set) return;
  print_selected_loci(*set);
  // The set is freed here because the early return skips the free at the end.
  if (!prepare_problem(data, *set, option.reject_missing, true, nullptr)) {
    free_estimate_set(set);
    return;
  }

  std::vector<std::string> names;
  for (const subject_data& subject : data.subject) names.push_back(subject.name);
  const bool with_covariates = !covariate_file_name.empty();
  covariate_match match;
  // match is filled only when a covariate file is named; otherwise its default state is passed on,
  // and count_subjects receives no match.
  if (with_covariates) match = match_covariates(covariates, names, data.names_sites);
  print_regression_covariates(covariate_file_name, covariates.column, covariates.warning, match.unmatched);

  regression_input base = regression_input_from_set(data, *set);
  if (with_covariates) {
    base.covariate = match.row;
    base.covariate_usable = match.usable;
    base.covariate_name = covariates.column;
  }
  base.frequency_min = option.regression_frequency;

  // The target haplotype under each mode asked for, or additive terms.
  std::vector<haplotype_coding> codings;
  std::vector<int> target;
  std::string target_text;
  // Target codings need additive terms off, a target haplotype given, and no haplotype-set test;
  // any other case fits additive terms once.
  const bool by_target =
      option.regression_additive == 0 && !option.target_haplotype.empty() && option.test_of_haplotype_set == 0;
  if (by_target) {
    std::unique_ptr<haplotype_set> group_set = alloc_haplotype_set();
    set_target_haplotype(data, *set, *group_set, option);
    error_check();
    if (group_set->group_count > 0) {
      const haplotype_group& group = group_set->group[0];
      for (int h = 0; h < set->haplotype_count; h++)
        if ((group.mask & set->haplotype[h]) == group.pattern) target.push_back(h);
      sprint_haplotype_with_mask(target_text, group.pattern, group.mask, *set, data);
    }
    free_haplotype_set(group_set);
    // Codings follow the mode list even when no group was found, in which case target and
    // target_text stay empty.
    for (int m = 0; m < option.mode_count; m++) codings.push_back(coding_of_mode(option.mode_of_inheritance[m]));
  } else {
    codings.push_back(haplotype_coding::additive);
  }

  const std::string loci = loci_text(*set);
  // t = 0 is the binary trait, t = 1 the quantitative; an empty trait vector is skipped, so the
  // fit count is traits present times codings.
  for (int t = 0; t < 2; t++) {
    const bool quantitative = t == 1;
    const std::vector<double>& y = quantitative ? traits.quantitative : traits.binary;
    if (y.empty()) continue;
    for (haplotype_coding coding : codings) {
      // Each fit starts from a fresh copy of base, so one fit's trait, link and target never reach
      // the next.
      regression_input input = base;
      input.y = y;
      input.link = quantitative ? regression_link::identity : regression_link::logistic;
      input.coding = coding;
      if (coding != haplotype_coding::additive) {
        input.target = target;
        input.target_name = target_text;
      }
      regression_fit_report fit;
      fit.quantitative = quantitative;
      fit.coding = coding;
      fit.target_text = target_text;
      fit.target = target;
      fit.frequency_min = option.regression_frequency;
      fit.loci = loci;
      fit.haplotype_name = base.haplotype_name;
      // Counts are taken per fit because the trait differs between t = 0 and t = 1, so the same
      // subject can be used in one and left out of the other.
      fit.subjects = count_subjects(input, with_covariates ? &match : nullptr);
      fit.with_covariates = with_covariates;
      fit.result = fit_haplotype_regression(input, regression_settings{});
      print_regression_fit(fit);
      // Flushed after every fit so each report is complete before the next fit starts.
      report_flush();
    }
  }
  free_estimate_set(set);
}
